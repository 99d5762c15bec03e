// The flat interface of GDI+. No call throws. An object is used by one thread at a time.
#pragma once

#include "platform/gdiplus/Types.h"
#include "platform/win32/StockIcon.h"
#include "platform/win32/Stream.h"

namespace Gdiplus {

class GpBitmap;
struct GpGraphics;

/// Bitmaps can be made while at least one start-up has not been shut down.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);

void* GdipAlloc(std::size_t size);
void GdipFree(void* block);

// These two read the header only. Pixels and property items are read when they are first needed.
Status GdipCreateBitmapFromFile(const wchar_t* path, GpBitmap** bitmap);
Status GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);

/// A bitmap over the caller's pixels or, without `scan0`, with zeroed pixels of its own.
Status GdipCreateBitmapFromScan0(int width, int height, int stride, PixelFormat format, BYTE* scan0, GpBitmap** bitmap);
Status GdipCreateBitmapFromHICON(HICON icon, GpBitmap** bitmap);
Status GdipCloneBitmapAreaI(int x, int y, int width, int height, PixelFormat format, GpBitmap* source,
                            GpBitmap** clone);
Status GdipDisposeImage(GpBitmap* image);

Status GdipGetImageType(GpBitmap* image, ImageType* type);
Status GdipGetImageWidth(GpBitmap* image, UINT* width);
Status GdipGetImageHeight(GpBitmap* image, UINT* height);
Status GdipGetImagePixelFormat(GpBitmap* image, PixelFormat* format);
Status GdipGetImageHorizontalResolution(GpBitmap* image, float* dpi);
Status GdipGetImageVerticalResolution(GpBitmap* image, float* dpi);
Status GdipBitmapSetResolution(GpBitmap* bitmap, float xDpi, float yDpi);

Status GdipBitmapLockBits(GpBitmap* bitmap, const Rect* area, UINT flags, PixelFormat format, BitmapData* data);
Status GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);
Status GdipBitmapGetPixel(GpBitmap* bitmap, int x, int y, ARGB* colour);

/// Never changes a caller's pixels: a bitmap that lay over them gets memory of its own.
Status GdipImageRotateFlip(GpBitmap* image, RotateFlipType type);

Status GdipGetImageGraphicsContext(GpBitmap* image, GpGraphics** graphics);
Status GdipDeleteGraphics(GpGraphics* graphics);
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
Status GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode);
/// Stretches the whole image over a rectangle, clipped to the target. Needs CompositingModeSourceCopy.
Status GdipDrawImageRectI(GpGraphics* graphics, GpBitmap* image, int x, int y, int width, int height);

Status GdipGetPropertyCount(GpBitmap* image, UINT* count);
Status GdipGetPropertyIdList(GpBitmap* image, UINT count, PROPID* ids);
/// The size of the item's record together with its value.
Status GdipGetPropertyItemSize(GpBitmap* image, PROPID id, UINT* size);
Status GdipGetPropertyItem(GpBitmap* image, PROPID id, UINT size, PropertyItem* item);
Status GdipSetPropertyItem(GpBitmap* image, const PropertyItem* item);

Status GdipGetImageEncodersSize(UINT* count, UINT* size);
Status GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);
/// A failure leaves the file system as it was; one of the file itself is Win32Error, with the last error set.
Status GdipSaveImageToFile(GpBitmap* image, const wchar_t* path, const CLSID* encoder,
                           const EncoderParameters* parameters);
Status GdipSaveImageToStream(GpBitmap* image, IStream* stream, const CLSID* encoder,
                             const EncoderParameters* parameters);

} // namespace Gdiplus
