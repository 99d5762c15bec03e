// The decoder that reads through the Imaging Component. It delivers straight alpha, and no metadata.
#pragma once

#include "Utility/ImageCodecs/WICLib.h"
#include "ZuRedar/Decoders/ImageDecoder.h"
#include "platform/win32/ComPtr.h"

class QZWICImageDecoder final : public IQZImageDecoder
{
public:
    using LibPtr = std::shared_ptr<QZImageLib::QZWICLib>;

    QZWICImageDecoder(LibPtr spLib, const BYTE* pData, UINT nSize, HRESULT* phr);
    QZWICImageDecoder(LibPtr spLib, const wchar_t* wszPath, HRESULT* phr);

    HRESULT GetDecoderType(int* pType) override { return StoreResult(pType, QZIMG_DECODER_WIC); }
    HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) override;
    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override;
    HRESULT DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                         UINT dstBufferSize) override;
    /// The picture shrunk into a square of side `nTargetDim`.
    HRESULT DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut) override;

private:
    /// Borrowed; null when there is none.
    IWICImagingFactory* GetImagingFactory();

    HRESULT OpenBytes(const BYTE* pData, UINT nSize);
    HRESULT OpenFile(const wchar_t* wszPath);
    HRESULT GetFrame(ComPtr<IWICBitmapFrameDecode>& spFrame);
    HRESULT CopyConverted(IWICBitmapSource* pSource, QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize);

    LibPtr m_spLib; ///< first, so that the apartment outlasts the objects
    ComPtr<IWICImagingFactory> m_spFactory;
    ComPtr<IWICBitmapDecoder> m_spDecoder;
};
