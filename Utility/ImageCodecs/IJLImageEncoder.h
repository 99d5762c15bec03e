// The encoder that writes JPEG through the JPEG library.
#pragma once

#include "Utility/ImageCodecs/IJLLib.h"
#include "Utility/ImageCodecs/ImageEncoder.h"

namespace QZImageLib {

// Holds a picture and the JPEG library, and leads both public methods through WithPicture. No
// result is kept between calls, so each one starts from the source again.
class QZIJLImageEncoder final : public QZImageEncoderBase
{
public:
    QZIJLImageEncoder(std::shared_ptr<QZIJLLib> spIJLLib, std::shared_ptr<IQZImageBuffer> spSource, HRESULT* phr);

    HRESULT Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                   double nScalingFactor) override;
    HRESULT EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                         double nScalingFactor) override;

private:
    template <class WriteStep>
    HRESULT WithPicture(QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation, double nScalingFactor,
                        WriteStep write);
    HRESULT WriteIntoBuffer(IJLProperties& prop, IQZImageRawBuffer* pRawBuffer, HRESULT& hrWrite);

    // Each IJLProperties record takes a share as well, so the library stays until the record is
    // freed.
    std::shared_ptr<QZIJLLib> m_spIJLLib;
    std::shared_ptr<IQZImageBuffer> m_spSource;
};

} // namespace QZImageLib
