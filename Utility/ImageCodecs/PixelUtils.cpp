#include "Utility/ImageCodecs/PixelUtils.h"

#include "Utility/ImageCodecs/Geometry.h"

namespace QZImageUtils {
namespace {

struct FormatPrimitives
{
    Ipp::ResizeFunction* pfnResize;
    Ipp::RotateFunction* pfnRotate;
    Ipp::MirrorInPlaceFunction* pfnMirror;
};

/// By pixel format.
constexpr FormatPrimitives kPrimitives[] = {
    {Ipp::ResizeSquarePixel24, Ipp::Rotate24, Ipp::MirrorInPlace24},
    {Ipp::ResizeSquarePixel32, Ipp::Rotate32, Ipp::MirrorInPlace32},
    {Ipp::ResizeSquarePixel32KeepAlpha, Ipp::Rotate32KeepAlpha, Ipp::MirrorInPlace32KeepAlpha},
};

struct Uprighting
{
    int nQuarterTurns;
    std::optional<int> nFlip; ///< after the turn
};

/// By EXIF orientation.
constexpr Uprighting kUprightings[] = {
    {0}, {0}, {0, Ipp::kFlipColumns}, {2}, {0, Ipp::kFlipRows}, {3, Ipp::kFlipRows}, {1}, {1, Ipp::kFlipRows}, {3},
};

bool HoldsRows(UINT nSize, UINT nStride, UINT nWidth, UINT nHeight, UINT nBytesPerPixel)
{
    return platform::RowsFit(nStride, nHeight, nSize) && platform::RowsFit(nWidth, nBytesPerPixel, nStride);
}

int ChooseInterpolation(Size source, Size destination)
{
    if (destination.width < source.width && destination.height < source.height)
        return Ipp::kSuperSampling;
    const int nShorterSide = std::min(source.width, source.height);
    return nShorterSide >= 6 ? Ipp::kLanczos : nShorterSide >= 4 ? Ipp::kCubic : Ipp::kLinear;
}

/// A new buffer that `fill` wrote; empty when it cannot be made or `fill` fails.
template <class Fill>
ImageBufferPtr MakeFilled(QZIMG_PIXF eFormat, UINT nWidth, UINT nHeight, Fill fill)
{
    ImageBufferPtr spResult;
    MakeImageBuffer<QZImageLib::QZImageBuffer>(spResult, eFormat, nWidth, nHeight);
    const LockedImage result(spResult);
    return SUCCEEDED(result.hr) && SUCCEEDED(fill(result)) ? spResult : nullptr;
}

} // namespace

HRESULT IppStatusToHResult(Ipp::Status nStatus)
{
    return nStatus == Ipp::kNoError ? S_OK : E_FAIL;
}

std::shared_ptr<freeippmem_t> MakeIppBuffer(void* pBlock)
{
    auto spHolder = MakeShared<freeippmem_t>(pBlock);
    if (!spHolder)
        Ipp::FreeAligned(pBlock);
    return spHolder;
}

HRESULT TurnPixels(Ipp::RotateFunction* pfnRotate, int nQuarterTurns, const IppImage<const BYTE>& source,
                   const IppImage<BYTE>& destination)
{
    const double fAngle = -90.0 * nQuarterTurns; // the primitives count counter-clockwise
    const double xCenter = source.size.width * 0.5;
    const double yCenter = source.size.height * 0.5;
    double xShift = 0.0;
    double yShift = 0.0;
    Ipp::GetRotateShift(xCenter, yCenter, fAngle, &xShift, &yShift);
    xShift += destination.size.width * 0.5 - xCenter;
    yShift += destination.size.height * 0.5 - yCenter;
    return IppStatusToHResult(pfnRotate(source.pBits, source.size, source.nStride, source.Whole(), destination.pBits,
                                        destination.nStride, destination.Whole(), fAngle, xShift, yShift, Ipp::kCubic));
}

Ipp::Status StretchPixels(Ipp::ResizeFunction* pfnResize, int nChannels, int nInterpolation,
                          const IppImage<const BYTE>& source, const IppImage<BYTE>& destination)
{
    int nWorkSize = 0;
    const Ipp::Status nStatus =
        Ipp::GetResizeBufferSize(source.Whole(), destination.Whole(), nChannels, nInterpolation, &nWorkSize);
    if (nStatus != Ipp::kNoError)
        return nStatus;
    const auto spWork = MakeIppBuffer(Ipp::MallocAligned32(nWorkSize));
    if (!spWork || !spWork->pBlock)
        return Ipp::kOutOfMemory;

    const double xFactor = static_cast<double>(destination.size.width) / source.size.width;
    const double yFactor = static_cast<double>(destination.size.height) / source.size.height;
    return pfnResize(source.pBits, source.size, source.nStride, source.Whole(), destination.pBits, destination.nStride,
                     destination.Whole(), xFactor, yFactor, 0.0, 0.0, nInterpolation, spWork->pBlock);
}

HRESULT RGBColorSpace24To32(UINT nWidth, UINT nHeight, const BYTE* pSrc, UINT nSrcSize, UINT nSrcStride, BYTE* pDst,
                            UINT nDstSize, UINT nDstStride)
{
    if (!pSrc || !pDst)
        return E_POINTER;
    if (!HoldsRows(nSrcSize, nSrcStride, nWidth, nHeight, 3) || !HoldsRows(nDstSize, nDstStride, nWidth, nHeight, 4))
        return E_INVALIDARG;
    const Size size = ToSize(nWidth, nHeight);
    PROPAGATE_FAILURE(IppStatusToHResult(Ipp::Copy24To32KeepAlpha(pSrc, nSrcStride, pDst, nDstStride, size)));
    return IppStatusToHResult(Ipp::SetChannel32(255, pDst + 3, nDstStride, size));
}

HRESULT RGBColorSpace32To24(UINT nWidth, UINT nHeight, const BYTE* pSrc, UINT nSrcSize, UINT nSrcStride, BYTE* pDst,
                            UINT nDstSize, UINT nDstStride)
{
    if (!pSrc || !pDst)
        return E_POINTER;
    if (!HoldsRows(nSrcSize, nSrcStride, nWidth, nHeight, 4) || !HoldsRows(nDstSize, nDstStride, nWidth, nHeight, 3))
        return E_INVALIDARG;
    return IppStatusToHResult(Ipp::Copy32To24(pSrc, nSrcStride, pDst, nDstStride, ToSize(nWidth, nHeight)));
}

HRESULT ResizePixels(QZIMG_PIXF eFormat, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight, UINT nSrcStride, BYTE* pDst,
                     UINT nDstWidth, UINT nDstHeight, UINT nDstStride)
{
    if (eFormat >= std::size(kPrimitives))
        return E_INVALIDARG;
    const IppImage source(pSrc, nSrcWidth, nSrcHeight, nSrcStride);
    const IppImage destination(pDst, nDstWidth, nDstHeight, nDstStride);
    const Ipp::Status nStatus = StretchPixels(kPrimitives[eFormat].pfnResize, BytesPerPixelForFormat(eFormat),
                                              ChooseInterpolation(source.size, destination.size), source, destination);
    return nStatus == Ipp::kOutOfMemory ? E_OUTOFMEMORY : IppStatusToHResult(nStatus);
}

HRESULT RotatePixels(QZIMG_PIXF eFormat, UINT nOrientation, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight,
                     UINT nSrcStride, BYTE* pDst, UINT nDstWidth, UINT nDstHeight, UINT nDstStride)
{
    if (eFormat >= std::size(kPrimitives) || nOrientation >= std::size(kUprightings))
        return E_INVALIDARG;
    const Uprighting& uprighting = kUprightings[nOrientation];
    const IppImage destination(pDst, nDstWidth, nDstHeight, nDstStride);
    PROPAGATE_FAILURE(TurnPixels(kPrimitives[eFormat].pfnRotate, uprighting.nQuarterTurns,
                                 {pSrc, nSrcWidth, nSrcHeight, nSrcStride}, destination));
    if (!uprighting.nFlip)
        return S_OK;
    return IppStatusToHResult(
        kPrimitives[eFormat].pfnMirror(pDst, destination.nStride, destination.size, *uprighting.nFlip));
}

ImageBufferPtr ResizeImage(const ImageBufferPtr& spSource, UINT nWidth, UINT nHeight)
{
    const LockedImage source(spSource);
    if (FAILED(source.hr))
        return nullptr;
    return MakeFilled(source.eFormat, std::max(nWidth, 1U), std::max(nHeight, 1U), [&](const ImageBits& result) {
        return ResizePixels(source.eFormat, source.pBits, source.nWidth, source.nHeight, source.nStride, result.pBits,
                            result.nWidth, result.nHeight, result.nStride);
    });
}

ImageBufferPtr ScaleImage(const ImageBufferPtr& spSource, double fPercent)
{
    DWORD nWidth = 0;
    DWORD nHeight = 0;
    if (!spSource || FAILED(spSource->GetSize(&nWidth, &nHeight)))
        return nullptr;
    return ResizeImage(spSource, std::max(ScaleSideByPercent(nWidth, fPercent), 1),
                       std::max(ScaleSideByPercent(nHeight, fPercent), 1));
}

ImageBufferPtr RotateImageByOrientation(const ImageBufferPtr& spSource, int nOrientation)
{
    const LockedImage source(spSource);
    if (FAILED(source.hr) || nOrientation < 0 || nOrientation >= std::ssize(kUprightings))
        return nullptr;
    const bool bSwapsSides = kUprightings[nOrientation].nQuarterTurns % 2 != 0;
    const UINT nWidth = bSwapsSides ? source.nHeight : source.nWidth;
    const UINT nHeight = bSwapsSides ? source.nWidth : source.nHeight;
    return MakeFilled(source.eFormat, nWidth, nHeight, [&](const ImageBits& result) {
        return RotatePixels(source.eFormat, nOrientation, source.pBits, source.nWidth, source.nHeight, source.nStride,
                            result.pBits, result.nWidth, result.nHeight, result.nStride);
    });
}

ImageBufferPtr ConvertToRGB24(const ImageBufferPtr& spSource)
{
    const LockedImage source(spSource);
    if (FAILED(source.hr) || BytesPerPixelForFormat(source.eFormat) == 0)
        return nullptr;
    if (source.eFormat == QZIMG_PIXF_24BPP_RGB)
        return spSource;
    return MakeFilled(QZIMG_PIXF_24BPP_RGB, source.nWidth, source.nHeight, [&](const ImageBits& result) {
        return RGBColorSpace32To24(source.nWidth, source.nHeight, source.pBits, source.nSize, source.nStride,
                                   result.pBits, result.nSize, result.nStride);
    });
}

} // namespace QZImageUtils
