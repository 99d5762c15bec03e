// The decoder that turns a stereo photo into an ordinary picture of its left eye.
#pragma once

#include "Utility/ImageCodecs/QZ3DPhotoLib.h"
#include "ZuRedar/Decoders/ImageDecoder.h"
#include "ZuRedar/Decoders/StereoEyes.h"
#include "platform/win32/ComPtr.h"

class QZ3DPhotoImageDecoder final : public IQZImageDecoder
{
public:
    using LibPtr = std::shared_ptr<QZImageLib::QZ3DPhotoLib>;

    /// With QZIMG_STEREO_DETECT only a file that tells its layout opens. An MPO file is one whatever is asked.
    QZ3DPhotoImageDecoder(LibPtr spLib, const wchar_t* wszPath, QZIMG_STEREO eStereoType, BOOL bLeftFirst,
                          HRESULT* phr);
    ~QZ3DPhotoImageDecoder() override { Uninitialize(); }

    HRESULT GetDecoderType(int* pType) override { return StoreResult(pType, QZIMG_DECODER_3DPHOTO); }
    HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) override;
    /// The size of the frame that holds both eyes.
    HRESULT GetResolution(UINT* pnWidth, UINT* pnHeight) override;
    int Get3DType() override { return m_eStereoType == QZIMG_STEREO_DETECT ? QZIMG_STEREO_NONE : m_eStereoType; }

    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override;
    /// The size is only a hint to the library. An eye that comes in another size gives E_OUTOFMEMORY when it does not
    /// fit the destination, and E_NOTIMPL when it does.
    HRESULT DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                         UINT dstBufferSize) override;
    HRESULT DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut) override;

private:
    HRESULT Open(const wchar_t* wszPath);
    BOOL CheckMPOType();
    BOOL DetectStereoLayout();
    void Uninitialize();

    HRESULT CheckOpen() const;
    StereoEyes Eyes() const { return {*m_sp3DPhoto.p, m_eStereoType, m_bLeftFirst}; }
    Size GetFrameSize(Size eye) const;
    HRESULT DecodeLeftEye(QZ3DPHOTO_IMAGE& oOutputImage) const;
    HRESULT DecodeAndConvert(QZ3DPHOTO_IMAGE& oOutputImage, QZIMG_PIXF eFormat, BYTE* pbyBuffer, UINT nSize);

    LibPtr m_spQZ3DPhotoLib;
    ComPtr<IQZ3DPhoto> m_sp3DPhoto;
    QZIMG_STEREO m_eStereoType;
    BOOL m_bLeftFirst;
};
