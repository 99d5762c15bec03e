#include "Utility/Reg.h"

#include "Utility/Log.h"

#include <cwchar>
#include <utility>

wchar_t CReg::m_wszSettingPath[MAX_PATH] = L"Software\\Veltrix\\Mediora17";

BOOL CReg::SetSettingPath(const wchar_t* wszPath)
{
    const struct
    {
        HKEY* phKey;
        HKEY hRoot;
        REGSAM nAccess;
        const wchar_t* wszName;
    } keys[] = {
        {&m_hKeyCURead, HKEY_CURRENT_USER, KEY_READ, L"m_hKeyCURead"},
        {&m_hKeyLMRead, HKEY_LOCAL_MACHINE, KEY_READ, L"m_hKeyLMRead"},
        {&m_hKeyCUSave, HKEY_CURRENT_USER, KEY_WRITE, L"m_hKeyCUSave"},
        {&m_hKeyLMSave, HKEY_LOCAL_MACHINE, KEY_WRITE, L"m_hKeyLMSave"},
    };

    wchar_t wszKeyPath[MAX_PATH] = {};
    std::wcsncpy(wszKeyPath, wszPath ? wszPath : kDefaultSettingPath, MAX_PATH - 1);

    CloseKeys();
    for (const auto& key : keys) {
        if (RegOpenKeyExW(key.hRoot, wszKeyPath, 0, key.nAccess, key.phKey) != ERROR_SUCCESS &&
            key.hRoot != HKEY_LOCAL_MACHINE) {
            RegCreateKeyExW(key.hRoot, wszKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, key.nAccess, nullptr, key.phKey,
                            nullptr);
        }
        if (!*key.phKey)
            TraceW(L"[MDRA-warning] CReg::SetSettingPath  %s", key.wszName);
    }

    std::wcscpy(m_wszSettingPath, wszKeyPath);
    return TRUE;
}

void CReg::CloseKeys()
{
    for (HKEY* phKey : {&m_hKeyCURead, &m_hKeyLMRead, &m_hKeyCUSave, &m_hKeyLMSave}) {
        if (*phKey)
            RegCloseKey(std::exchange(*phKey, nullptr));
    }
}
