// What the system tells about itself.
#pragma once

#include "platform/win32/Types.h"

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOEXW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwPlatformId;
    WORD wServicePackMajor;
};

/// Reports version 6.1 of the NT platform, the one whose behaviour this layer follows.
BOOL GetVersionExW(OSVERSIONINFOEXW* info);

DWORD GetCurrentThreadId();
