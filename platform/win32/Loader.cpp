#include "platform/win32/Loader.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"
#include "platform/win32/ForkSafeMutex.h"
#include "platform/win32/Paths.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <utility>

namespace {

namespace fs = std::filesystem;

/// This library's full path. The loader may know it by a relative one, so it is fixed at load, before the host
/// can change its working folder; and it is plain data, so that threads may still read it while the process exits.
const struct OwnPath
{
    OwnPath()
    {
        Dl_info info{};
        if (!dladdr(this, &info) || !realpath(info.dli_fname, text))
            text[0] = 0;
    }

    char text[PATH_MAX];
} g_ownPath;

fs::path HostExecutable()
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return !error && fs::is_directory(executable.parent_path() / "Common", error) ? executable : g_ownPath.text;
}

std::string SharedObjectPath(const wchar_t* path)
{
    if (_wcsicmp(path, L"shell32.dll") == 0)
        return g_ownPath.text;
    const wchar_t* extension = PathFindExtensionW(path);
    return _wcsicmp(extension, L".dll") == 0 ? platform::ToUtf8({path, extension}) + ".so" : platform::ToUtf8(path);
}

/// Held while a library is loaded or freed. The loader keeps a second dlopen of a library waiting until the first has
/// made the library's static objects, under a lock of its own that ThreadSanitizer does not see; this one it sees. A
/// library may load another while it is made. A fork waits for the library being loaded, so that the child can load
/// libraries again.
constinit platform::ForkSafeMutex g_loaderLock{platform::ForkOrder::Loader, platform::ForkSafeMutex::Recursive};

/// What a load that runs out of memory may leave. glibc's dlopen is not all or nothing then. Past the point from which
/// it counts on success it may fail and yet keep a library that may not be unloaded (the codec server) mapped and
/// relocated, its static objects never made and its unwind tables unknown to the unwinder; a later dlopen of the file
/// answers that handle, whose first exception ends the process. Earlier, it may leave the libraries that it met as
/// dependencies marked as met, so that no later load finds symbols in them. And a library's static initialisation may
/// throw, which comes through the loader and leaves it half done. Most failures leave nothing, and a later load
/// succeeds. So the file is watched: a load that threw, or a library that is there though its load failed, or one that
/// fails for another cause once memory is back, is given up for the process. A file that loads again is forgotten.
/// Plain data under the loader lock, as nothing can be allocated when it is written.
class FailedLoads
{
public:
    enum class State
    {
        None,
        Watched, ///< its last load ran out of memory
        Lost,    ///< not loaded again
    };

    State Of(const struct stat& file) const
    {
        const Entry* entry = Find(file);
        return entry ? entry->state : m_full ? State::Lost : State::None;
    }

    void Set(const struct stat& file, State state, platform::GiveUpCause cause = platform::GiveUpCause::Memory)
    {
        if (Entry* entry = Find(file)) {
            if (state == State::None)
                *entry = m_entries[--m_count];
            else
                *entry = {file.st_dev, file.st_ino, state, cause, entry->told};
        } else if (state == State::None) {
            return;
        } else if (m_count == kCapacity) {
            m_full = true; // then no library is trusted to load
        } else {
            m_entries[m_count++] = {file.st_dev, file.st_ino, state, cause, false};
        }
    }

    /// Whether a library given up is to be told of now: true once for each.
    bool Tell(const struct stat& file)
    {
        Entry* entry = Find(file);
        return entry && entry->state == State::Lost && !std::exchange(entry->told, true);
    }

    platform::GiveUpCause CauseOf(const struct stat& file) const
    {
        const Entry* entry = Find(file);
        return entry ? entry->cause : platform::GiveUpCause::Memory;
    }

private:
    static constexpr int kCapacity = 16;

    struct Entry
    {
        dev_t device;
        ino_t inode;
        State state;
        platform::GiveUpCause cause; ///< why it is Lost
        bool told;
    };

    Entry* Find(const struct stat& file) { return const_cast<Entry*>(std::as_const(*this).Find(file)); }

    const Entry* Find(const struct stat& file) const
    {
        for (int i = 0; i < m_count; ++i) {
            if (m_entries[i].device == file.st_dev && m_entries[i].inode == file.st_ino)
                return &m_entries[i];
        }
        return nullptr;
    }

    Entry m_entries[kCapacity]{};
    int m_count = 0;
    bool m_full = false;
};

constinit FailedLoads g_failedLoads;

/// Told of each library given up, under the loader lock.
platform::GiveUpListener* volatile g_giveUpListener = nullptr;

/// Whether the dlopen that just failed ran out of memory. The loader's messages for that end in the text of ENOMEM, or
/// say that it could not make the descriptor of a library, which has no other cause; one that could not even be kept
/// is "out of memory".
bool FailedForMemory()
{
    const char* message = dlerror();
    return message && (std::strstr(message, "out of memory") || std::strstr(message, std::strerror(ENOMEM)) ||
                       std::strstr(message, "Cannot allocate memory") ||
                       std::strstr(message, "cannot create shared object descriptor"));
}

/// dlopen, which runs the library's static initialisation: what that throws comes through the loader to the caller,
/// though the declaration says that nothing does, and leaves the loader's own lock held. A call through this pointer
/// may throw.
void* (*volatile g_open)(const char*, int) = dlopen;

/// Loads a library that is not given up, and follows what its failures leave.
void* Load(const char* file, const struct stat* identity)
{
    using enum FailedLoads::State;
    const FailedLoads::State state = identity ? g_failedLoads.Of(*identity) : None;
    // A library that is there, though its load failed, is what the failure left.
    if (state == Watched) {
        if (void* left = dlopen(file, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(left);
            g_failedLoads.Set(*identity, Lost);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    void* module = nullptr;
    bool memory = false;
    try {
        module = g_open(file, RTLD_NOW | RTLD_LOCAL);
        memory = !module && FailedForMemory();
    } catch (const std::bad_alloc&) {
        if (identity)
            g_failedLoads.Set(*identity, Lost);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    } catch (...) {
        if (identity)
            g_failedLoads.Set(*identity, Lost, platform::GiveUpCause::Initialiser);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    if (identity)
        g_failedLoads.Set(*identity, module ? None : memory ? Watched : state == Watched ? Lost : None);
    if (!module)
        SetLastError(memory ? ERROR_NOT_ENOUGH_MEMORY : state == Watched ? ERROR_DLL_INIT_FAILED : ERROR_MOD_NOT_FOUND);
    return module;
}

} // namespace

HMODULE LoadLibraryW(const wchar_t* path)
{
    const std::lock_guard lock(g_loaderLock);
    // To dlopen, an empty name would mean the program itself.
    if (!path || !*path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string file = SharedObjectPath(path);
    struct stat identity
    {};
    const bool found = stat(file.c_str(), &identity) == 0;
    if (found && g_failedLoads.Of(identity) == FailedLoads::State::Lost) {
        SetLastError(ERROR_DLL_INIT_FAILED);
    } else if (void* module = Load(file.c_str(), found ? &identity : nullptr)) {
        return static_cast<HMODULE>(module);
    }
    // The first call that answers that a library is given up tells of it; the one that gave it up seldom could.
    platform::GiveUpListener* const listener = g_giveUpListener;
    if (found && GetLastError() == ERROR_DLL_INIT_FAILED && g_failedLoads.Tell(identity) && listener) {
        const wchar_t* const separator = std::wcsrchr(path, L'/');
        listener(separator ? separator + 1 : path, g_failedLoads.CauseOf(identity));
    }
    return nullptr;
}

HMODULE LoadLibraryExW(const wchar_t* path, HANDLE, DWORD)
{
    return LoadLibraryW(path);
}

BOOL FreeLibrary(HMODULE module)
{
    const std::lock_guard lock(g_loaderLock);
    return module && dlclose(module) == 0;
}

void* GetProcAddress(HMODULE module, const char* name)
{
    return module ? dlsym(module, name) : nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* path, DWORD size)
{
    if (module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::wstring host = platform::FromUtf8(HostExecutable().native());
    if (host.size() >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    path[host.copy(path, size)] = 0;
    return static_cast<DWORD>(host.size());
}

void platform::SetGiveUpListener(GiveUpListener* listener)
{
    g_giveUpListener = listener;
}

std::filesystem::path platform::LibraryFolder()
{
    return fs::path(g_ownPath.text).parent_path();
}
