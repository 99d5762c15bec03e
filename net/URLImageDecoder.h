// The decoder of pictures at web addresses. It downloads the picture while it is constructed, and then serves it
// through GDI+, with straight alpha and without metadata.
#pragma once

#include "ZuRedar/Decoders/BitmapDecoderBase.h"
#include "net/NetKernelBase.h"
#include "platform/win32/Stream.h"

class QZURLImageDecoder final : public BitmapDecoderBase
{
public:
    QZURLImageDecoder(LibPtr spLib, const wchar_t* wszUrl, BOOL bDisableProxy, HRESULT* phr, BOOL bCloseHeader);
    QZURLImageDecoder(LibPtr spLib, const wchar_t* wszUrl, HRESULT* phr)
        : QZURLImageDecoder(std::move(spLib), wszUrl, FALSE, phr, FALSE)
    {}

    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override
    {
        return ReadBitmap(m_spPicture, eFormat, pDstBuffer, dstBufferSize);
    }
    HRESULT DecodeScaled(QZIMG_PIXF, UINT, UINT, BYTE*, UINT) override { return E_NOTIMPL; }

    /// The client of the next download, made on demand.
    virtual std::shared_ptr<NetKernelBase> GetNetKernel();

private:
    HRESULT Load(const wchar_t* wszUrl, BOOL bDisableProxy, BOOL bCloseHeader);
    HRESULT GetImageFromURL(const wchar_t* wszUrl, BOOL bDisableProxy, IStream** ppStream, BOOL bCloseHeader);

    std::shared_ptr<NetKernelBase> m_spNetKernel;
};
