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
    PROPAGATE_FAILURE(HoldLibrary(LoadLibraryInFolder(m_strFolder.c_str(), m_wszDllName), m_spModule));
    BindExports(m_spModule->hModule);
    m_bLoaded = true;
    return S_OK;
}
