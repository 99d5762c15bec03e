// The functions that turn pictures into pixel buffers and strs without a PyBitmap. A buffer is new, with one
// reference that is the caller's. Every failure answers null or None, and logs nothing.
#pragma once

#include "ZuRedar/Bitmap/PixelBuffer.h"
#include "platform/binding/PythonApi.h"
#include "platform/gdiplus/Gdiplus.h"

#include <string_view>

// A picture is stretched to the new size, whatever its proportions. A negative side keeps its own size.

IImageBuffer* LoadImageBufferFromString(std::string_view buffer);
IImageBuffer* LoadImageBufferFromStringScaled(std::string_view buffer, int nNewWidth, int nNewHeight);
/// Through GDI+; here a side of 0 keeps the picture's size too.
IImageBuffer* LoadImageBufferScaled(const wchar_t* szFileName, int nNewWidth, int nNewHeight);
/// The same, and for a file that GDI+ cannot read an opaque picture from a decoder that scales.
IImageBuffer* LoadImageBufferScaledGDIFirst(const wchar_t* szFileName, int nNewWidth, int nNewHeight);

IImageBuffer* CreateColoredImageBuffer(int nWidth, int nHeight, BYTE a, BYTE r, BYTE g, BYTE b);

/// One of the shell's stock icons.
IImageBuffer* GetVistaShieldIcon(int nIconType);

/// (width, height).
PyObject* QueryImageBufferSize(IImageBuffer* pImageBuffer);

/// None for an empty file too.
PyObject* LoadFileDataAsString(const wchar_t* wszFilename);

/// (a copy of width x height x 4 bytes, width, height, "ARGB"), which is the only mode.
PyObject* LoadImageFromByteString(std::byte* pBuffer, int nWidth, int nHeight, const char* szMode);

/// Stretches a picture over a locked buffer of 4 bytes a pixel.
Gdiplus::Status DrawIntoPixelBuffer(const PixelBufferLock& lock, Gdiplus::Bitmap& picture);
