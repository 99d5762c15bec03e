// The enumerations that decoders, encoders and their callers share, and the row rule of the pixel formats.
#pragma once

#include "platform/win32/Types.h"

#include <algorithm>

enum QZIMG_PIXF : DWORD
{
    QZIMG_PIXF_24BPP_RGB = 0,  ///< B, G, R; rows padded to a multiple of 4 bytes
    QZIMG_PIXF_32BPP_ARGB = 1, ///< B, G, R, A
    QZIMG_PIXF_32BPP_RGB = 2,  ///< B, G, R and a byte that carries nothing
};

enum QZIMG_DECODER : int
{
    QZIMG_DECODER_WIC = 1,
    QZIMG_DECODER_3DPHOTO = 2,
    QZIMG_DECODER_GDIPLUS = 3,
    QZIMG_DECODER_URL = 4, ///< a request only; the decoder reports QZIMG_DECODER_GDIPLUS
    QZIMG_DECODER_FAKE = 5,
    QZIMG_DECODER_IMAGECODEC = 6,
    QZIMG_DECODER_IMAGECODEC_SHRINK = 7, ///< a request only; the decoder reports QZIMG_DECODER_IMAGECODEC
    QZIMG_DECODER_IJL = 8,
};

enum QZIMG_ENGINE : DWORD
{
    QZIMG_ENGINE_GDIPLUS = 4,
    QZIMG_ENGINE_IJL = 5,
    QZIMG_ENGINE_IMAGECODEC = 6,
};

enum QZIMG_ENCTYPE : DWORD
{
    QZIMG_ENCTYPE_JPEG = 1,
    QZIMG_ENCTYPE_PNG = 2,
    QZIMG_ENCTYPE_BMP = 3,
};

enum QZIMG_STEREO : int
{
    QZIMG_STEREO_NONE = 0,
    QZIMG_STEREO_MPO = 1,
    QZIMG_STEREO_SIDE_BY_SIDE = 2,
    QZIMG_STEREO_TOP_DOWN = 3,
    QZIMG_STEREO_DETECT = 4, ///< asked for when opening; reported as QZIMG_STEREO_NONE
};

/// 0 for a code that is no pixel format.
constexpr int BytesPerPixelForFormat(QZIMG_PIXF eFormat)
{
    return eFormat == QZIMG_PIXF_24BPP_RGB ? 3 : eFormat <= QZIMG_PIXF_32BPP_RGB ? 4 : 0;
}

/// The bytes of one row; 0 for a code that is no pixel format. A length beyond 32 bits does not wrap: it comes out as
/// the largest there is, which no block can hold.
constexpr DWORD GetImageStride(QZIMG_PIXF eFormat, DWORD nWidth)
{
    const UINT64 nBytes = UINT64{nWidth} * BytesPerPixelForFormat(eFormat);
    return static_cast<DWORD>(std::min<UINT64>(nBytes + 3, 0xFFFFFFFF)) & ~3U;
}

/// The bytes of a whole picture, in 64 bits so that they never wrap.
constexpr UINT64 GetImageBytes(QZIMG_PIXF eFormat, DWORD nWidth, DWORD nHeight)
{
    return UINT64{GetImageStride(eFormat, nWidth)} * nHeight;
}
