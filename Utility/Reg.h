// The application's settings keys in the registry.
#pragma once

#include "platform/win32/Registry.h"

class CReg
{
public:
    static constexpr wchar_t kDefaultSettingPath[] = L"Software\\Veltrix\\Mediora17";

    /// Opens the four keys on `wszPath` (null: the default path), creating the user's when it is missing.
    /// A key that cannot be opened only gives a warning, so the answer is always TRUE.
    static BOOL SetSettingPath(const wchar_t* wszPath);

    /// For the module's unload.
    static void CloseKeys();

private:
    static inline HKEY m_hKeyCURead = nullptr;
    static inline HKEY m_hKeyLMRead = nullptr;
    static inline HKEY m_hKeyCUSave = nullptr;
    static inline HKEY m_hKeyLMSave = nullptr;
    static wchar_t m_wszSettingPath[MAX_PATH];
};
