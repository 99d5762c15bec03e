// Reading and writing files. Failures are told through the thread's last error.
#pragma once

#include "platform/win32/Types.h"

#include <optional>
#include <span>
#include <string_view>

namespace platform {

/// An open regular file. It is read, never mapped, so a file that shrinks gives short reads and no signal.
class File
{
public:
    /// Refuses folders, devices and pipes, without waiting for them.
    static std::optional<File> OpenForReading(std::wstring_view path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    /// The size when the file was opened.
    UINT64 Size() const { return m_size; }

    /// Answers the number of bytes read, which is less than asked for at the end of the file and on an error.
    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const;

private:
    File(int descriptor, UINT64 size) : m_descriptor(descriptor), m_size(size) {}

    int m_descriptor;
    UINT64 m_size;
};

/// Makes `bytes` the content of the file at `path`, all or nothing: a failure leaves an existing file as it was and
/// no new one behind. An existing file keeps its permissions, and a symbolic link is followed.
bool WriteWholeFile(std::wstring_view path, std::span<const BYTE> bytes);

} // namespace platform

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

/// Opens an existing file for reading; other modes are refused. Files are always shared.
HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD attributes, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytesRead, void* overlapped);
BOOL CloseHandle(HANDLE file);
