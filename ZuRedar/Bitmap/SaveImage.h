// Writing pictures to files. Each function answers true only when the file was written, and a failure harms no file.
#pragma once

#include "ZuRedar/Bitmap/PixelBuffer.h"
#include "platform/binding/PythonApi.h"
#include "platform/gdiplus/Gdiplus.h"

/// `szExt` is exactly "jpg", "bmp", "png" or "tif". Releases the interpreter lock.
bool SaveBitmapToFile(Gdiplus::Bitmap* pBitmap, const wchar_t* wszFilename, const char* szExt);

// These two write a JPEG that carries the entries of the dictionary `exifInfo`, and keep the interpreter lock.

bool SaveImageWithExifFromBuffer(const wchar_t* wszSaveName, PyObject* exifInfo, IImageBuffer* pImageBuffer);
/// The source's own EXIF data stays, except where the dictionary replaces it. The two paths may be the same.
bool SaveImageWithExifFromFile(const wchar_t* wszSrcPath, const wchar_t* wszDestPath, PyObject* exifInfo);
