// An in-process COM server used through its own class factory, without registration.
#pragma once

#include "Utility/LibWrapper.h"

class CCOMLoader : public LibWrapper::BaseLibWrapper
{
protected:
    HRESULT InitFN() final;

public:
    /// Loads the DLL and reports the result. The object exists in any case, and tries again with every call.
    CCOMLoader(const wchar_t* wszDllPath, HRESULT* phr);
    CCOMLoader(const CCOMLoader&) = delete;
    /// A server that cannot unload yet stays loaded until ReleaseKeptModules.
    virtual ~CCOMLoader();

    // The server's exports; E_UNEXPECTED when the DLL or the export is missing.
    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    HRESULT DllCanUnloadNow();

    HRESULT CreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid, void** ppv);

    /// Lets go of the servers that were kept; for the module's unload.
    static void ReleaseKeptModules();

private:
    DllGetClassObjectFunction* m_pfnDllGetClassObject = nullptr;
    DllCanUnloadNowFunction* m_pfnDllCanUnloadNow = nullptr;
};
