// A DLL of the library folder that many threads use, loaded by the first of them to need it.
#pragma once

#include "Utility/Holders.h"

#include <atomic>
#include <string>

class SharedLibrary
{
public:
    /// S_FALSE when the DLL is loaded already. After a failed load the next call tries again, but for a DLL given up
    /// for the process (LoadFailure).
    HRESULT LoadLib();

protected:
    SharedLibrary(const wchar_t* wszFolder, const wchar_t* wszDllName)
        : m_strFolder(wszFolder ? wszFolder : L""), m_wszDllName(wszDllName)
    {}
    ~SharedLibrary() = default;

    bool IsLoaded() const { return m_bLoaded; }

    /// Looks the exports up, once, before any thread sees the DLL as loaded.
    virtual void BindExports(HMODULE hModule) = 0;

private:
    const std::wstring m_strFolder;
    const wchar_t* const m_wszDllName;
    std::shared_ptr<freelibrary_t> m_spModule;
    std::atomic<bool> m_bLoaded = false;
};
