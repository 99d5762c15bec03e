// The two functions for native callers. They need no Python, and may be called on any thread.
#pragma once

#include "platform/gdiplus/Gdiplus.h"

/// The size of any picture that the module reads. FALSE writes nothing.
DLL_EXPORT BOOL GetImageSize(const wchar_t* wszPath, UINT* pWidth, UINT* pHeight);

/// The picture shrunk into the box, as an opaque bitmap in PixelFormat32bppARGB that the caller deletes; or null.
DLL_EXPORT Gdiplus::Bitmap* LoadImageToGdiplusBitmap(const wchar_t* wszPath, int nMaxWidth, int nMaxHeight);
