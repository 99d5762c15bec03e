/*
 * Measures pictures and loads them shrunk into a box, for callers from native code. Both functions
 * open the file through OpenAndMeasure inside CatchAs, with a fallback value for failure. For a
 * bitmap, LoadFitted computes the final size, locks a new bitmap of that size and has DecodeToSize
 * write straight into its pixels.
 */
#include "ZuRedar/Python/Exports.h"

#include "ZuRedar/Bitmap/Layouts.h"
#include "ZuRedar/Bitmap/Transforms.h"
#include "ZuRedar/Factory/FactoryCalls.h"

namespace {

constexpr QZIMG_PIXF kFormat = QZIMG_PIXF_32BPP_RGB;

/// Scales by the decoder where it can, and otherwise shrinks its whole picture.
HRESULT DecodeToSize(IQZImageDecoder& decoder, Size whole, const Gdiplus::BitmapData& target)
{
    auto* pTarget = static_cast<BYTE*>(target.Scan0);
    const UINT nTargetSize = target.Stride * target.Height;
    // E_OUTOFMEMORY is how the stereo decoder says that it has more pixels than were asked for.
    const HRESULT hr = decoder.DecodeScaled(kFormat, target.Width, target.Height, pTarget, nTargetSize);
    // Success and real failures both end here; just these two codes lead on to decoding the whole
    // picture.
    if (hr != E_NOTIMPL && hr != E_OUTOFMEMORY)
        return hr;
    // With no scaling to do, the picture goes directly into the target and the intermediate buffer
    // is spared.
    if (whole == ToSize(target.Width, target.Height))
        return decoder.Decode(kFormat, pTarget, nTargetSize);

    platform::PixelBlock pixels;
    PROPAGATE_FAILURE(QZImageUtils::AllocImageBuffer(pixels, GetImageBytes(kFormat, whole.width, whole.height)));
    PROPAGATE_FAILURE(decoder.Decode(kFormat, pixels.data(), pixels.size()));
    const bool bShrunk =
        ResizeRGBBuffers(kFormat, pixels.data(), whole.width, whole.height, GetImageStride(kFormat, whole.width),
                         pTarget, target.Width, target.Height, target.Stride, Ipp::kSuperSampling);
    return bShrunk ? S_OK : E_FAIL;
}

Gdiplus::Bitmap* LoadFitted(const wchar_t* wszPath, Size box)
{
    Size whole;
    const DecoderPtr spDecoder = OpenAndMeasure(wszPath, whole);
    if (!spDecoder)
        return nullptr;

    const Size size = FitWidthFirst(whole, box);
    std::unique_ptr<Gdiplus::Bitmap> spBitmap(
        new Gdiplus::Bitmap(size.width, size.height, Gdiplus::PixelFormat32bppARGB));
    Gdiplus::BitmapData bits{};
    if (!spBitmap ||
        spBitmap->LockBits(nullptr, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppARGB, &bits) != Gdiplus::Ok ||
        FAILED(DecodeToSize(*spDecoder, whole, bits)))
        return nullptr;
    // The pixels were decoded as RGB with an unused fourth byte, which the bitmap reads as alpha.
    // This has to come before UnlockBits, after which Scan0 is no longer valid.
    SetAlphaOpaque(static_cast<BYTE*>(bits.Scan0), bits.Width * bits.Height);
    spBitmap->UnlockBits(&bits);
    return spBitmap.release();
}

} // namespace

BOOL GetImageSize(const wchar_t* wszPath, UINT* pWidth, UINT* pHeight)
{
    Size size;
    // The pointers are tested first, so a null one costs no file access.
    if (!pWidth || !pHeight || !CatchAs(DecoderPtr(), [&] { return OpenAndMeasure(wszPath, size); }))
        return FALSE;
    *pWidth = size.width;
    *pHeight = size.height;
    return TRUE;
}

Gdiplus::Bitmap* LoadImageToGdiplusBitmap(const wchar_t* wszPath, int nMaxWidth, int nMaxHeight)
{
    if (nMaxWidth < 1 || nMaxHeight < 1)
        return nullptr;
    return CatchAs<Gdiplus::Bitmap*>(nullptr, [&] { return LoadFitted(wszPath, {nMaxWidth, nMaxHeight}); });
}
