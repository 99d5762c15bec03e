#include "Utility/Holders.h"

#include "Utility/Objects.h"

freelibrary_t::~freelibrary_t()
{
    if (hModule)
        FreeLibrary(hModule);
}

couninit_t::~couninit_t()
{
    if (SUCCEEDED(_hr))
        CoUninitialize();
}

HRESULT HoldLibrary(HMODULE hModule, std::shared_ptr<freelibrary_t>& spModule)
{
    if (!hModule)
        return GetLastError() == ERROR_DLL_INIT_FAILED ? HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED) : E_FAIL;
    spModule = MakeShared<freelibrary_t>(hModule);
    if (spModule)
        return S_OK;
    FreeLibrary(hModule);
    return E_OUTOFMEMORY;
}

std::shared_ptr<couninit_t> StartApartment()
{
    const HRESULT hr = CoInitialize(nullptr);
    auto spApartment = MakeShared<couninit_t>(hr);
    if (!spApartment && SUCCEEDED(hr))
        CoUninitialize();
    return spApartment;
}
