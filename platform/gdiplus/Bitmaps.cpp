// Making bitmaps, asking about them, and reaching their pixels.
#include "platform/gdiplus/GpBitmap.h"

namespace Gdiplus {

using primitives::Layout;
using primitives::Picture;
using primitives::PixelView;

namespace {

/// The frame of every creating call; `make` stores the new bitmap only when it answers Ok.
template <class Make>
Status Create(GpBitmap** bitmap, Make make)
{
    // The output is cleared before the start-up check and before `make` runs, so a failure in
    // either leaves null there.
    if (!bitmap)
        return InvalidParameter;
    *bitmap = nullptr;
    return IsStarted() ? CatchAs(OutOfMemory, make) : GdiplusNotInitialized;
}

// The source moves into the bitmap, which needs it later for its pixels and metadata.
Status Open(formats::Source source, GpBitmap** bitmap)
{
    formats::Header header;
    RETURN_UNLESS_OK(ToStatus(formats::ReadHeader(source, header)));
    if (header.format == formats::Format::WebP) // the Imaging Component's alone
        return UnknownImageFormat;
    *bitmap = new GpBitmap(std::move(source), header);
    return Ok;
}

// Takes an empty picture as a failed allocation, so callers can pass on the result of Allocate
// unchecked.
Status Adopt(Picture picture, GpBitmap** bitmap)
{
    if (!picture)
        return OutOfMemory;
    *bitmap = new GpBitmap(std::move(picture));
    return Ok;
}

// Both pointers are checked before `get` runs, so the lambdas below may use the image freely. On
// failure the value is left unwritten.
template <class Value, class Get>
Status Query(GpBitmap* image, Value* value, Get get)
{
    if (!image || !value)
        return InvalidParameter;
    *value = get();
    return Ok;
}

} // namespace

Status GdipCreateBitmapFromFile(const wchar_t* path, GpBitmap** bitmap)
{
    // The path is checked inside the lambda, after start-up: before GdiplusStartup even a null
    // path answers GdiplusNotInitialized.
    return Create(bitmap, [&] { return path ? Open(formats::Source::FromFile(path), bitmap) : InvalidParameter; });
}

Status GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap)
{
    return Create(bitmap,
                  [&] { return stream ? Open(formats::Source::FromStream(stream), bitmap) : InvalidParameter; });
}

Status GdipCreateBitmapFromScan0(int width, int height, int stride, PixelFormat format, BYTE* scan0, GpBitmap** bitmap)
{
    return Create(bitmap, [&] {
        const auto layout = ToLayout(format);
        if (!layout || width < 1 || height < 1)
            return InvalidParameter;
        // The stride plays no part here, since the new picture has its own.
        if (!scan0)
            return Adopt(Picture::Allocate({width, height}, *layout), bitmap);

        // The caller's pixels are viewed and not copied, so they must stay valid for as long as
        // the bitmap uses them.
        const PixelView pixels{scan0, width, height, stride, *layout};
        if (!pixels.IsValid() || !platform::BlockSize(stride, height))
            return InvalidParameter;
        *bitmap = new GpBitmap(pixels);
        return Ok;
    });
}

Status GdipCreateBitmapFromHICON(HICON icon, GpBitmap** bitmap)
{
    if (!icon)
        return InvalidParameter;
    // A temporary bitmap borrows the icon's pixels, four bytes each with no padding between rows.
    // Cloning copies them, so the result does not depend on the icon's lifetime.
    GpBitmap view(PixelView{icon->pixels.data(), icon->side, icon->side, icon->side * 4, Layout::Bgra32});
    return GdipCloneBitmapAreaI(0, 0, icon->side, icon->side, PixelFormat32bppARGB, &view, bitmap);
}

Status GdipCloneBitmapAreaI(int x, int y, int width, int height, PixelFormat format, GpBitmap* source, GpBitmap** clone)
{
    return Create(clone, [&] {
        const auto layout = ToLayout(format);
        if (!source || !layout || !source->Contains({x, y, width, height}))
            return InvalidParameter;
        Picture copy = Picture::Allocate({width, height}, *layout);
        // A failed allocation skips the copying and falls through to Adopt, which answers
        // OutOfMemory.
        if (copy)
            RETURN_UNLESS_OK(source->CopyPixels(x, y, copy.View()));
        // The clone takes over the pixels and the resolution, but no property items.
        RETURN_UNLESS_OK(Adopt(std::move(copy), clone));
        (*clone)->resolution = source->resolution;
        return Ok;
    });
}

Status GdipDisposeImage(GpBitmap* image)
{
    if (!image)
        return InvalidParameter;
    delete image;
    return Ok;
}

Status GdipGetImageType(GpBitmap* image, ImageType* type)
{
    return Query(image, type, [] { return ImageTypeBitmap; });
}

Status GdipGetImageWidth(GpBitmap* image, UINT* width)
{
    return Query(image, width, [&] { return image->GetSize().width; });
}

Status GdipGetImageHeight(GpBitmap* image, UINT* height)
{
    return Query(image, height, [&] { return image->GetSize().height; });
}

// Answers from the layout that the header set, so nothing is decoded. A source without alpha
// reports PixelFormat32bppRGB.
Status GdipGetImagePixelFormat(GpBitmap* image, PixelFormat* format)
{
    return Query(image, format, [&] { return image->GetFormat(); });
}

Status GdipGetImageHorizontalResolution(GpBitmap* image, float* dpi)
{
    return Query(image, dpi, [&] { return image->resolution.x; });
}

Status GdipGetImageVerticalResolution(GpBitmap* image, float* dpi)
{
    return Query(image, dpi, [&] { return image->resolution.y; });
}

Status GdipBitmapSetResolution(GpBitmap* bitmap, float xDpi, float yDpi)
{
    // The comparison is negated as a whole so that NaN, for which every comparison is false, is
    // refused along with zero and negative values.
    if (!bitmap || !(xDpi > 0 && yDpi > 0))
        return InvalidParameter;
    bitmap->resolution = {xDpi, yDpi};
    return Ok;
}

Status GdipBitmapLockBits(GpBitmap* bitmap, const Rect* area, UINT flags, PixelFormat format, BitmapData* data)
{
    if (!bitmap || !data)
        return InvalidParameter;
    // A null area stands for the whole image.
    const Rect whole = {0, 0, bitmap->GetSize().width, bitmap->GetSize().height};
    return bitmap->Lock(area ? *area : whole, flags, format, *data);
}

Status GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data)
{
    // A record that no lock filled must not end somebody else's lock.
    return bitmap && data && data->Scan0 ? bitmap->Unlock() : InvalidParameter;
}

Status GdipBitmapGetPixel(GpBitmap* bitmap, int x, int y, ARGB* colour)
{
    if (!bitmap || !colour || !bitmap->Contains({x, y, 1, 1}))
        return InvalidParameter;
    // The colour itself serves as a picture of one pixel. On a little-endian machine 0xFF102030
    // lies in memory as 30 20 10 FF, which is the Bgra32 order. Unless the image is a single
    // pixel, the first call decodes all of it and keeps the result.
    return bitmap->CopyPixels(x, y, {reinterpret_cast<BYTE*>(colour), 1, 1, sizeof *colour, Layout::Bgra32});
}

Status GdipImageRotateFlip(GpBitmap* image, RotateFlipType type)
{
    if (!image || type < RotateNoneFlipNone || type > Rotate270FlipX)
        return InvalidParameter;
    // Turning by nothing succeeds without decoding, even under a lock. The other types go through
    // GetPixels, which answers WrongState while a lock is held.
    return type == RotateNoneFlipNone ? Ok : image->Reorient(type);
}

} // namespace Gdiplus
