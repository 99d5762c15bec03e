/*
 * Turns, mirrors and shrinks pixels by picking the 24-bit or the 32-bit primitive for a format.
 * The functions on bare pointers check the arguments and do the work, and those on whole pictures
 * unpack two locked pictures and call them. ResizeImageBufferToFit goes further and makes the
 * result picture itself. The format is taken from the source alone, so a destination must have the
 * same one.
 */
#include "ZuRedar/Bitmap/Transforms.h"

#include "Utility/ImageCodecs/PixelUtils.h"
#include "Utility/Log.h"
#include "ZuRedar/Bitmap/Layouts.h"
#include "ZuRedar/Factory/FactoryCalls.h"

// Values 4 to 7 repeat the turns of 0 to 3 and add a mirroring, which the remainder drops: 6 gives
// 2 quarter turns. Mirrors tells the caller of the other half.
int ConvertGDIRotateToQZImageRotate(int nRotateFlip)
{
    if (nRotateFlip >= 0 && nRotateFlip <= 7)
        return nRotateFlip % 4;
    TraceW(L"ConvertGDIRotateToQZImageRotate get a nonsupported orientation: %d.", nRotateFlip);
    return 0;
}

HRESULT RotateImage(QZIMG_PIXF eFormat, int nRotation, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight,
                    UINT nSrcStride, BYTE* pDst, UINT nDstWidth, UINT nDstHeight, UINT nDstStride)
{
    const int nChannels = BytesPerPixelForFormat(eFormat);
    // Zero channels stand for a format that the primitives here do not handle. For 1 or 3 quarter
    // turns the caller passes a destination with the sides swapped, as TurnedSize gives them.
    if (nChannels == 0 || nRotation < 0 || nRotation > 3)
        return E_INVALIDARG;
    return QZImageUtils::TurnPixels(nChannels == 3 ? Ipp::Rotate24 : Ipp::Rotate32, nRotation,
                                    {pSrc, nSrcWidth, nSrcHeight, nSrcStride},
                                    {pDst, nDstWidth, nDstHeight, nDstStride});
}

// One width and height serve both blocks, since mirroring keeps the size; only the strides may
// differ.
HRESULT FlipImage(QZIMG_PIXF eFormat, const BYTE* pSrc, UINT nSrcStride, BYTE* pDst, UINT nWidth, UINT nHeight,
                  UINT nDstStride, int nAxis)
{
    const int nChannels = BytesPerPixelForFormat(eFormat);
    if (nChannels == 0)
        return E_INVALIDARG;
    Ipp::MirrorFunction* pfnMirror = nChannels == 3 ? Ipp::Mirror24 : Ipp::Mirror32;
    return QZImageUtils::IppStatusToHResult(
        pfnMirror(pSrc, nSrcStride, pDst, nDstStride, ToSize(nWidth, nHeight), nAxis));
}

bool ResizeRGBBuffers(QZIMG_PIXF eFormat, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight, UINT nSrcStride,
                      BYTE* pDst, UINT nDstWidth, UINT nDstHeight, UINT nDstStride, int nInterpolation)
{
    // The values are unsigned, so a minimum of 0 means that at least one of the six is missing.
    if (std::min({nSrcWidth, nSrcHeight, nSrcStride, nDstWidth, nDstHeight, nDstStride}) == 0) {
        TraceW(L"[Error][ResizeRGBBuffers] Failed to resize image buffer from %dx%d(stride: %d) to %dx%d(stride: %d).",
               nSrcWidth, nSrcHeight, nSrcStride, nDstWidth, nDstHeight, nDstStride);
        return false;
    }
    const int nChannels = BytesPerPixelForFormat(eFormat);
    // Each side is checked for itself: 200x100 into 100x120 is refused, although the width
    // shrinks.
    if (nChannels == 0 || nDstWidth > nSrcWidth || nDstHeight > nSrcHeight)
        return false;

    const Ipp::Status nStatus = QZImageUtils::StretchPixels(
        nChannels == 3 ? Ipp::ResizeSquarePixel24 : Ipp::ResizeSquarePixel32, nChannels, nInterpolation,
        {pSrc, nSrcWidth, nSrcHeight, nSrcStride}, {pDst, nDstWidth, nDstHeight, nDstStride});
    LogW(5, L"[PyBitmap] ResizeRGBBuffers resize image finish. result: %d", nStatus);
    return nStatus >= 0; // a positive status is only a warning
}

HRESULT TurnImage(const ImageBits& source, const ImageBits& destination, int nRotateFlip)
{
    return RotateImage(source.eFormat, ConvertGDIRotateToQZImageRotate(nRotateFlip), source.pBits, source.nWidth,
                       source.nHeight, source.nStride, destination.pBits, destination.nWidth, destination.nHeight,
                       destination.nStride);
}

// The size comes from the source, so the destination must have at least as many rows and columns.
HRESULT MirrorImage(const ImageBits& source, const ImageBits& destination)
{
    return FlipImage(source.eFormat, source.pBits, source.nStride, destination.pBits, source.nWidth, source.nHeight,
                     destination.nStride, Ipp::kFlipColumns);
}

// Supersampling works for reductions only, which the size check in ResizeRGBBuffers guarantees.
bool ShrinkImage(const ImageBits& source, const ImageBits& destination)
{
    return ResizeRGBBuffers(source.eFormat, source.pBits, source.nWidth, source.nHeight, source.nStride,
                            destination.pBits, destination.nWidth, destination.nHeight, destination.nStride,
                            Ipp::kSuperSampling);
}

HRESULT ResizeImageBufferToFit(const std::shared_ptr<IQZImageBuffer>& spSource, UINT nMaxSize,
                               std::shared_ptr<IQZImageBuffer>* pspResult)
{
    if (!spSource || !pspResult)
        return E_INVALIDARG;
    // A picture that fits is answered before anything is locked, so that one locked elsewhere fits as well.
    QZIMG_PIXF eFormat = QZIMG_PIXF_24BPP_RGB;
    DWORD nWidth = 0;
    DWORD nHeight = 0;
    DWORD nStride = 0;
    PROPAGATE_FAILURE(spSource->GetPixelFormat(&eFormat));
    PROPAGATE_FAILURE(spSource->GetSize(&nWidth, &nHeight));
    PROPAGATE_FAILURE(spSource->GetStride(&nStride));
    // S_FALSE passes a FAILED test as a success, so a caller tells this case by the result
    // pointer, which is left untouched. ShrinkForEach relies on that.
    if (nWidth <= nMaxSize && nHeight <= nMaxSize)
        return S_FALSE;

    const Size size = FitWidthFirst(ToSize(nWidth, nHeight), ToSize(nMaxSize, nMaxSize));
    const auto spResult = FactoryCreateImageBuffer(eFormat, size.width, size.height, 0, nullptr);
    if (!spResult)
        return E_OUTOFMEMORY;
    const LockedImage source(spSource);
    PROPAGATE_FAILURE(source.hr);
    const LockedImage result(spResult);
    PROPAGATE_FAILURE(result.hr);
    // The result is handed over only after the shrinking succeeded, so a failure never leaves the
    // caller a half-written picture.
    return ShrinkImage(source, result) ? StoreResult(pspResult, spResult) : E_FAIL;
}

void SetAlphaOpaque(BYTE* pBits, UINT nPixels)
{
    // The pixels are treated as a single row, and the alpha is the fourth byte of each, hence the
    // offset of 3. For 100 pixels the row step is 400 bytes.
    if (nPixels != 0)
        Ipp::SetChannel32(255, pBits + 3, static_cast<int>(nPixels * 4), ToSize(nPixels, 1));
}
