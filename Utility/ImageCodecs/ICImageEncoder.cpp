/*
 * Scales, turns and encodes a picture with one server object per call. Encode and EncodeToFile
 * each give a lambda to WithUprightImage, which checks the formats, creates the server object,
 * runs StretchImageBuffer and then RotateImageBuffer, locks the result and calls the lambda.
 * ServerImage ties a locked buffer to the record that the server reads, so the addresses in the
 * record hold only while that object lives. The source buffer is kept by the encoder and is the
 * starting point of every call.
 */
#include "Utility/ImageCodecs/ICImageEncoder.h"

#include "Utility/ImageCodecs/Geometry.h"
#include "Utility/Log.h"
#include "platform/primitives/Reorient.h"
#include "platform/win32/ComPtr.h"

namespace QZImageLib {
namespace {

constexpr char kTraceSource[] = "QZICImageCodec";

CodecFormat EncodeTypeToCodecFormat(QZIMG_ENCTYPE eEncType)
{
    // Indexed by the enum value, so the order of the entries matters: 1 gives CODEC_FORMAT_JPEG,
    // and 4 is past the end and gives CODEC_FORMAT_UNKNOWN.
    constexpr CodecFormat kFormats[] = {CODEC_FORMAT_UNKNOWN, CODEC_FORMAT_JPEG, CODEC_FORMAT_PNG, CODEC_FORMAT_BMP};
    return eEncType < std::size(kFormats) ? kFormats[eEncType] : CODEC_FORMAT_UNKNOWN;
}

int PixelFormatBytesPerPixel(QZIMG_PIXF eFormat)
{
    // A format with a smaller answer still counts as 3 bytes, while 4 stays 4.
    return std::max(BytesPerPixelForFormat(eFormat), 3);
}

/// A buffer that is locked, and described in a record for the server.
class ServerImage
{
public:
    HRESULT Lock(const QZICImageEncoder::BufferPtr& spBuffer)
    {
        DWORD srcWidth = 0;
        DWORD srcHeight = 0;
        DWORD srcStride = 0;
        RETURN_IF_FAILED_AS(spBuffer->GetSize(&srcWidth, &srcHeight), "spImgBuffer->GetSize(&srcWidth, &srcHeight)");
        RETURN_IF_FAILED_AS(spBuffer->GetStride(&srcStride), "spImgBuffer->GetStride(&srcStride)");
        RETURN_IF_FAILED_AS(spBuffer->GetPixelFormat(&m_eFormat), "spImgBuffer->GetPixelFormat(&srcPixelFormat)");

        HRESULT hr = S_OK;
        DWORD nSize = 0;
        // The lock writes the address of the pixels straight into the record and is held until
        // this object goes, so the record must not be used after that.
        m_lock.emplace(spBuffer, &m_spRecord->pBuffer, &nSize, &hr);
        RETURN_IF_FAILED(hr);
        const Size size = ToSize(srcWidth, srcHeight);
        m_spRecord->llSize = nSize;
        // A 24-bit picture of 100 x 50 with a stride of 300 becomes {100, 50, 3, 300}.
        Info() = {size.width, size.height, PixelFormatBytesPerPixel(m_eFormat), static_cast<int>(srcStride)};
        return S_OK;
    }

    /// Makes a buffer in the pixel format of `model`, and locks it.
    HRESULT LockNew(const ServerImage& model, int nWidth, int nHeight, QZICImageEncoder::BufferPtr& spBuffer)
    {
        // The model must be locked already, because Lock is what reads its pixel format; until
        // then the field holds its 24-bit default.
        RETURN_IF_FAILED_AS(MakeImageBuffer<QZImageBuffer>(spBuffer, model.m_eFormat, nWidth, nHeight), "hr");
        return Lock(spBuffer);
    }

    // Describes the pixels by a table of row addresses instead of one block. Needs a successful
    // Lock first, and is meant for one call per object, since the rows are appended.
    void UseRowForm(DWORD eRotatation)
    {
        // The row number is a ptrdiff_t so that the offset is computed in pointer width. With a
        // stride of 304, row 2 starts at byte 608.
        for (std::ptrdiff_t y = 0; y < Info().nHeight; ++y)
            m_rows.push_back(m_lock->Data() + y * Info().nStride);
        // The table's address is taken after the loop, because push_back may move the table while
        // it grows.
        m_spRecord->pBuffer = m_spRecord->ppRows = m_rows.data();
        m_spRecord->bRows = true;
        Info().nOrientation = static_cast<int>(eRotatation);
    }

    ImageData* Record() { return m_spRecord.get(); }
    ImageBaseInfo& Info() { return m_spRecord->stImageBaseInfo; }

private:
    std::optional<ScopedImageBufferLock<IQZImageBuffer>> m_lock;
    QZIMG_PIXF m_eFormat = QZIMG_PIXF_24BPP_RGB;
    std::vector<BYTE*> m_rows;
    std::unique_ptr<ImageData> m_spRecord = std::make_unique<ImageData>();
};

/// The server encodes twice, so that the raw buffer is made once, at its final size.
HRESULT EncodeIntoBuffer(IImageCodec* pCodec, ServerImage& source, EncodeParam& param, IQZImageRawBuffer* pRawBuffer)
{
    const auto spOutput = std::make_unique<ImageData>();
    spOutput->stImageBaseInfo = source.Info();
    // No output address is set for the first pass; what counts is the size that it leaves in
    // `llSize`.
    PROPAGATE_FAILURE(CodecResultToHResult(pCodec->Encode(source.Record(), &param, spOutput.get())));
    if (spOutput->llSize == 0)
        return E_UNEXPECTED;
    // Must come before Create, which takes the size as a DWORD.
    if (!platform::BlockSize(spOutput->llSize))
        return E_OUTOFMEMORY;

    PROPAGATE_FAILURE(pRawBuffer->Create(static_cast<DWORD>(spOutput->llSize)));
    // Puts the address of the raw buffer into the output record, so the second pass writes there.
    PROPAGATE_FAILURE(pRawBuffer->LockBuffer(&spOutput->pBuffer, nullptr));
    // The result is kept and not returned at once, so that the raw buffer is unlocked even when
    // this pass fails.
    const CodecResult nCode = pCodec->Encode(source.Record(), &param, spOutput.get());
    pRawBuffer->UnlockBuffer(spOutput->pBuffer);
    return CodecResultToHResult(nCode);
}

} // namespace

QZICImageEncoder::QZICImageEncoder(std::shared_ptr<QZICLib> spLib, BufferPtr spSource, HRESULT* phr)
    : QZImageEncoderBase(QZIMG_ENGINE_IMAGECODEC, kOnlyJpeg, kTraceSource),
      m_spQZICLib(std::move(spLib)),
      m_spSource(std::move(spSource))
{
    // The object exists even when a pointer is missing, which is why the methods test both members
    // again.
    ReportResult(phr, m_spQZICLib && m_spSource ? S_OK : E_POINTER);
}

/// Calls `encode` with a server object, the scaled and upright picture, and the parameters.
template <class EncodeStep>
HRESULT QZICImageEncoder::WithUprightImage(QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType, DWORD eRotatation,
                                           double nScalingFactor, EncodeStep encode)
{
    if (!m_spQZICLib || !m_spSource)
        return E_UNEXPECTED;
    // Only S_OK counts as support; S_FALSE would be refused too.
    if (IsPixelFormatSupported(eEncType, eFormat) != S_OK)
        return E_INVALIDARG;
    ComPtr<IImageCodec> spImageCodec;
    RETURN_IF_FAILED(m_spQZICLib->Create(&spImageCodec.p));

    // The locks and the temporary buffers end with this lambda, before the server object is
    // released. Exceptions, such as a failed allocation, become a result here, so that the release
    // below is still reached.
    const HRESULT hr = CatchAsHResult([&] {
        BufferPtr spScaled;
        BufferPtr spUpright;
        // Scaling comes first and works on the sides as stored: 400 x 200 at 50 percent with
        // orientation 6 becomes 200 x 100, then 100 x 200.
        PROPAGATE_FAILURE(StretchImageBuffer(spImageCodec.p, m_spSource, nScalingFactor, &spScaled));
        PROPAGATE_FAILURE(RotateImageBuffer(spImageCodec.p, spScaled, eRotatation, &spUpright));
        ServerImage source;
        PROPAGATE_FAILURE(source.Lock(spUpright));
        EncodeParam param{.nImageFormat = EncodeTypeToCodecFormat(eEncType),
                          .nBytesPerPixel = source.Info().nBytesPerPixel};
        return encode(spImageCodec.p, source, param);
    });
    // Detach empties the ComPtr, so its destructor does not release the object a second time.
    m_spQZICLib->ReleaseInterface(spImageCodec.Detach());
    RETURN_IF_FAILED(hr);
    return S_OK;
}

HRESULT QZICImageEncoder::Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                 DWORD eRotatation, double nScalingFactor)
{
    // A missing library or source goes before a missing raw buffer: in that case WithUprightImage
    // answers E_UNEXPECTED.
    if (m_spQZICLib && m_spSource && !pRawBuffer)
        return E_POINTER;
    const auto encode = [&](IImageCodec* pCodec, ServerImage& source, EncodeParam& param) {
        // The pixels are turned already, so the record says 1, which is upright.
        source.Info().nOrientation = 1;
        return EncodeIntoBuffer(pCodec, source, param, pRawBuffer);
    };
    return WithUprightImage(eFormat, eEncType, eRotatation, nScalingFactor, encode);
}

HRESULT QZICImageEncoder::EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                       DWORD eRotatation, double nScalingFactor)
{
    const auto encode = [&](IImageCodec* pCodec, ServerImage& source, EncodeParam& param) {
        source.Info().nOrientation = static_cast<int>(eRotatation);
        return CodecResultToHResult(pCodec->EncodeToFile(source.Record(), &param, wszDestFile, 0, 0));
    };
    return WithUprightImage(eFormat, eEncType, eRotatation, nScalingFactor, encode);
}

HRESULT QZICImageEncoder::StretchImageBuffer(IImageCodec* pCodec, const BufferPtr& spImgBuffer, double nScalingFactor,
                                             BufferPtr* spOut)
{
    ServerImage srcImage;
    PROPAGATE_FAILURE(srcImage.Lock(spImgBuffer));
    // An exact comparison, so even 99.9 percent goes through the server. The source has been
    // locked by now, so a buffer that cannot be locked fails at any scale.
    if (nScalingFactor == kUnscaled)
        return StoreResult(spOut, spImgBuffer);

    // No side may shrink to nothing: 50 pixels at 1 percent are 0.5, truncated to 0 and raised to
    // 1.
    const auto scale = [&](int nSide) { return std::max(ScaleSideByPercent(nSide, nScalingFactor), 1); };
    BufferPtr spScaled;
    ServerImage outputImage;
    PROPAGATE_FAILURE(
        outputImage.LockNew(srcImage, scale(srcImage.Info().nWidth), scale(srcImage.Info().nHeight), spScaled));

    // The transform is another interface of the same server object.
    const auto spImageTransform = QueryAs<IImageTransform>(pCodec);
    if (!spImageTransform)
        return E_NOINTERFACE;
    StretchParam stretchParam;
    RETURN_IF_FAILED_AS(
        CodecResultToHResult(spImageTransform->Stretch(srcImage.Record(), outputImage.Record(), &stretchParam)),
        "spImageTransform->Stretch(&srcImage, &outputImage, &stretchParam)");
    return StoreResult(spOut, spScaled);
}

HRESULT QZICImageEncoder::RotateImageBuffer(IImageCodec* pCodec, const BufferPtr& spImgBuffer, DWORD eRotatation,
                                            BufferPtr* spOut)
{
    ServerImage srcImage;
    PROPAGATE_FAILURE(srcImage.Lock(spImgBuffer));
    // Both 0 and 1 mean that there is nothing to turn.
    if (eRotatation <= 1)
        return StoreResult(spOut, spImgBuffer);

    // The target needs its final sides beforehand. Orientations 5 to 8 swap them, so 640 x 480
    // becomes 480 x 640 for 6 but stays as it is for 3.
    const Size size =
        primitives::Orientation::FromExif(eRotatation).Apply({srcImage.Info().nWidth, srcImage.Info().nHeight});
    BufferPtr spTurned;
    ServerImage outputImage;
    PROPAGATE_FAILURE(outputImage.LockNew(srcImage, size.width, size.height, spTurned));
    // Source and target must both be locked by now, as the row tables are built from their
    // addresses and strides.
    srcImage.UseRowForm(eRotatation);
    outputImage.UseRowForm(eRotatation);

    const auto spImageTransform = QueryAs<IImageTransform>(pCodec);
    if (!spImageTransform)
        return E_NOINTERFACE;
    RETURN_IF_FAILED_AS(CodecResultToHResult(spImageTransform->Rotate(srcImage.Record(), outputImage.Record(),
                                                                      QZ_IMAGE_ORIENTATION{eRotatation})),
                        "spImageTransform->Rotate(&srcImage, &outputImage, (QZ_IMAGE_ORIENTATION)eRotatation)");
    return StoreResult(spOut, spTurned);
}

} // namespace QZImageLib
