// Loading shared objects by their DLL names: a final ".dll" is read as ".so", and "shell32.dll" is this library.
#pragma once

#include "platform/win32/Types.h"

#include <filesystem>

using HMODULE = struct ModuleHandle*;

/// Accepted and without effect: a shared object finds its own dependencies through its run path.
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 8;

/// Null when the library cannot be loaded, with the last error ERROR_MOD_NOT_FOUND, or ERROR_NOT_ENOUGH_MEMORY when the
/// load ran out of memory. A file whose failed load left what the loader cannot load soundly again, or whose static
/// initialisation threw, is given up for the process: the calls from the one that finds that out answer
/// ERROR_DLL_INIT_FAILED, and all but that one at once. The first of them tells the listener (SetGiveUpListener).
HMODULE LoadLibraryW(const wchar_t* path);
HMODULE LoadLibraryExW(const wchar_t* path, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, const char* name);

/// The path of the host executable (`module` must be null): the process's executable when a folder "Common" lies
/// beside it, and otherwise, as under a stock interpreter, this library. Answers the length; 0 when it does not fit.
DWORD GetModuleFileNameW(HMODULE module, wchar_t* path, DWORD size);

namespace platform {

/// GetProcAddress for an export of a known function type.
template <class Function>
Function* GetExport(HMODULE module, const char* name)
{
    return reinterpret_cast<Function*>(GetProcAddress(module, name));
}

/// Why a library was given up for the process.
enum class GiveUpCause
{
    Memory,      ///< its load ran out of memory, and left what cannot be loaded soundly again
    Initialiser, ///< its static initialisation threw for another cause
};

/// Told of each library given up, once, with the file name by which it was loaded, under the loader's lock: it may
/// not load or free a library.
using GiveUpListener = void(const wchar_t* fileName, GiveUpCause cause);
void SetGiveUpListener(GiveUpListener* listener);

/// The folder that this library was loaded from.
std::filesystem::path LibraryFolder();

} // namespace platform
