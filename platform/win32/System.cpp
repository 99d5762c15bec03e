#include "platform/win32/System.h"

#include <unistd.h>

BOOL GetVersionExW(OSVERSIONINFOEXW* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof *info)
        return FALSE;
    *info = {sizeof *info, 6, 1, VER_PLATFORM_WIN32_NT, 1};
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}
