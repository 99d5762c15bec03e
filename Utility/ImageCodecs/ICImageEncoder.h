// The encoder that writes JPEG through the image codec server, which also does the scaling and the turning.
#pragma once

#include "Utility/ImageCodecs/ICLib.h"
#include "Utility/ImageCodecs/ImageEncoder.h"

namespace QZImageLib {

class QZICImageEncoder final : public QZImageEncoderBase
{
public:
    using BufferPtr = std::shared_ptr<IQZImageBuffer>;

    QZICImageEncoder(std::shared_ptr<QZICLib> spLib, BufferPtr spSource, HRESULT* phr);

    HRESULT Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                   double nScalingFactor) override;
    HRESULT EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                         double nScalingFactor) override;

private:
    // Both hand the buffer itself on when there is nothing to do.
    static HRESULT StretchImageBuffer(IImageCodec* pCodec, const BufferPtr& spImgBuffer, double nScalingFactor,
                                      BufferPtr* spOut);
    static HRESULT RotateImageBuffer(IImageCodec* pCodec, const BufferPtr& spImgBuffer, DWORD eRotatation,
                                     BufferPtr* spOut);

    template <class EncodeStep>
    HRESULT WithUprightImage(QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation, double nScalingFactor,
                             EncodeStep encode);

    std::shared_ptr<QZICLib> m_spQZICLib;
    BufferPtr m_spSource;
};

} // namespace QZImageLib
