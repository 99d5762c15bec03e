// The class interface of GDI+: owning wrappers of the flat interface's objects.
#pragma once

#include "platform/gdiplus/Flat.h"

#include <utility>

namespace Gdiplus {

/// A failing call, construction included, leaves its status as the object's last status; a query that fails gives 0.
class Image
{
public:
    // Each wrapper disposes of its native object, so a copy would dispose of it a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // After a failed construction m_native is null, which GdipDisposeImage refuses without harm.
    virtual ~Image() { GdipDisposeImage(m_native); }

    // Being noexcept matters: a null from GdipAlloc then makes the new expression yield null
    // without running the constructor. Callers must therefore test the result of `new` as well as
    // the last status.
    static void* operator new(std::size_t size) noexcept { return GdipAlloc(size); }
    static void operator delete(void* block) { GdipFree(block); }

    /// Reading the last status resets it to Ok.
    Status GetLastStatus() { return std::exchange(m_lastStatus, Ok); }

    ImageType GetType() { return Query(GdipGetImageType); }
    UINT GetWidth() { return Query(GdipGetImageWidth); }
    UINT GetHeight() { return Query(GdipGetImageHeight); }
    PixelFormat GetPixelFormat() { return Query(GdipGetImagePixelFormat); }
    float GetHorizontalResolution() { return Query(GdipGetImageHorizontalResolution); }
    float GetVerticalResolution() { return Query(GdipGetImageVerticalResolution); }
    // Two separate queries, so an image without a native object gives an empty rectangle and a
    // failure as the last status.
    Rect GetBounds() { return {0, 0, static_cast<int>(GetWidth()), static_cast<int>(GetHeight())}; }

    Status RotateFlip(RotateFlipType type) { return Keep(GdipImageRotateFlip(m_native, type)); }

    UINT GetPropertyCount() { return Query(GdipGetPropertyCount); }
    Status GetPropertyIdList(UINT count, PROPID* ids) { return Keep(GdipGetPropertyIdList(m_native, count, ids)); }

    /// 0 for an item that the image lacks, which is an answer and leaves the last status alone.
    UINT GetPropertyItemSize(PROPID id)
    {
        UINT size = 0;
        if (const Status status = GdipGetPropertyItemSize(m_native, id, &size); status != PropertyNotFound)
            Keep(status);
        return size;
    }

    // GetPropertyItemSize gives the size to pass, which covers the record and its value together.
    Status GetPropertyItem(PROPID id, UINT size, PropertyItem* item)
    {
        return Keep(GdipGetPropertyItem(m_native, id, size, item));
    }

    Status SetPropertyItem(const PropertyItem* item) { return Keep(GdipSetPropertyItem(m_native, item)); }

    Status Save(const wchar_t* path, const CLSID* encoder, const EncoderParameters* parameters)
    {
        return Keep(GdipSaveImageToFile(m_native, path, encoder, parameters));
    }

    Status Save(IStream* stream, const CLSID* encoder, const EncoderParameters* parameters)
    {
        return Keep(GdipSaveImageToStream(m_native, stream, encoder, parameters));
    }

protected:
    Image() = default;

    // Records a failure and passes every status on. Success does not clear an earlier failure:
    // after a failed call and two good ones GetLastStatus still answers the failure. Of several
    // failures the latest stays.
    Status Keep(Status status)
    {
        if (status != Ok)
            m_lastStatus = status;
        return status;
    }

    // Owned; null when construction failed.
    GpBitmap* m_native = nullptr;

private:
    friend class Graphics;

    // The value's type is deduced from the flat function. It starts at zero, which is what remains
    // when the call writes nothing, so a width of 0 means that the last status should be read.
    template <class Value>
    Value Query(Status (*get)(GpBitmap*, Value*))
    {
        Value value{};
        Keep(get(m_native, &value));
        return value;
    }

    Status m_lastStatus = Ok;
};

class Bitmap : public Image
{
public:
    // A constructor cannot return a status, so Keep stores it for the caller to ask before using
    // the bitmap.
    explicit Bitmap(const wchar_t* path) { Keep(GdipCreateBitmapFromFile(path, &m_native)); }
    explicit Bitmap(IStream* stream) { Keep(GdipCreateBitmapFromStream(stream, &m_native)); }
    explicit Bitmap(HICON icon) { Keep(GdipCreateBitmapFromHICON(icon, &m_native)); }
    // The null scan0 asks for pixels of the bitmap's own, for which the stride of 0 is ignored.
    Bitmap(int width, int height, PixelFormat format) : Bitmap(width, height, 0, format, nullptr) {}

    Bitmap(int width, int height, int stride, PixelFormat format, BYTE* scan0)
    {
        Keep(GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &m_native));
    }

    /// A new bitmap that the caller deletes, or null.
    Bitmap* Clone(const Rect& area, PixelFormat format)
    {
        // Can be null, since the class's operator new does not throw. The last status is then left
        // as it was.
        auto* clone = new Bitmap;
        // The status goes to this object and not to the clone, which is deleted on failure and
        // could not be asked.
        if (clone && Keep(GdipCloneBitmapAreaI(area.x, area.y, area.width, area.height, format, m_native,
                                               &clone->m_native)) == Ok)
            return clone;
        delete clone;
        return nullptr;
    }

    // A null area locks the whole image. Until UnlockBits, a second lock or a RotateFlip that
    // turns anything answers WrongState.
    Status LockBits(const Rect* area, UINT flags, PixelFormat format, BitmapData* data)
    {
        return Keep(GdipBitmapLockBits(m_native, area, flags, format, data));
    }

    Status UnlockBits(BitmapData* data) { return Keep(GdipBitmapUnlockBits(m_native, data)); }
    Status GetPixel(int x, int y, ARGB* colour) { return Keep(GdipBitmapGetPixel(m_native, x, y, colour)); }
    Status SetResolution(float xDpi, float yDpi) { return Keep(GdipBitmapSetResolution(m_native, xDpi, yDpi)); }

private:
    // An empty shell for Clone to fill.
    Bitmap() = default;
};

/// Draws into an image, which must outlive it. Every call fails when the image has no pixels.
class Graphics
{
public:
    // The status is dropped here. A failure shows as a null m_native, to which the calls below
    // answer InvalidParameter.
    explicit Graphics(Image* image) { GdipGetImageGraphicsContext(Native(image), &m_native); }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics() { GdipDeleteGraphics(m_native); }

    // Unlike Image, this class keeps no last status, so the returned one is the only report.
    Status SetSmoothingMode(SmoothingMode mode) { return GdipSetSmoothingMode(m_native, mode); }
    Status SetInterpolationMode(InterpolationMode mode) { return GdipSetInterpolationMode(m_native, mode); }
    Status SetCompositingMode(CompositingMode mode) { return GdipSetCompositingMode(m_native, mode); }

    Status DrawImage(Image* image, const Rect& area)
    {
        return GdipDrawImageRectI(m_native, Native(image), area.x, area.y, area.width, area.height);
    }

private:
    // A null image and one whose construction failed both become null, which the flat calls
    // refuse.
    static GpBitmap* Native(Image* image) { return image ? image->m_native : nullptr; }

    GpGraphics* m_native = nullptr;
};

} // namespace Gdiplus
