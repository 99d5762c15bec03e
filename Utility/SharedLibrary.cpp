#include "Utility/SharedLibrary.h"

#include "Utility/LibWrapper.h"
#include "Utility/Log.h"

#include "platform/win32/ForkSafeMutex.h"

#include <mutex>

namespace {

/// Held while a library is loaded and its exports are looked up, which takes the loader's lock and lets it go again:
/// a fork waits for the whole, so that a child never finds a library half made.
constinit platform::ForkSafeMutex g_loading{platform::ForkOrder::AcrossLoads};

} // namespace

HRESULT SharedLibrary::LoadLib()
{
    if (m_bLoaded)
        return S_FALSE;
    const std::lock_guard lock(g_loading);
    if (m_bLoaded)
        return S_FALSE;
    const HRESULT hr = HoldLibrary(LoadLibraryInFolder(m_strFolder.c_str(), m_wszDllName), m_spModule);
    if (hr == HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED) && !m_bToldGivenUp.exchange(true))
        LogW(3, L"[SharedLibrary][Error] %s ran out of memory as it loaded, and stays unloaded in this process",
             m_wszDllName);
    PROPAGATE_FAILURE(hr);
    BindExports(m_spModule->hModule);
    m_bLoaded = true;
    return S_OK;
}
