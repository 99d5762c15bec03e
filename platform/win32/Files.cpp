/*
 * Reads files through positioned reads and replaces them through a temporary file that is renamed
 * over the target. System calls report through Check, which turns errno into the thread's last
 * error. The handle functions at the end are a thin layer over File: CreateFileW allocates a
 * FileHandle, ReadFile moves its position along, and CloseHandle deletes it and so closes the
 * descriptor.
 */
#include "platform/win32/Files.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;

DWORD ErrorFromErrno(int number)
{
    switch (number) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

/// Passes on whether a system call succeeded, and sets the last error when it did not.
bool Check(bool succeeded)
{
    // Nothing that may change errno can run between the system call and this line. On success the
    // last error stays untouched, which ReadFile relies on.
    if (!succeeded)
        SetLastError(ErrorFromErrno(errno));
    return succeeded;
}

bool WriteAll(int descriptor, std::span<const BYTE> bytes)
{
    while (!bytes.empty()) {
        // A write may take only part of the bytes: if 4 of 10 go out, the next round offers the
        // remaining 6. A call interrupted by a signal is repeated.
        const ssize_t written = TEMP_FAILURE_RETRY(write(descriptor, bytes.data(), bytes.size()));
        if (!Check(written > 0))
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

/// Where a chain of symbolic links ends, whether or not a file is there yet.
fs::path FollowLinks(fs::path path)
{
    constexpr int kMaxLinks = 40;
    std::error_code error;
    // A relative link counts from the folder that holds it, and an absolute one replaces the whole
    // path. If links form a loop, the path is still a link after the last round, and
    // WriteWholeFile refuses it as not regular.
    for (int i = 0; i < kMaxLinks && fs::is_symlink(path, error); ++i)
        path = path.parent_path() / fs::read_symlink(path, error);
    return path;
}

/// Creates a file of a new name beside `target`; answers its descriptor, or -1.
int CreateBeside(const fs::path& target, mode_t mode, fs::path& created)
{
    static std::atomic<unsigned> s_counter;
    int descriptor = -1;
    do {
        created = target.parent_path() / (".saving-" + std::to_string(getpid()) + "-" + std::to_string(++s_counter));
        // O_EXCL makes an existing name fail with EEXIST instead of opening a file that belongs to
        // someone else; the loop then tries the next number.
        descriptor = open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EEXIST);
    return descriptor;
}

} // namespace

std::optional<File> File::OpenForReading(std::wstring_view path)
{
    // O_NONBLOCK keeps the opening of a pipe from waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The File owns the descriptor at once, so the
    // early returns below close it.
    File file(open(ToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), 0);
    struct stat status = {};
    if (!Check(file.m_descriptor >= 0 && fstat(file.m_descriptor, &status) == 0))
        return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    file.m_size = status.st_size;
    return file;
}

File::File(File&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)), m_size(other.m_size) {}

File& File::operator=(File&& other) noexcept
{
    // The old descriptor moves into `other`, whose destructor closes it.
    std::swap(m_descriptor, other.m_descriptor);
    std::swap(m_size, other.m_size);
    return *this;
}

File::~File()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

std::size_t File::ReadAt(UINT64 offset, std::span<BYTE> bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = TEMP_FAILURE_RETRY(
            pread(m_descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done)));
        // A count of 0 is the end of the file and sets no error. Asking for 20 bytes at offset 90
        // of a 100-byte file gets 10, then 0, and answers 10.
        if (!Check(count >= 0) || count == 0)
            break;
        done += count;
    }
    return done;
}

bool WriteWholeFile(std::wstring_view path, std::span<const BYTE> bytes)
{
    const fs::path target = FollowLinks(ToUtf8(path));
    struct stat existing = {};
    const bool replaces = lstat(target.c_str(), &existing) == 0;
    // Renaming needs write permission on the folder only, so without the access test a read-only
    // file would be replaced.
    if (replaces && (!S_ISREG(existing.st_mode) || access(target.c_str(), W_OK) != 0)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }

    fs::path temporary;
    // A replacement stays private to its owner until the old file's permissions are put on it
    // below; a new file gets the usual mode, less the umask.
    const int descriptor = CreateBeside(target, replaces ? 0600 : 0666, temporary);
    if (!Check(descriptor >= 0))
        return false;

    bool written = WriteAll(descriptor, bytes);
    if (replaces) {
        // Not every user may give a file away, and not every file system knows permissions.
        [[maybe_unused]] const int chowned = fchown(descriptor, existing.st_uid, existing.st_gid);
        fchmod(descriptor, existing.st_mode & 0777);
        // The old content goes only once the new one is safely on the disk.
        written = written && Check(fdatasync(descriptor) == 0);
    }
    // The close comes first so that it happens even after a failed write. The rename runs only if
    // all before it succeeded, and it swaps the content in one step because both names are in the
    // same folder.
    written = Check(close(descriptor) == 0) && written && Check(rename(temporary.c_str(), target.c_str()) == 0);
    if (!written)
        unlink(temporary.c_str());
    return written;
}

} // namespace platform

namespace {

// What a HANDLE from CreateFileW points to. File itself has no read position, so it is kept here.
struct FileHandle
{
    platform::File file;
    UINT64 position = 0;
};

} // namespace

HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    if (!path || access != GENERIC_READ || disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto file = platform::File::OpenForReading(path);
    return file ? new FileHandle{std::move(*file)} : INVALID_HANDLE_VALUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    const UINT64 size = static_cast<FileHandle*>(file)->file.Size();
    // A size of 0x140000000 gives 1 here and 0x40000000 as the result; a caller that passes null
    // sees only the low half.
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytesRead, void*)
{
    auto& handle = *static_cast<FileHandle*>(file);
    // ReadAt answers a short count both at the end of the file and on an error, so the last error
    // is cleared first to tell them apart. Reading at the end thus gives TRUE with 0 bytes.
    SetLastError(ERROR_SUCCESS);
    *bytesRead = static_cast<DWORD>(handle.file.ReadAt(handle.position, {static_cast<BYTE*>(buffer), size}));
    // Bytes that arrived before an error count too, so the position matches what the buffer
    // received.
    handle.position += *bytesRead;
    return GetLastError() == ERROR_SUCCESS;
}

BOOL CloseHandle(HANDLE file)
{
    if (!file || file == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<FileHandle*>(file);
    return TRUE;
}
