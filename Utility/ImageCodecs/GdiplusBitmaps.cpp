/*
 * Creates, locks, draws, saves and loads GDI+ bitmaps for the image code. A BitmapLock is itself
 * the BitmapData that GDI+ fills in, and it holds a reference to its bitmap until the pixels are
 * unlocked. FillBitmap draws through DrawBitmap, and both SaveBitmap overloads end in SaveTo,
 * which finds the encoder by its MIME type.
 */
#include "Utility/ImageCodecs/GdiplusBitmaps.h"

#include "Utility/ImageCodecs/MemoryStream.h"
#include "Utility/PyAllowThreads.h"

using namespace Gdiplus;

namespace {

template <class Destination>
Status SaveTo(Bitmap& bitmap, Destination destination, const BitmapEncoding& encoding)
{
    CLSID clsid{};
    if (GetEncoderClsid(encoding.wszMimeType, &clsid) < 0)
        return UnknownImageFormat;
    // A local of its own because the parameters hold its address, which must stay valid during
    // Save. The 0 for a missing quality is not used, as the parameters are then not passed.
    const ULONG nQuality = encoding.nQuality.value_or(0);
    const EncoderParameters parameters = {1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &nQuality}}};
    return bitmap.Save(destination, &clsid, encoding.nQuality ? &parameters : nullptr);
}

} // namespace

BitmapPtr AdoptBitmap(Bitmap* pBitmap) noexcept
{
    // The function is noexcept, so an exception that got out would end the process; an empty
    // pointer is returned instead.
    return CatchAs(BitmapPtr(), [&] { return BitmapPtr(pBitmap); });
}

BitmapPtr MakeArgbBitmap(Size size) noexcept
{
    return MakeBitmap(size.width, size.height, PixelFormat32bppARGB);
}

Size GetBitmapSize(Image& image)
{
    return ToSize(image.GetWidth(), image.GetHeight());
}

BitmapLock::BitmapLock(BitmapPtr spBitmap, const Rect* pRect, UINT nLockFlags, Gdiplus::PixelFormat eFormat,
                       Status* pStatus)
    : BitmapData{}, m_spBitmap(std::move(spBitmap))
{
    Lock(pRect, nLockFlags, eFormat, pStatus);
}

BitmapLock::BitmapLock(BitmapPtr spBitmap, Gdiplus::PixelFormat eFormat, BYTE* pRows, int nStride, Status* pStatus)
    : BitmapData{.Stride = nStride, .Scan0 = pRows}, m_spBitmap(std::move(spBitmap))
{
    // With ImageLockModeUserInputBuf GDI+ writes the pixels into the caller's rows, in the
    // requested format, instead of a buffer of its own. It reads Stride and Scan0 for that, so
    // they are set before the lock.
    Lock(nullptr, ImageLockModeRead | ImageLockModeUserInputBuf, eFormat, pStatus);
}

void BitmapLock::Lock(const Rect* pRect, UINT nLockFlags, Gdiplus::PixelFormat eFormat, Status* pStatus)
{
    if (m_spBitmap)
        m_eStatus = m_spBitmap->LockBits(pRect, nLockFlags, eFormat, this);
    // Scan0 may still point at the caller's own rows after a failed lock; clearing it keeps them
    // from passing for pixels that were read.
    if (!IsLocked())
        Scan0 = nullptr;
    if (pStatus)
        *pStatus = m_eStatus;
}

BitmapLock::~BitmapLock()
{
    if (m_spBitmap)
        m_spBitmap->UnlockBits(this);
}

BitmapLock LockArgb(const BitmapPtr& spBitmap, UINT nLockFlags, Status* pStatus)
{
    return {spBitmap, nullptr, nLockFlags, PixelFormat32bppARGB, pStatus};
}

Status DrawBitmap(Bitmap* pTarget, Bitmap* pSource, const Rect& area, DrawStyle style)
{
    Graphics graphics(pTarget);
    graphics.SetSmoothingMode(style.eSmoothing);
    graphics.SetInterpolationMode(style.eInterpolation);
    // Source pixels replace the target's, alpha included. Blending would mix transparent areas
    // with what the new bitmap holds.
    graphics.SetCompositingMode(CompositingModeSourceCopy);
    return graphics.DrawImage(pSource, area);
}

Status FillBitmap(Bitmap* pTarget, Bitmap* pSource, DrawStyle style)
{
    // Stretches the source over the whole target, so the target's size sets the scale: a 200 x 100
    // source in a 100 x 50 target is halved.
    return pTarget ? DrawBitmap(pTarget, pSource, pTarget->GetBounds(), style) : InvalidParameter;
}

Status SaveBitmap(Bitmap& bitmap, const wchar_t* wszFile, const BitmapEncoding& encoding)
{
    return SaveTo(bitmap, wszFile, encoding);
}

Status SaveBitmap(Bitmap& bitmap, IStream* pStream, const BitmapEncoding& encoding)
{
    return SaveTo(bitmap, pStream, encoding);
}

Bitmap* LoadGdipBitmapFromMemory(const BYTE* pData, UINT nSize)
{
    const CPyAllowThreads allowThreads;
    ComPtr<IStream> spStream;
    if (FAILED(MemoryStream::CreateInstance(pData, nSize, &spStream.p)))
        return nullptr;
    std::unique_ptr<Bitmap> spBitmap(new Bitmap(spStream.p));
    // The Bitmap constructor reports a failed decode through GetLastStatus, so a non-null object
    // alone proves nothing. The caller owns the returned bitmap.
    return spBitmap && spBitmap->GetLastStatus() == Ok ? spBitmap.release() : nullptr;
}
