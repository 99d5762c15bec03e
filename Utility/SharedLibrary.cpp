#include "Utility/SharedLibrary.h"

#include "Utility/LibWrapper.h"

HRESULT SharedLibrary::LoadLib()
{
    const std::lock_guard lock(m_mutex);
    if (m_bLoaded)
        return S_FALSE;
    PROPAGATE_FAILURE(HoldLibrary(LoadLibraryInFolder(m_strFolder.c_str(), m_wszDllName), m_spModule));
    BindExports(m_spModule->hModule);
    m_bLoaded = true;
    return S_OK;
}
