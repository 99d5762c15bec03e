// Finding DLLs in the library folder, and the base of a DLL whose exports are bound after loading.
#pragma once

#include "Utility/Holders.h"

#include <string>

/// The folder of the host executable, without a final separator; false when its path cannot be had.
bool GetHostFolder(wchar_t (&wszFolder)[MAX_PATH]);

/// The path of a DLL in a folder or, when that is null or empty, beside the host executable; false when there is
/// none that fits.
bool BuildLibraryPath(const wchar_t* wszFolder, const wchar_t* wszDllName, wchar_t (&wszPath)[MAX_PATH]);

/// Loads the DLL at that path; null when it fails.
HMODULE LoadLibraryInFolder(const wchar_t* wszFolder, const wchar_t* wszDllName);

namespace LibWrapper {

class BaseLibWrapper
{
public:
    explicit BaseLibWrapper(const wchar_t* wszDllPath) : m_strDllPath(wszDllPath ? wszDllPath : L"") {}

    /// S_FALSE when the DLL is loaded already. After a failed load the next call tries again.
    HRESULT LoadLib();

protected:
    ~BaseLibWrapper() = default;

    /// Binds the exports of the DLL that was just loaded.
    virtual HRESULT InitFN() = 0;

    std::shared_ptr<freelibrary_t> m_spModule;

private:
    std::wstring m_strDllPath;
};

} // namespace LibWrapper
