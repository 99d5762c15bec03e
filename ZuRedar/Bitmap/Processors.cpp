/*
 * Decodes one picture and turns it upright, then makes from it either a cut-out with a mask's
 * alpha or a cover on a transparent canvas. The constructor fills m_spSource; each operation draws
 * into m_spResult and hands the pixels back through MakeResultTuple, after which SaveResultBitmap
 * can write the same bitmap to a file. Drawing runs without the interpreter lock, and the tuple is
 * built with it held.
 */
#include "ZuRedar/Bitmap/Processors.h"

#include "Utility/Log.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Bitmap/GaussianBlur.h"
#include "ZuRedar/Bitmap/Layouts.h"
#include "ZuRedar/Bitmap/PyStrings.h"

#include <cmath>

using namespace Gdiplus;

namespace {

constexpr int kCropToRatio = 2;
constexpr float kBlurDegree = 10.0F;

/// Empty when the first `nLength` bytes, or as many as there are, are no picture.
BitmapPtr OpenBytes(std::string_view bytes, int nLength)
{
    // A negative length counts as 0; converted to an unsigned size it would be huge, and substr
    // would then take every byte.
    const auto [pData, nSize] = AsBlock(bytes.substr(0, std::max(nLength, 0)));
    return AdoptBitmap(LoadGdipBitmapFromMemory(pData, nSize));
}

} // namespace

BitmapProcesureBase::BitmapProcesureBase(std::string_view srcBuffer, int srcBuffer_len, int nExifOrientation)
{
    LoadSource(srcBuffer, srcBuffer_len, nExifOrientation);
}

void BitmapProcesureBase::LoadSource(std::string_view srcBuffer, int srcBuffer_len, int nExifOrientation)
{
    const CPyAllowThreads allowThreads;
    const BitmapPtr spSource = OpenBytes(srcBuffer, srcBuffer_len);
    // Opening has read the header only; asking for a pixel shows whether the rest decodes.
    ARGB nColour = 0;
    // The member is set only after all three steps succeed, so it is either null or a decoded,
    // upright picture.
    if (spSource && spSource->GetPixel(0, 0, &nColour) == Ok &&
        spSource->RotateFlip(ExifOrientationToRotateFlip(nExifOrientation)) == Ok)
        m_spSource = spSource;
}

int BitmapProcesureBase::SaveResultBitmap(const wchar_t* wszDesPath)
{
    return m_spResult && SaveBitmap(*m_spResult, wszDesPath, {kMimePng}) == Ok;
}

binding::PyRef BitmapProcesureBase::GetResultString(Size size)
{
    const Rect area = {0, 0, size.width, size.height};
    const BitmapLock lock(m_spResult, &area, ImageLockModeRead, PixelFormat32bppARGB, nullptr);
    return m_spSource && lock.IsLocked() ? NewString(lock.Bits(), lock.ByteCount()) : nullptr;
}

PyObject* BitmapProcesureBase::MakeResultTuple(Size size, bool bMade)
{
    // The pixels are fetched only when the operation succeeded, so what a failed step left in
    // m_spResult is not handed out. The size is reported either way.
    return NewPixelTuple(size.width, size.height, bMade ? GetResultString(size) : nullptr);
}

PyObject* AlphaBlender::BlendingAlphaMask(std::string_view maskBuffer, int maskBuffer_len, int cropType,
                                          float targetRatio)
{
    const bool bToRatio = cropType == kCropToRatio;
    // The ratio matters for type 2 only, where zero, negative, infinite and NaN values are refused
    // before any division or drawing.
    const bool bValid = bToRatio ? std::isfinite(targetRatio) && targetRatio > 0 : cropType == 0 || cropType == 1;
    if (!m_spSource || !bValid)
        return MakeResultTuple({}, false);

    const Size size = GetBitmapSize(*m_spSource);
    const Rect box = bToRatio ? CalcCropRectForRatio(size, targetRatio) : CalcCropRect16x9(size);
    const bool bMade = WithoutInterpreterLock([&] {
        if (!CutOut(box, bToRatio))
            return false;
        // Once the source is dropped, a later call on this object stops at the check at the top. A
        // failed CutOut keeps the source.
        if (!ApplyMask(OpenBytes(maskBuffer, maskBuffer_len).get()))
            m_spSource.reset();
        return m_spSource != nullptr;
    });
    return MakeResultTuple({box.width, box.height}, bMade);
}

bool AlphaBlender::CutOut(const Rect& box, bool bBlur)
{
    // Drawn at its own size, the source is copied exactly, and the result's edges do the cutting.
    const Size size = GetBitmapSize(*m_spSource);
    m_spResult = MakeArgbBitmap({box.width, box.height});
    // For a box at x = 50 the source is drawn at -50, so its column 50 lands in column 0 of the
    // result.
    const Status eDrawn = DrawBitmap(m_spResult.get(), m_spSource.get(), {-box.x, -box.y, size.width, size.height});
    if (bBlur) {
        // The lock ends with this block, which it must, as ApplyMask locks the same bitmap again.
        // If locking fails, the cut-out goes on without blur.
        const BitmapLock lock = LockArgb(m_spResult, kLockReadWrite);
        if (lock.IsLocked())
            GaussianBlurARGB32(lock.Bits(), box.width, box.height, kBlurDegree);
        else
            TraceW(L"[Error][PyBitmap] Fail to Lock bitmap data.");
    }
    return eDrawn == Ok;
}

bool AlphaBlender::ApplyMask(Bitmap* pMask)
{
    // Stretching the mask to the result's size first lets the loop below pair the pixels one to
    // one.
    const BitmapPtr spStretched = MakeArgbBitmap(GetBitmapSize(*m_spResult));
    if (FillBitmap(spStretched.get(), pMask) != Ok)
        return false;
    const BitmapLock result = LockArgb(m_spResult, kLockReadWrite);
    const BitmapLock mask = LockArgb(spStretched, ImageLockModeRead);
    if (!result.IsLocked() || !mask.IsLocked())
        return false;
    for (UINT y = 0; y < result.Height; ++y) {
        BYTE* pResultRow = result.Row(y);
        const BYTE* pMaskRow = mask.Row(y);
        // Alpha is the fourth byte of a pixel, so a row of two pixels is changed at 3 and 7. The
        // mask's value replaces the source's alpha and is not multiplied with it.
        for (UINT i = 3; i < result.Width * 4; i += 4)
            pResultRow[i] = pMaskRow[i];
    }
    return true;
}

PyObject* RokuCoverArtGenerator::Generate(int targetWidth, int targetHeight)
{
    const Size canvas = {targetWidth, targetHeight};
    const bool bMade = m_spSource && WithoutInterpreterLock([&] {
                           m_spResult = MakeArgbBitmap(canvas);
                           // The check stands before PlaceCoverArt, which needs sides of at least
                           // 1.
                           return targetWidth > 0 && targetHeight > 0 &&
                                  DrawBitmap(m_spResult.get(), m_spSource.get(),
                                             PlaceCoverArt(GetBitmapSize(*m_spSource), canvas)) == Ok;
                       });
    return MakeResultTuple(canvas, bMade);
}
