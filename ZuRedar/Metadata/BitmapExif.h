// From a Python dictionary to the property items of a GDI+ bitmap.
#pragma once

#include "platform/binding/PythonApi.h"
#include "platform/gdiplus/Gdiplus.h"

/// Writes the entries of `exifInfo`, a dictionary as BuildMetaDataDict makes them; anything else writes nothing.
/// Bad entries, and those that describe the old picture's size or thumbnail, are skipped with a trace line.
/// False only for a null bitmap. Needs the interpreter lock.
bool SetBitmapExif(Gdiplus::Bitmap* pBitmap, PyObject* exifInfo, bool bSetWidthHeightExif, int nWidth, int nHeight,
                   bool bClearExifOri);
