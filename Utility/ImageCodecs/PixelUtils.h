// Converting, resampling and turning pixels: on bare blocks with an HRESULT for an answer, and on pixel buffers with
// a new buffer, which is empty after any failure. Resampling and turning leave byte 3 of QZIMG_PIXF_32BPP_RGB pixels
// as the destination had it.
#pragma once

#include "Utility/ImageCodecs/ImageBuffer.h"
#include "platform/primitives/Ipp.h"

namespace QZImageUtils {

HRESULT IppStatusToHResult(Ipp::Status nStatus);

/// Byte 3 of every destination pixel becomes 255.
HRESULT RGBColorSpace24To32(UINT nWidth, UINT nHeight, const BYTE* pSrc, UINT nSrcSize, UINT nSrcStride, BYTE* pDst,
                            UINT nDstSize, UINT nDstStride);
HRESULT RGBColorSpace32To24(UINT nWidth, UINT nHeight, const BYTE* pSrc, UINT nSrcSize, UINT nSrcStride, BYTE* pDst,
                            UINT nDstSize, UINT nDstStride);

/// Super-samples when both sides shrink, and otherwise uses the best filter that the source is large enough for.
HRESULT ResizePixels(QZIMG_PIXF eFormat, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight, UINT nSrcStride, BYTE* pDst,
                     UINT nDstWidth, UINT nDstHeight, UINT nDstStride);

/// Makes pixels upright that are stored in an EXIF orientation (0 and 1: as they are; 5 to 8 swap the sides).
HRESULT RotatePixels(QZIMG_PIXF eFormat, UINT nOrientation, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight,
                     UINT nSrcStride, BYTE* pDst, UINT nDstWidth, UINT nDstHeight, UINT nDstStride);

using ImageBufferPtr = std::shared_ptr<QZImageLib::IQZImageBuffer>;

// Both raise a side below 1 to 1.
ImageBufferPtr ResizeImage(const ImageBufferPtr& spSource, UINT nWidth, UINT nHeight);
ImageBufferPtr ScaleImage(const ImageBufferPtr& spSource, double fPercent);

ImageBufferPtr RotateImageByOrientation(const ImageBufferPtr& spSource, int nOrientation);

/// The source itself when it is 24-bit already.
ImageBufferPtr ConvertToRGB24(const ImageBufferPtr& spSource);

/// Holds a block of the primitives' work memory.
struct freeippmem_t
{
    explicit freeippmem_t(void* pAllocated) : pBlock(static_cast<BYTE*>(pAllocated)) {}
    freeippmem_t(const freeippmem_t&) = delete;
    ~freeippmem_t() { Ipp::FreeAligned(pBlock); }

    BYTE* const pBlock;
};

/// Takes the block over; empty, with the block freed, when no holder can be had.
std::shared_ptr<freeippmem_t> MakeIppBuffer(void* pBlock);

/// One side of a call to the primitives: whole pixels, in the types that they take.
template <class Byte>
struct IppImage
{
    IppImage(Byte* pFirst, UINT nWidth, UINT nHeight, UINT nRowBytes)
        : pBits(pFirst), size{static_cast<int>(nWidth), static_cast<int>(nHeight)}, nStride(static_cast<int>(nRowBytes))
    {}

    Ipp::Rect Whole() const { return {0, 0, size.width, size.height}; }

    Byte* pBits;
    Ipp::Size size;
    int nStride;
};

/// Turns the source clockwise, so that its centre lands on the destination's.
HRESULT TurnPixels(Ipp::RotateFunction* pfnRotate, int nQuarterTurns, const IppImage<const BYTE>& source,
                   const IppImage<BYTE>& destination);

/// Stretches the source over the destination, with work memory of the size that the primitives ask for.
Ipp::Status StretchPixels(Ipp::ResizeFunction* pfnResize, int nChannels, int nInterpolation,
                          const IppImage<const BYTE>& source, const IppImage<BYTE>& destination);

} // namespace QZImageUtils
