#include "Utility/Holders.h"

#include "Utility/Log.h"
#include "Utility/Objects.h"

namespace {

/// The one line that the log gives each library of the folder Common that the loader gave up for the process, said by
/// the first call that finds it given up, whatever road it came by.
void TellGivenUp(const wchar_t* wszFileName, platform::GiveUpCause eCause)
{
    if (eCause == platform::GiveUpCause::Memory)
        LogW(3, L"[Library][Error] %s ran out of memory as it loaded, and stays unloaded in this process", wszFileName);
    else
        LogW(3, L"[Library][Error] %s failed in its initialisation as it loaded, and stays unloaded in this process",
             wszFileName);
}

const bool g_bTellsGivenUp = (platform::SetGiveUpListener(TellGivenUp), true);

} // namespace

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

HRESULT LoadFailure(DWORD dwError)
{
    return dwError == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY
           : dwError == ERROR_DLL_INIT_FAILED ? HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED)
                                              : E_FAIL;
}

HRESULT HoldLibrary(HMODULE hModule, std::shared_ptr<freelibrary_t>& spModule)
{
    if (!hModule)
        return LoadFailure(GetLastError());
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
