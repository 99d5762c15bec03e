#include "Utility/LibWrapper.h"

#include "Utility/Log.h"
#include "platform/win32/Paths.h"

namespace {
constexpr char kTraceSource[] = "LibWrapper";
}

bool GetHostFolder(wchar_t (&wszFolder)[MAX_PATH])
{
    return GetModuleFileNameW(nullptr, wszFolder, MAX_PATH) != 0 && PathRemoveFileSpecW(wszFolder);
}

bool BuildLibraryPath(const wchar_t* wszFolder, const wchar_t* wszDllName, wchar_t (&wszPath)[MAX_PATH])
{
    wszPath[0] = 0;
    const bool bHasFolder = wszFolder && *wszFolder ? PathAppendW(wszPath, wszFolder) : GetHostFolder(wszPath);
    return wszDllName && bHasFolder && PathAddBackslashW(wszPath) && PathAppendW(wszPath, wszDllName);
}

HMODULE LoadLibraryInFolder(const wchar_t* wszFolder, const wchar_t* wszDllName)
{
    wchar_t wszPath[MAX_PATH];
    if (!BuildLibraryPath(wszFolder, wszDllName, wszPath))
        return nullptr;
    return wszFolder && *wszFolder ? LoadLibraryW(wszPath)
                                   : LoadLibraryExW(wszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HRESULT LibWrapper::BaseLibWrapper::LoadLib()
{
    if (m_spModule)
        return S_FALSE;
    PROPAGATE_FAILURE(
        HoldLibrary(LoadLibraryExW(m_strDllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), m_spModule));
    RETURN_IF_FAILED(InitFN());
    return S_OK;
}
