/*
 * Loads a COM server from a DLL path and creates its objects through the DLL's exported class
 * factory. Calls to the exports go through LoadLib first, so a load that failed earlier is tried
 * again. On destruction a server that still has live objects is moved to a process-wide list,
 * which holds it until ReleaseKeptModules.
 */
#include "Utility/COMLoader.h"

#include "Utility/Log.h"
#include "Utility/Objects.h"
#include "platform/win32/ComPtr.h"

#include <vector>

namespace {

constexpr char kTraceSource[] = "COMLdr";

using ModuleList = std::vector<std::shared_ptr<freelibrary_t>>;
constinit ProcessWide<ModuleList> g_keptModules;

} // namespace

CCOMLoader::CCOMLoader(const wchar_t* wszDllPath, HRESULT* phr) : BaseLibWrapper(wszDllPath)
{
    ReportResult(phr, LoadLib());
}

CCOMLoader::~CCOMLoader()
{
    // The module is tested first because DllCanUnloadNow would otherwise load the DLL again. A DLL
    // without that export answers E_UNEXPECTED and so is kept as well.
    if (!m_spModule || DllCanUnloadNow() == S_OK)
        return;
    TraceA("Dll Can't Unload now!!\n");
    try {
        g_keptModules.With([&](ModuleList& modules) { modules.push_back(m_spModule); });
    } catch (const std::bad_alloc&) {
        m_spModule->hModule = nullptr; // never freed, which is better than freed under its objects
    }
}

HRESULT CCOMLoader::InitFN()
{
    // A missing export leaves a null pointer and is no failure here; the wrappers test their own
    // pointer at each call.
    m_pfnDllGetClassObject = platform::GetExport<DllGetClassObjectFunction>(m_spModule->hModule, "DllGetClassObject");
    m_pfnDllCanUnloadNow = platform::GetExport<DllCanUnloadNowFunction>(m_spModule->hModule, "DllCanUnloadNow");
    return S_OK;
}

HRESULT CCOMLoader::DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return SUCCEEDED(LoadLib()) && m_pfnDllGetClassObject ? m_pfnDllGetClassObject(rclsid, riid, ppv) : E_UNEXPECTED;
}

HRESULT CCOMLoader::DllCanUnloadNow()
{
    return SUCCEEDED(LoadLib()) && m_pfnDllCanUnloadNow ? m_pfnDllCanUnloadNow() : E_UNEXPECTED;
}

HRESULT CCOMLoader::CreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    ComPtr<IClassFactory> spClassFactory;
    RETURN_IF_FAILED_AS(DllGetClassObject(rclsid, IID_IClassFactory, spClassFactory.PutVoid()),
                        "DllGetClassObject(rclsid,IID_IClassFactory,(void**)&spClassFactory.p)");
    return spClassFactory->CreateInstance(pUnkOuter, riid, ppv);
}

void CCOMLoader::ReleaseKeptModules()
{
    for (auto& spModule : g_keptModules.Take())
        spModule.reset();
}
