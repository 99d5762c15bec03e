// The decoder that serves pixels which the caller already has.
#pragma once

#include "ZuRedar/Decoders/ImageDecoder.h"

class QZFakeImageDecoder final : public IQZImageDecoder
{
public:
    static constexpr HRESULT kDestinationTooSmall = MakeHResult(0x80290105);

    /// Copies `nHeight` rows of GetStride bytes.
    QZFakeImageDecoder(QZIMG_PIXF eFormat, const void* pPixels, UINT nWidth, UINT nHeight, HRESULT* phr);

    HRESULT GetDecoderType(int* pType) override { return StoreResult(pType, QZIMG_DECODER_FAKE); }
    HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) override;
    /// E_NOTIMPL for any format but the caller's own.
    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override;
    HRESULT DecodeScaled(QZIMG_PIXF, UINT, UINT, BYTE*, UINT) override { return E_NOTIMPL; }

private:
    HRESULT CopyPixels(const void* pPixels);

    platform::PixelBlock m_pixels;
    QZIMG_PIXF m_eFormat;
    UINT m_nWidth;
    UINT m_nHeight;
};
