/*
 * Encodes a source image buffer as JPEG, PNG or BMP through GDI+, into a raw buffer or a file.
 * Both public calls pack their arguments into a Request and pass through WithSourceBitmap, which
 * loads GDI+, checks the formats, locks the source and lays a bitmap over its bytes. PrepareBitmap
 * then scales, converts, turns and tags the picture, and SaveBitmap writes it to the file or to a
 * memory stream that CopyStream empties into the raw buffer. The source stays locked until the
 * encode step has returned.
 */
#include "Utility/ImageCodecs/GDIPlusImageEncoder.h"

#include "Utility/ImageCodecs/MemoryStream.h"
#include "Utility/Log.h"

namespace QZImageLib {
namespace {

constexpr ULONG kJpegQuality = 87;

constexpr QZIMG_PIXF kAllFormats[] = {QZIMG_PIXF_24BPP_RGB, QZIMG_PIXF_32BPP_ARGB, QZIMG_PIXF_32BPP_RGB};
constexpr EncodeTypeSupport kSupport[] = {
    {QZIMG_ENCTYPE_JPEG, kOnly24Bit},
    {QZIMG_ENCTYPE_PNG, kAllFormats},
    {QZIMG_ENCTYPE_BMP, kAllFormats},
};

// Just JPEG carries a quality; without one, saving passes no encoder parameters. Whatever is
// neither JPEG nor PNG comes out as BMP, so this relies on the support check in WithSourceBitmap
// having run before.
BitmapEncoding EncodingOf(QZIMG_ENCTYPE eEncType)
{
    if (eEncType == QZIMG_ENCTYPE_JPEG)
        return {kMimeJpeg, kJpegQuality};
    return {eEncType == QZIMG_ENCTYPE_PNG ? kMimePng : kMimeBmp};
}

} // namespace

QZGDIPlusImageEncoder::QZGDIPlusImageEncoder(std::shared_ptr<QZGDIPlusLib> spLib,
                                             std::shared_ptr<IQZImageBuffer> spSource, MetadataPtr spMetadata,
                                             HRESULT* phr)
    : QZImageEncoderBase(QZIMG_ENGINE_GDIPLUS, kSupport, kTraceSource),
      m_spQZGDIPlusLib(std::move(spLib)),
      m_spSource(std::move(spSource)),
      m_spMetadata(std::move(spMetadata))
{
    // The object exists even after E_POINTER, which is why WithSourceBitmap tests both pointers
    // again.
    ReportResult(phr, m_spQZGDIPlusLib && m_spSource ? S_OK : E_POINTER);
}

/// Calls `encode` with a bitmap that lies over the locked source.
template <class EncodeStep>
HRESULT QZGDIPlusImageEncoder::WithSourceBitmap(const Request& request, EncodeStep encode)
{
    if (!m_spQZGDIPlusLib || !m_spSource)
        return E_UNEXPECTED;
    RETURN_IF_FAILED(m_spQZGDIPlusLib->LoadLib());
    // Compared with S_OK, so that S_FALSE, which is a success code, also counts as unsupported.
    if (IsPixelFormatSupported(request.eEncType, request.eFormat) != S_OK)
        return E_INVALIDARG;

    HRESULT hr = S_OK;
    // Declared before the bitmap and therefore destroyed after it: the bitmap uses the locked
    // bytes and must be gone before they are unlocked.
    const ScopedImageBufferLock lock(m_spSource, nullptr, nullptr, &hr);
    RETURN_IF_FAILED(hr);
    const BitmapPtr spSrcBitmap = CreateBitmapFromImageBuffer(*m_spSource, lock.Data());
    return spSrcBitmap ? encode(spSrcBitmap) : E_OUTOFMEMORY;
}

HRESULT QZGDIPlusImageEncoder::Encode(IQZImageRawBuffer* pRawBuffer, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                      DWORD eRotatation, double nScalingFactor)
{
    const Request request{eFormat, eEncType, eRotatation, nScalingFactor};
    return WithSourceBitmap(request, [&](const BitmapPtr& spSrcBitmap) {
        return TRACED_AS(
            EncodeBitmap(spSrcBitmap, m_spMetadata, pRawBuffer, request),
            "EncodeBitmap(spSrcBitmap, m_spMetadata, pRawBuffer, eFormat, eEncType, eRotatation, nScalingFactor)");
    });
}

HRESULT QZGDIPlusImageEncoder::EncodeToFile(const wchar_t* wszDestFile, QZIMG_PIXF eFormat, QZIMG_ENCTYPE eEncType,
                                            DWORD eRotatation, double nScalingFactor)
{
    const Request request{eFormat, eEncType, eRotatation, nScalingFactor};
    return WithSourceBitmap(request, [&](const BitmapPtr& spSrcBitmap) {
        return TRACED_AS(
            EncodeBitmap(spSrcBitmap, m_spMetadata, wszDestFile, request),
            "EncodeBitmap(spSrcBitmap, m_spMetadata, wszDestFile, eFormat, eEncType, eRotatation, nScalingFactor)");
    });
}

// The bitmap borrows pLockedData and is valid just as long as the lock. An empty result stands for
// a getter that failed as well as for a bitmap that could not be made, and the caller reports both
// as E_OUTOFMEMORY.
BitmapPtr QZGDIPlusImageEncoder::CreateBitmapFromImageBuffer(IQZImageBuffer& source, BYTE* pLockedData)
{
    ImageBits bits;
    if (FAILED(source.GetSize(&bits.nWidth, &bits.nHeight)) || FAILED(source.GetStride(&bits.nStride)) ||
        FAILED(source.GetPixelFormat(&bits.eFormat)))
        return nullptr;
    const Size size = ToSize(bits.nWidth, bits.nHeight);
    return MakeBitmap(size.width, size.height, static_cast<int>(bits.nStride), PixelFormatToGdiplus(bits.eFormat),
                      pLockedData);
}

/// The bitmap to save: scaled, converted, upright and with its metadata.
HRESULT QZGDIPlusImageEncoder::PrepareBitmap(const BitmapPtr& spSrcBitmap, const MetadataPtr& spSrcMetadata,
                                             const Request& request, Gdiplus::InterpolationMode eInterpolation,
                                             BitmapPtr& spDestBitmap)
{
    const Gdiplus::PixelFormat eDestFormat = PixelFormatToGdiplus(request.eFormat);
    const bool bScales = request.nScalingFactor != kUnscaled;
    // Without scaling or conversion the destination is the source bitmap itself, and no second one
    // is made.
    spDestBitmap = spSrcBitmap;
    // One draw does both jobs: the new bitmap has the scaled size and the requested format, and
    // GDI+ converts while it stretches. A 32-bit source saved as a 24-bit JPEG at full size takes
    // this path too.
    if (bScales || eDestFormat != spSrcBitmap->GetPixelFormat()) {
        spDestBitmap = MakeBitmap(ScaleSideByPercent(spSrcBitmap->GetWidth(), request.nScalingFactor),
                                  ScaleSideByPercent(spSrcBitmap->GetHeight(), request.nScalingFactor), eDestFormat);
        if (!spDestBitmap)
            return E_OUTOFMEMORY;
        const DrawStyle style{bScales ? Gdiplus::SmoothingModeHighQuality : Gdiplus::SmoothingModeDefault,
                              eInterpolation};
        PROPAGATE_FAILURE(GdiplusEncoderStatusToHResult(
            TryTwice([&] { return FillBitmap(spDestBitmap.get(), spSrcBitmap.get(), style); })));
    }

    // Turning comes after scaling, so the factor applies to the sides as the source has them; a
    // quarter turn swaps them afterwards.
    const Gdiplus::RotateFlipType eRotateFlip = ExifOrientationToRotateFlip(request.eRotatation);
    PROPAGATE_FAILURE(GdiplusEncoderStatusToHResult(TryTwice([&] { return spDestBitmap->RotateFlip(eRotateFlip); })));

    // Metadata goes on last, onto the bitmap that will be saved. Drawing copies pixels and no
    // property items, so tags set before it would be lost.
    return TRACED_AS(EncodeMetadata(spSrcMetadata, m_stEncPropMap, std::size(m_stEncPropMap), spDestBitmap),
                     "EncodeMetadata(spSrcMetadata, m_stEncPropMap, _countof(m_stEncPropMap), spDestBitmap)");
}

HRESULT QZGDIPlusImageEncoder::EncodeBitmap(const BitmapPtr& spSrcBitmap, const MetadataPtr& spSrcMetadata,
                                            const wchar_t* wszDestFile, const Request& request)
{
    BitmapPtr spDestBitmap;
    // The file path draws with the default interpolation, while the raw buffer path asks for high
    // quality, so a scaled picture can differ between the two.
    PROPAGATE_FAILURE(
        PrepareBitmap(spSrcBitmap, spSrcMetadata, request, Gdiplus::InterpolationModeDefault, spDestBitmap));
    return GdiplusEncoderStatusToHResult(
        TryTwice([&] { return SaveBitmap(*spDestBitmap, wszDestFile, EncodingOf(request.eEncType)); }));
}

HRESULT QZGDIPlusImageEncoder::EncodeBitmap(const BitmapPtr& spSrcBitmap, const MetadataPtr& spSrcMetadata,
                                            IQZImageRawBuffer* pRawBuffer, const Request& request)
{
    // Checked before the costly preparation, since the buffer is not used until the picture has
    // been saved to a stream.
    if (!pRawBuffer)
        return E_POINTER;
    BitmapPtr spDestBitmap;
    PROPAGATE_FAILURE(
        PrepareBitmap(spSrcBitmap, spSrcMetadata, request, Gdiplus::InterpolationModeHighQuality, spDestBitmap));

    // Each attempt gets a stream of its own, so that the second does not append to what the first left.
    Gdiplus::Status eStatus = Gdiplus::Ok;
    for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
        ComPtr<IStream> spStream;
        RETURN_IF_FAILED_AS(QZImageUtils::MemoryStream::CreateInstance(&spStream.p),
                            "QZImageUtils::MemoryStream::CreateInstance(&pStream)");
        eStatus = SaveBitmap(*spDestBitmap, spStream.p, EncodingOf(request.eEncType));
        // Just the save is repeated. Once it succeeds, the result of CopyStream is final, whether
        // good or bad.
        if (eStatus == Gdiplus::Ok)
            return CopyStream(spStream.p, pRawBuffer);
    }
    return GdiplusEncoderStatusToHResult(eStatus);
}

HRESULT QZGDIPlusImageEncoder::CopyStream(IStream* pStream, IQZImageRawBuffer* pRawBuffer)
{
    STATSTG statstg{};
    RETURN_IF_FAILED(pStream->Stat(&statstg, 0));
    // The stream's length sets the buffer's size, so Stat has to come first.
    RETURN_IF_FAILED(pRawBuffer->Create((DWORD)statstg.cbSize.QuadPart));
    // Saving leaves the position behind the written data; without the rewind the read would not
    // start at the picture's first byte.
    RETURN_IF_FAILED_AS(pStream->Seek({0}, STREAM_SEEK_SET, nullptr), "pStream->Seek(seekPos, STREAM_SEEK_SET, NULL)");

    void* pBuffer = nullptr;
    DWORD nBufferSize = 0;
    RETURN_IF_FAILED(pRawBuffer->LockBuffer(&pBuffer, &nBufferSize));
    ULONG nRead = 0;
    // The result is held back until the buffer is unlocked, so a failed read does not leave it
    // locked. If both fail, the unlock's error is the one returned.
    const HRESULT hr = pStream->Read(pBuffer, nBufferSize, &nRead);
    RETURN_IF_FAILED(pRawBuffer->UnlockBuffer(pBuffer));
    RETURN_IF_FAILED(hr);
    // The read must fill the buffer exactly: 4096 bytes read into a buffer of 5000 count as a
    // failure.
    return nRead == nBufferSize ? S_OK : E_OUTOFMEMORY;
}

} // namespace QZImageLib
