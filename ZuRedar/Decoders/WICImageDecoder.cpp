/*
 * Decodes pictures through the Windows Imaging Component, from memory or from a file. The
 * constructors obtain the imaging factory and then a decoder, and the later calls start from the
 * decoder's first frame. Pixels run through a chain of WIC sources, from the frame through an
 * optional scaler to a format converter. The chain does its work when CopyConverted finally calls
 * CopyPixels.
 */
#include "ZuRedar/Decoders/WICImageDecoder.h"

#include "Utility/ImageCodecs/MemoryStream.h"
#include "platform/win32/Files.h"

namespace {

constexpr char kTraceSource[] = "QZWICImageDecoder";

// The format's value is the index into the table, so the entries must stay in the order of the
// enumeration. A value past the end asks for GUID_WICPixelFormatDontCare.
GUID PixelFormatToWic(QZIMG_PIXF eFormat)
{
    constexpr GUID kFormats[] = {GUID_WICPixelFormat24bppBGR, GUID_WICPixelFormat32bppBGRA,
                                 GUID_WICPixelFormat32bppBGR};
    return eFormat < std::size(kFormats) ? kFormats[eFormat] : GUID_WICPixelFormatDontCare;
}

} // namespace

QZWICImageDecoder::QZWICImageDecoder(LibPtr spLib, const BYTE* pData, UINT nSize, HRESULT* phr)
    : m_spLib(std::move(spLib))
{
    // The factory must come first, because OpenBytes uses m_spFactory without a check.
    ReportResult(phr, GetImagingFactory() ? OpenBytes(pData, nSize) : E_FAIL);
}

QZWICImageDecoder::QZWICImageDecoder(LibPtr spLib, const wchar_t* wszPath, HRESULT* phr) : m_spLib(std::move(spLib))
{
    ReportResult(phr, GetImagingFactory() ? OpenFile(wszPath) : E_FAIL);
}

// Creates the factory on first use and keeps it. The result of the creation is not looked at; a
// null return tells the caller that it failed.
IWICImagingFactory* QZWICImageDecoder::GetImagingFactory()
{
    if (m_spLib && !m_spFactory)
        m_spLib->CreateImagingFactory(&m_spFactory.p);
    return m_spFactory.p;
}

HRESULT QZWICImageDecoder::OpenBytes(const BYTE* pData, UINT nSize)
{
    ComPtr<IStream> spStream;
    PROPAGATE_FAILURE(QZImageUtils::MemoryStream::CreateInstance(pData, nSize, &spStream.p));
    // The decoder holds its own reference to the stream, which therefore outlives the local
    // pointer. With caching on demand, metadata is read when it is first needed, not here.
    return m_spFactory->CreateDecoderFromStream(spStream.p, nullptr, WICDecodeMetadataCacheOnDemand, &m_spDecoder.p);
}

HRESULT QZWICImageDecoder::OpenFile(const wchar_t* wszPath)
{
    return m_spFactory->CreateDecoderFromFilename(wszPath, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &m_spDecoder.p);
}

HRESULT QZWICImageDecoder::GetFrame(ComPtr<IWICBitmapFrameDecode>& spFrame)
{
    // Only frame 0 is served, even if the file has more. The decoder is null after a failed open,
    // which gives E_POINTER here.
    return m_spDecoder ? TRACED_AS(m_spDecoder->GetFrame(0, &spFrame.p), "hr") : E_POINTER;
}

HRESULT QZWICImageDecoder::GetSize(UINT* pnWidth, UINT* pnHeight)
{
    if (!pnWidth || !pnHeight)
        return E_POINTER;
    ComPtr<IWICBitmapFrameDecode> spFrame;
    PROPAGATE_FAILURE(GetFrame(spFrame));
    return TRACED_AS(spFrame->GetSize(pnWidth, pnHeight), "hr");
}

HRESULT QZWICImageDecoder::Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    ComPtr<IWICBitmapFrameDecode> spFrame;
    PROPAGATE_FAILURE(GetFrame(spFrame));
    return CopyConverted(spFrame.p, eFormat, pDstBuffer, dstBufferSize);
}

HRESULT QZWICImageDecoder::DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                                        UINT dstBufferSize)
{
    ComPtr<IWICBitmapFrameDecode> spFrame;
    PROPAGATE_FAILURE(GetFrame(spFrame));
    ComPtr<IWICBitmapScaler> spScaler;
    // Having a frame implies a decoder, and that was made by the factory, so m_spFactory cannot be
    // null from here on.
    RETURN_IF_FAILED_AS(m_spFactory->CreateBitmapScaler(&spScaler.p), "hr");
    RETURN_IF_FAILED_AS(spScaler->Initialize(spFrame.p, nOutWidth, nOutHeight, WICBitmapInterpolationModeLinear), "hr");
    return CopyConverted(spScaler.p, eFormat, pDstBuffer, dstBufferSize);
}

HRESULT QZWICImageDecoder::CopyConverted(IWICBitmapSource* pSource, QZIMG_PIXF eFormat, BYTE* pDstBuffer,
                                         UINT dstBufferSize)
{
    ComPtr<IWICFormatConverter> spConverter;
    RETURN_IF_FAILED_AS(m_spFactory->CreateFormatConverter(&spConverter.p), "hr");
    RETURN_IF_FAILED_AS(spConverter->Initialize(pSource, PixelFormatToWic(eFormat), WICBitmapDitherTypeNone, nullptr,
                                                0.0, WICBitmapPaletteTypeCustom),
                        "hr");
    UINT nWidth = 0;
    UINT nHeight = 0;
    // The size comes from the source handed in, so after scaling it is the scaled one: 4000 x 3000
    // reduced to 1000 x 750 needs 750 rows.
    RETURN_IF_FAILED_AS(pSource->GetSize(&nWidth, &nHeight), "hr");
    const UINT destStride = GetStride(eFormat, nWidth);
    if (!platform::RowsFit(destStride, nHeight, dstBufferSize))
        return E_INVALIDARG;
    // The null rectangle selects the whole picture. WIC is told the exact bytes of the rows, which
    // may be fewer than the destination has.
    return TRACED_AS(spConverter->CopyPixels(nullptr, destStride, destStride * nHeight, pDstBuffer), "hr");
}

HRESULT QZWICImageDecoder::DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    UINT nTempWidth = 0;
    UINT nTempHeight = 0;
    RETURN_IF_FAILED(GetSize(&nTempWidth, &nTempHeight));
    const Size size = FitLongerSide(ToSize(nTempWidth, nTempHeight), nTargetDim);
    // The buffer and the scaler get the same fitted size. A picture already within the target
    // takes this path too, at its own size, and an error is returned without a second attempt.
    return DecodeIntoNewBuffer(kTraceSource, eFormat, size, 0, *pOut, [&](BYTE* pDstBuffer, UINT dstBufferSize) {
        return TRACED_AS(DecodeScaled(eFormat, size.width, size.height, pDstBuffer, dstBufferSize),
                         "DecodeScaled(eFormat, nOutWidth, nOutHeight, pDstBuffer, dstBufferSize)");
    });
}
