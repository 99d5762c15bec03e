// Turning, mirroring and shrinking blocks of pixels. All four bytes of a 32-bit pixel are treated alike.
#pragma once

#include "Utility/ImageCodecs/Geometry.h"
#include "Utility/ImageCodecs/ImageBuffer.h"
#include "platform/primitives/Ipp.h"

/// The clockwise quarter turns of a GDI+ rotate-flip value; 0, with a trace line, for anything else.
int ConvertGDIRotateToQZImageRotate(int nRotateFlip);

/// Whether a GDI+ rotate-flip value turns the picture, and whether it then mirrors it from left to right.
constexpr bool Turns(int nRotateFlip)
{
    return nRotateFlip % 4 != 0;
}

constexpr bool Mirrors(int nRotateFlip)
{
    return nRotateFlip >= 4;
}

constexpr Size TurnedSize(Size size, int nRotateFlip)
{
    return nRotateFlip % 2 != 0 ? Size{size.height, size.width} : size;
}

/// Turns clockwise by 0 to 3 quarter turns.
HRESULT RotateImage(QZIMG_PIXF eFormat, int nRotation, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight,
                    UINT nSrcStride, BYTE* pDst, UINT nDstWidth, UINT nDstHeight, UINT nDstStride);

/// `nAxis` is one of the primitives' flip codes.
HRESULT FlipImage(QZIMG_PIXF eFormat, const BYTE* pSrc, UINT nSrcStride, BYTE* pDst, UINT nWidth, UINT nHeight,
                  UINT nDstStride, int nAxis);

/// Shrinks only: false for a destination that is larger on either side.
bool ResizeRGBBuffers(QZIMG_PIXF eFormat, const BYTE* pSrc, UINT nSrcWidth, UINT nSrcHeight, UINT nSrcStride,
                      BYTE* pDst, UINT nDstWidth, UINT nDstHeight, UINT nDstStride, int nInterpolation);

// The same three between whole pictures.
HRESULT TurnImage(const ImageBits& source, const ImageBits& destination, int nRotateFlip);
HRESULT MirrorImage(const ImageBits& source, const ImageBits& destination);
bool ShrinkImage(const ImageBits& source, const ImageBits& destination);

/// A copy that fits a square of side `nMaxSize`; S_FALSE, and no copy, when the source fits already.
HRESULT ResizeImageBufferToFit(const std::shared_ptr<IQZImageBuffer>& spSource, UINT nMaxSize,
                               std::shared_ptr<IQZImageBuffer>* pspResult);

void SetAlphaOpaque(BYTE* pBits, UINT nPixels);
