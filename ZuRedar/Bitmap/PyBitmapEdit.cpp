// PyBitmap: the operations on the decoded bitmap.
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Bitmap/GaussianBlur.h"
#include "ZuRedar/Bitmap/Layouts.h"
#include "ZuRedar/Bitmap/ModuleFunctions.h"
#include "ZuRedar/Bitmap/PyBitmap.h"
#include "ZuRedar/Bitmap/SaveImage.h"

#include <cfloat>

using namespace Gdiplus;

namespace {

void BlendRow(BYTE* pPixel, const BYTE* pMask, UINT nWidth)
{
    for (UINT x = 0; x < nWidth; ++x, pPixel += 4, pMask += 4) {
        const UINT nAlpha = pMask[3];
        for (int i = 0; i < 3; ++i)
            pPixel[i] = static_cast<BYTE>((pMask[i] * nAlpha + pPixel[i] * (255 - nAlpha)) / 255);
        pPixel[3] = 255;
    }
}

} // namespace

int PyBitmap::Crop(int nWidth, int nHeight)
{
    const CPyAllowThreads allowThreads;
    TraceW(L"[PyBitmap] PyBitmap::Crop crop to size: %d, %d", nWidth, nHeight);
    if (!NeedBitmapOrTraceResult())
        return 0;

    const BitmapPtr spCropped = MakeArgbBitmap({nWidth, nHeight});
    const Rect drawn = CoverBox(GetBitmapSize(*m_spBitmap), {nWidth, nHeight});
    if (DrawBitmap(spCropped.get(), m_spBitmap.get(), drawn, {.eInterpolation = InterpolationModeHighQualityBicubic}) !=
        Ok)
        return 0;
    spCropped->SetResolution(m_spBitmap->GetHorizontalResolution(), m_spBitmap->GetVerticalResolution());
    m_spBitmap = spCropped;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    return 1;
}

int PyBitmap::Resize(int nWidth, int nHeight)
{
    if (nWidth < 1 || nHeight < 1)
        return 0;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    if (!NeedBitmapOrTraceStep())
        return 0;
    if (GetBitmapSize(*m_spBitmap) == Size{nWidth, nHeight})
        return 1;

    const BitmapPtr spResized = MakeArgbBitmap({nWidth, nHeight});
    if (TryTwice([&] { return FillBitmap(spResized.get(), m_spBitmap.get()); }) != Ok)
        return 0;
    m_spBitmap = spResized;
    return 1;
}

int PyBitmap::Rotate(int nOrientation)
{
    constexpr RotateFlipType kTurns[] = {RotateNoneFlipNone, Rotate270FlipNone, Rotate180FlipNone, Rotate90FlipNone};
    return nOrientation >= 0 && nOrientation < std::ssize(kTurns) ? ApplyRotateFlip(kTurns[nOrientation]) : 0;
}

int PyBitmap::RotateExif(int nExifOrientation)
{
    LogA(4, "[PyBitmap] PyBitmap::RotateExif nExifOrientation=%d", nExifOrientation);
    if (nExifOrientation < 1 || nExifOrientation > 8)
        return 0;
    return ApplyRotateFlip(ExifOrientationToRotateFlip(nExifOrientation));
}

int PyBitmap::ApplyRotateFlip(RotateFlipType eRotateFlip)
{
    m_eRotateFlip = eRotateFlip;
    const CPyAllowThreads allowThreads;
    return NeedBitmapOrTraceStep() && m_spBitmap->RotateFlip(eRotateFlip) == Ok;
}

int PyBitmap::PerformGaussianBlur(double fDegree)
{
    const CPyAllowThreads allowThreads;
    TraceW(L"[PyBitmap] PyBitmap::PerformGaussianBlur Degree: %f", fDegree);
    if (!NeedBitmapOrTraceResult())
        return 0;
    const BitmapLock lock = LockArgb(m_spBitmap, kLockReadWrite);
    if (!lock.IsLocked()) {
        TraceW(L"[Error][PyBitmap] Fail to Lock bitmap data.");
        return 0;
    }
    const Size size = ToSize(lock.Width, lock.Height);
    return GaussianBlurARGB32(lock.Bits(), size.width, size.height,
                              static_cast<float>(std::clamp<double>(fDegree, -FLT_MAX, FLT_MAX)));
}

int PyBitmap::BlendMaskImage(const wchar_t* szMaskImage)
{
    TraceW(L"[PyBitmap] PyBitmap::BlendMaskImage mask image: %s", szMaskImage);
    if (!NeedBitmapOrTraceResult())
        return 0;

    // A mask of the bitmap's own size is laid over as it is; any other is stretched to that size first.
    const Size size = GetBitmapSize(*m_spBitmap);
    BitmapPtr spMask = MakeBitmap(szMaskImage);
    if (!spMask || GetBitmapSize(*spMask) != size) {
        BitmapPtr spStretched = MakeArgbBitmap(size);
        if (FillBitmap(spStretched.get(), spMask.get()) != Ok) {
            TraceW(L"[Error][PyBitmap] Fail to stretch mask image.");
            return 0;
        }
        spMask = std::move(spStretched);
    }
    const BitmapLock picture = LockArgb(m_spBitmap, kLockReadWrite);
    const BitmapLock mask = LockArgb(spMask, ImageLockModeRead);
    if (!picture.IsLocked() || !mask.IsLocked())
        return 0;
    for (UINT y = 0; y < picture.Height; ++y)
        BlendRow(picture.Row(y), mask.Row(y), picture.Width);
    return 1;
}

int PyBitmap::Save(const wchar_t* wszFilename, const char* szExt)
{
    const CPyAllowThreads allowThreads;
    return NeedBitmapOrClose(L"Save", true) && SaveBitmapToFile(m_spBitmap.get(), wszFilename, szExt);
}

IImageBuffer* PyBitmap::GetImageBuffer(bool bGetExif)
{
    LogA(3, "[PyBitmap] PyBitmap::GetImageBuffer");
    const CPyAllowThreads allowThreads;
    if (!NeedBitmapOrClose(L"GetImageBuffer", bGetExif))
        return nullptr;

    const Size size = GetBitmapSize(*m_spBitmap);
    return CreateFilledImageBuffer(size.width, size.height, [&](const PixelBufferLock& lock) {
        LogA(5, "[PyBitmap] PyBitmap::GetImageBuffer start to convert Bitmap IImageBuffer");
        const Status eStatus = TryTwice([&] { return DrawIntoPixelBuffer(lock, *m_spBitmap); });
        LogA(4, "[PyBitmap] PyBitmap::GetImageBuffer Convert Bitmap to IImageBuffer status: %d", eStatus);
        return eStatus == Ok;
    });
}
