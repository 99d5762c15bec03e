#include "platform/win32/Loader.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"
#include "platform/win32/ForkSafeMutex.h"
#include "platform/win32/Paths.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <mutex>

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
constinit platform::ForkSafeMutex g_loaderLock{platform::ForkSafeMutex::Recursive};
const platform::HeldAcrossFork<g_loaderLock> g_loaderLockAtFork;

} // namespace

HMODULE LoadLibraryW(const wchar_t* path)
{
    const std::lock_guard lock(g_loaderLock);
    // To dlopen, an empty name would mean the program itself.
    void* module = path && *path ? dlopen(SharedObjectPath(path).c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!module)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(module);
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

std::filesystem::path platform::LibraryFolder()
{
    return fs::path(g_ownPath.text).parent_path();
}
