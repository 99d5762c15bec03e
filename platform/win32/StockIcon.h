// The shell's stock icons. There is one: the shield.
#pragma once

#include "platform/win32/Types.h"

#include <vector>

namespace platform {

/// A square icon in B,G,R,A pixels with straight alpha.
struct Icon
{
    int side;
    std::vector<BYTE> pixels;
};

} // namespace platform

using HICON = platform::Icon*;

inline constexpr int SIID_SHIELD = 77;
inline constexpr UINT SHGSI_SHELLICONSIZE = 0x004;
inline constexpr UINT SHGSI_ICON = 0x100;

struct SHSTOCKICONINFO
{
    DWORD cbSize;
    HICON hIcon;
};

/// An export of "shell32.dll". The caller hands the icon to DestroyIcon.
DLL_EXPORT HRESULT SHGetStockIconInfo(int id, UINT flags, SHSTOCKICONINFO* info);

BOOL DestroyIcon(HICON icon);
