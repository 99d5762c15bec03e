/*
 * Brings a picture into 24-bit form and lets the JPEG library write it. Encode and EncodeToFile
 * differ in the lambda that they give to WithPicture, which opens a library record, scales, turns
 * and converts the picture, locks it, fills the record and then calls the lambda. The lambda has
 * to finish its writing before it returns, because the lock and the record end with WithPicture.
 */
#include "Utility/ImageCodecs/IJLImageEncoder.h"

#include "Utility/ImageCodecs/Geometry.h"
#include "Utility/ImageCodecs/PixelUtils.h"
#include "Utility/Log.h"

namespace QZImageLib {
namespace {

constexpr char kTraceSource[] = "QZIJLImageCodec";

constexpr ULONG kJpegQuality = 87;

} // namespace

QZIJLImageEncoder::QZIJLImageEncoder(std::shared_ptr<QZIJLLib> spIJLLib, std::shared_ptr<IQZImageBuffer> spSource,
                                     HRESULT* phr)
    : QZImageEncoderBase(QZIMG_ENGINE_IJL, kOnlyJpeg, kTraceSource),
      m_spIJLLib(std::move(spIJLLib)),
      m_spSource(std::move(spSource))
{
    ReportResult(phr, m_spIJLLib && m_spSource ? S_OK : E_POINTER);
}

/// Calls `write(prop, stride, height)` with a record that describes the scaled, upright, 24-bit picture.
template <class WriteStep>
HRESULT QZIJLImageEncoder::WithPicture(QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                                       double nScalingFactor, WriteStep write)
{
    if (!m_spIJLLib || !m_spSource)
        return E_UNEXPECTED;
    if (IsPixelFormatSupported(eEncType, eFormat) != S_OK)
        return E_INVALIDARG;
    // Opened before the pixel work, so a library that cannot be loaded fails early. Declared
    // before the lock, it is also freed after the unlocking.
    IJLProperties prop;
    RETURN_IF_FAILED_AS(prop.Init(m_spIJLLib), "hr");

    // A local pointer, so the steps below replace it and leave the encoder's source as it was.
    auto srcImageBuffer = m_spSource;
    if (nScalingFactor != kUnscaled)
        srcImageBuffer = QZImageUtils::ScaleImage(srcImageBuffer, nScalingFactor);
    if (eRotatation != 1)
        srcImageBuffer = QZImageUtils::RotateImageByOrientation(srcImageBuffer, static_cast<int>(eRotatation));
    // Starts out as the requested format, so that an empty buffer from a failed step skips the
    // conversion and ends in the E_FAIL below.
    QZIMG_PIXF eSrcFormat = eFormat;
    if (srcImageBuffer)
        RETURN_IF_FAILED(srcImageBuffer->GetPixelFormat(&eSrcFormat));
    // SetPixels counts 3 bytes a pixel, so a buffer in another format than the requested one is
    // converted first.
    if (eSrcFormat != eFormat)
        srcImageBuffer = QZImageUtils::ConvertToRGB24(srcImageBuffer);
    if (!srcImageBuffer)
        return E_FAIL;

    HRESULT hr = S_OK;
    const ScopedImageBufferLock lock(srcImageBuffer, nullptr, nullptr, &hr);
    RETURN_IF_FAILED(hr);
    DWORD nSrcWidth = 0;
    DWORD nSrcHeight = 0;
    DWORD nSrcStride = 0;
    RETURN_IF_FAILED(srcImageBuffer->GetSize(&nSrcWidth, &nSrcHeight));
    RETURN_IF_FAILED(srcImageBuffer->GetStride(&nSrcStride));

    const Size size = ToSize(nSrcWidth, nSrcHeight);
    prop.SetPixels(lock.Data(), size.width, size.height, nSrcStride);
    prop.jcprops.JPGWidth = size.width;
    prop.jcprops.JPGHeight = size.height;
    prop.jcprops.JPGChannels = 3;
    prop.jcprops.JPGColor = IJL_YCBCR;
    prop.jcprops.JPGSubsampling = IJL_411;
    prop.jcprops.jquality = static_cast<int>(JpegQualityFor(size, kJpegQuality));
    // The record holds only the address of the pixels, so the writing must happen while `lock` is
    // alive.
    return write(prop, nSrcStride, nSrcHeight);
}

/// Answers for the buffer; the library's own result goes to `hrWrite`.
HRESULT QZIJLImageEncoder::WriteIntoBuffer(IJLProperties& prop, IQZImageRawBuffer* pRawBuffer, HRESULT& hrWrite)
{
    void* lpDestBuffer = nullptr;
    DWORD nDestBufferSize = 0;
    RETURN_IF_FAILED(pRawBuffer->LockBuffer(&lpDestBuffer, &nDestBufferSize));
    prop.jcprops.JPGBytes = static_cast<BYTE*>(lpDestBuffer);
    // Goes in as the room in the buffer and comes back as the length of the JPEG, which Encode
    // uses to trim.
    prop.jcprops.JPGSizeBytes = nDestBufferSize;
    // The result is set aside so that the buffer is unlocked even when the writing fails, and
    // Encode can still resize it.
    hrWrite = m_spIJLLib->Write(&prop.jcprops, IJL_JBUFF_WRITEWHOLEIMAGE);
    RETURN_IF_FAILED(pRawBuffer->UnlockBuffer(lpDestBuffer));
    return S_OK;
}

HRESULT QZIJLImageEncoder::Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                  DWORD eRotatation, double nScalingFactor)
{
    const auto write = [&](IJLProperties& prop, DWORD nSrcStride, DWORD nSrcHeight) {
        // The size of the pixels holds the JPEG of all but the smallest pictures.
        HRESULT hr = S_OK;
        // A stride of 300 and 50 rows give 15000 bytes.
        RETURN_IF_FAILED_AS(pRawBuffer->Create(nSrcStride * nSrcHeight), "pRawBuffer->Create(nSrcStride * nSrcHeight)");
        PROPAGATE_FAILURE(WriteIntoBuffer(prop, pRawBuffer, hr));
        // There is one more attempt, in a larger buffer. WriteIntoBuffer locks again and so picks
        // up the new address and size; a second shortage is returned as the failure.
        if (hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA)) {
            RETURN_IF_FAILED(pRawBuffer->Resize(prop.jcprops.JPGSizeBytes * 2));
            PROPAGATE_FAILURE(WriteIntoBuffer(prop, pRawBuffer, hr));
        }
        RETURN_IF_FAILED(hr);
        RETURN_IF_FAILED(pRawBuffer->Resize(prop.jcprops.JPGSizeBytes));
        return S_OK;
    };
    // Tested here as well, so that a missing library or source is reported before a missing raw
    // buffer.
    if (!m_spIJLLib || !m_spSource)
        return E_UNEXPECTED;
    return pRawBuffer ? WithPicture(eFormat, eEncType, eRotatation, nScalingFactor, write) : E_POINTER;
}

HRESULT QZIJLImageEncoder::EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                        DWORD eRotatation, double nScalingFactor)
{
    return WithPicture(eFormat, eEncType, eRotatation, nScalingFactor, [&](IJLProperties& prop, DWORD, DWORD) {
        // The record keeps the caller's pointer and no copy, which is enough because Write runs at
        // once.
        prop.jcprops.JPGFile = wszDestFile;
        RETURN_IF_FAILED(m_spIJLLib->Write(&prop.jcprops, IJL_JFILE_WRITEWHOLEIMAGE));
        return S_OK;
    });
}

} // namespace QZImageLib
