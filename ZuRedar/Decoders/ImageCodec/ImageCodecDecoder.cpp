// Opening a file through the server, and decoding its picture.
#include "ZuRedar/Decoders/ImageCodec/ImageCodecDecoder.h"

#include "Utility/WebAddress.h"

namespace {

// What is asked for when EXIF is wanted. File info has to be in the set, because ReadImageInfo
// takes the picture's sizes from that catalog.
constexpr int kPhotoCatalogs = CATALOG_FILE_INFO | CATALOG_EXIF_MAIN | CATALOG_EXIF_PHOTO | CATALOG_MAKER_NOTE;

/// Hands a size out when it has pixels, and logs it in one of two ways.
HRESULT ReportSize(Size size, UINT* pnWidth, UINT* pnHeight, const char* szGoodFormat, const char* szBadFormat)
{
    if (!pnWidth || !pnHeight)
        return E_POINTER;
    // Without pixels the caller's variables stay untouched and the answer is E_FAIL.
    const bool bHasPixels = size.width > 0 && size.height > 0;
    LogA(5, bHasPixels ? szGoodFormat : szBadFormat, size.width, size.height);
    if (!bHasPixels)
        return E_FAIL;
    *pnWidth = size.width;
    *pnHeight = size.height;
    return S_OK;
}

} // namespace

QZImageCodecDecoder::QZImageCodecDecoder(LibPtr spLib, const wchar_t* wszPath, HRESULT* phr, BOOL bShrinkDecode,
                                         BOOL bParseExif)
    : m_spQZICLib(std::move(spLib))
{
    // What OpenImage throws is turned into a result, so a failure is told through phr. Unlike
    // LoadImage, this path does not load a thumbnail.
    ReportResult(phr, CatchAsHResult([&] { return OpenImage(wszPath, bShrinkDecode, bParseExif); }));
}

QZImageCodecDecoder::~QZImageCodecDecoder()
{
    LogA(5, "[QZImageCodecDecoder] ~QZImageCodecDecoder");
    ReleaseCodec();
}

void QZImageCodecDecoder::ReleaseCodec()
{
    // The order matters. The extended interface goes first; then the codec is detached and handed
    // back through the library, so that its smart pointer does not release it a second time; the
    // library goes last because that call needs it.
    m_spImageCodecEx.Reset();
    if (m_spImageCodec)
        m_spQZICLib->ReleaseInterface(m_spImageCodec.Detach());
    m_spQZICLib.reset();
}

HRESULT QZImageCodecDecoder::LoadImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif)
{
    // Cleared first, so that a failed load does not leave the sizes, metadata or thumbnail of the
    // previous picture behind.
    ResetImageInfo();
    const HRESULT hr = CatchAsHResult([&] {
        // A codec that was created once is used again for later files; OpenImage runs just when
        // there is none yet.
        return m_spImageCodec ? ParseImage(wszPath, bShrinkDecode, bParseExif)
                              : OpenImage(wszPath, bShrinkDecode, bParseExif);
    });
    if (SUCCEEDED(hr) && m_bUseThumbnail)
        LoadThumbProperty(); // without a fitting one, the picture itself is served
    return hr;
}

HRESULT QZImageCodecDecoder::OpenImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif)
{
    LogW(5, L"[QZImageCodecDecoder] QZImageCodecDecoder::OpenImage open %s. bShrinkDecode: %d, bParseExif: %d",
         MaskAddress(wszPath).c_str(), bShrinkDecode, bParseExif);
    if (!m_spQZICLib)
        return E_UNEXPECTED;
    if (!wszPath)
        return E_POINTER;
    ComPtr<IImageCodec> spImageCodec;
    RETURN_IF_FAILED(m_spQZICLib->Create(&spImageCodec.p));
    m_spImageCodecEx = QueryAs<IImageCodecEx>(spImageCodec.p);
    if (!m_spImageCodecEx)
        return E_NOINTERFACE;
    // Stored after the extended interface was found, so a codec in m_spImageCodec means that
    // m_spImageCodecEx is set too. LoadMetadata relies on this and uses both without a test.
    m_spImageCodec = std::move(spImageCodec);
    return ParseImage(wszPath, bShrinkDecode, bParseExif);
}

HRESULT QZImageCodecDecoder::ParseImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif)
{
    if (!wszPath)
        return E_POINTER;
    m_nImageFormat = m_spImageCodec->GetImageFormat(wszPath);
    // PNG is refused before anything is read from the file, which leaves it to another decoder.
    if (m_nImageFormat == CODEC_FORMAT_PNG) {
        LogW(
            5,
            L"[QZImageCodecDecoder] QZImageCodecDecoder::ParseImage file %s format is %d. Do not use QZImageCodec to open it.",
            MaskAddress(wszPath).c_str(), m_nImageFormat);
        return E_FAIL;
    }
    m_bShrinkDecode = bShrinkDecode;
    const HRESULT hr = LoadMetadata(wszPath, bParseExif ? kPhotoCatalogs : CATALOG_FILE_INFO, bParseExif);
    // Kept for DecodeImage, which opens the file again by this path; a failed load does not
    // replace it.
    if (SUCCEEDED(hr))
        m_strFilePath = wszPath;
    return hr;
}

HRESULT QZImageCodecDecoder::LoadMetadata(const wchar_t* wszPath, int nCatalog, BOOL bSaveMetaData)
{
    LogW(5, L"[QZImageCodecDecoder] QZImageCodecDecoder::LoadMetadata open %s. nCatalog: %d, bSaveMetaData: %d",
         MaskAddress(wszPath).c_str(), nCatalog, bSaveMetaData);
    DWORD nUnused = 0;
    m_spImageCodec->GetFormatInfo(m_nImageFormat, CODEC_INFO_CATALOGS, &nUnused);

    ComPtr<IImageMetadataList> spList;
    const CodecResult nCode = m_spImageCodecEx->GetMetadataList(wszPath, nCatalog, m_nImageFormat, &spList.p);
    const HRESULT hr = CodecResultToHResult(nCode);
    // An unusable list does not change the result. The load can succeed with m_info still empty,
    // and then GetSize is what fails, for want of pixels.
    const bool bUsable = SUCCEEDED(hr) && spList && spList->GetStatus() == METADATA_LIST_USABLE;
    if (const MetadataItems* pList = bUsable ? spList->GetItems() : nullptr) {
        if (bSaveMetaData) {
            // Running out of memory here costs the metadata but not the load: m_pMetaData stays
            // null and the picture can still be decoded.
            m_pMetaData = CatchAs(std::unique_ptr<MetaDataInfo>(), [&] {
                auto pContainer = std::make_unique<MetaDataInfo>();
                FillMetaData(pList->pItems, pList->nCount, pContainer.get(), nCatalog);
                return pContainer;
            });
        }
        if (pList->pItems && pList->nCount > 0)
            ReadImageInfo(std::span(pList->pItems, pList->nCount));
    }
    LogW(4, L"[QZImageCodecDecoder] QZImageCodecDecoder::LoadMetadata open %s finish. hr=0x%08X",
         MaskAddress(wszPath).c_str(), nCode);
    return hr;
}

void QZImageCodecDecoder::ResetImageInfo()
{
    m_info = {};
    m_pMetaData.reset();
    m_thumbnail = {};
}

void QZImageCodecDecoder::ReadImageInfo(std::span<const MetadataItem> items)
{
    // Pairs a tag with the field that receives it, so reading a further value takes one more row.
    const std::pair<int, INT32*> fields[] = {
        {TAGID_CUSTOM_RawSDKMode, &m_info.nRawSDKMode},
        {TAGID_ImageWidth, &m_info.size.width},
        {TAGID_ImageHeight, &m_info.size.height},
        {TAGID_CUSTOM_ShrinkWidth, &m_info.shrinkSize.width},
        {TAGID_CUSTOM_ShrinkHeight, &m_info.shrinkSize.height},
        {TAGID_Orientation, &m_info.nOrientation},
        {TAGID_SamplesPerPixel, &m_info.nSamplesPerPixel},
    };
    for (const MetadataItem& item : items) {
        for (const auto& [nTag, pField] : fields) {
            // The catalog is compared as well as the tag, so an item with the same tag number in
            // another catalog cannot overwrite a size or the orientation.
            if (item.nCatalog == CATALOG_FILE_INFO && item.nTag == nTag)
                ReadItemValue(item, *pField);
        }
    }
}

// The size of the whole picture, even while a thumbnail or a shrunken picture is being served.
HRESULT QZImageCodecDecoder::GetResolution(UINT* pnWidth, UINT* pnHeight)
{
    return ReportSize(
        m_info.size, pnWidth, pnHeight,
        "[QZImageCodecDecoder] QZImageCodecDecoder::GetResolution get image size: (%d, %d)",
        "[QZImageCodecDecoder] QZImageCodecDecoder::GetResolution get image size (%d, %d). Return failed due to the value is illeagal");
}

HRESULT QZImageCodecDecoder::GetSize(UINT* pnWidth, UINT* pnHeight)
{
    // Thumbnail first, then shrunken size, then full size. Decode makes its choice in the same
    // order, and the two must agree, because callers size their buffers by this answer.
    if (ServesThumbnail()) {
        constexpr char kFormat[] = "[QZImageCodecDecoder] QZImageCodecDecoder::GetSize get thumbnail size: (%d, %d)";
        return ReportSize(ToSize(m_thumbnail.nWidth, m_thumbnail.nHeight), pnWidth, pnHeight, kFormat, kFormat);
    }
    if (!IsShrinking())
        return GetResolution(pnWidth, pnHeight);
    return ReportSize(
        m_info.shrinkSize, pnWidth, pnHeight,
        "[QZImageCodecDecoder] QZImageCodecDecoder::GetSize get shrink size: (%d, %d)",
        "[QZImageCodecDecoder] QZImageCodecDecoder::GetSize get shrink image size (%d, %d). Return failed due to the value is illeagal");
}

HRESULT QZImageCodecDecoder::GetInfo(QZImageInfo* pInfo)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::GetInfo");
    PROPAGATE_FAILURE(CheckInfo(pInfo));
    // This is the full resolution, so it can be larger than what Decode delivers; buffers are to
    // be sized by GetSize.
    return GetResolution(&pInfo->nWidth, &pInfo->nHeight);
}

HRESULT QZImageCodecDecoder::Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::Decode eFormat=%d", eFormat);
    return CatchAsHResult([&] {
        return ServesThumbnail() ? DecodeThumbnail(eFormat, pDstBuffer, dstBufferSize)
                                 : DecodeImage(eFormat, pDstBuffer, dstBufferSize);
    });
}

void QZImageCodecDecoder::FillDecodeParam(QZIMG_PIXF eFormat, DecodeParam& param)
{
    param.nImageFormat = m_nImageFormat;
    param.nRawSDKMode = m_info.nRawSDKMode;
    // The same choice that GetSize makes when no thumbnail is served, so a buffer made for that
    // size fits the output described here.
    const Size size = IsShrinking() ? m_info.shrinkSize : m_info.size;
    // Bytes per pixel and stride follow the requested format, whereas the channel count is that of
    // the file.
    param.stOutputInfo = {.nWidth = size.width,
                          .nHeight = size.height,
                          .nBytesPerPixel = BytesPerPixelForFormat(eFormat),
                          .nStride = static_cast<int>(GetStride(eFormat, size.width)),
                          .nChannels = m_info.nSamplesPerPixel};
    // What follows applies to raw pictures; for other formats these fields keep the values they
    // were created with.
    if (m_nImageFormat != CODEC_FORMAT_RAW)
        return;
    param.bShrink = IsShrinking();
    // Shrinking gives quality 6 with offset 1, a full decode quality 2 with offset 0.
    param.nRawQuality = param.bShrink ? 6 : 2;
    param.nRawShrinkOffset = param.bShrink;
    param.nRawFlag = 1;
    LogA(
        5,
        "[QZImageCodecDecoder] QZImageCodecDecoder::DecodeImage set raw image decode param nRawQuality=%d, nRawShrinkOffset=%d",
        param.nRawQuality, param.nRawShrinkOffset);
}

HRESULT QZImageCodecDecoder::DecodeImage(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::DecodeImage image format is %d, decode eFormat=%d",
         m_nImageFormat, eFormat);
    if (!pDstBuffer)
        return E_POINTER;
    if (!m_spImageCodec)
        return E_UNEXPECTED;
    DecodeParam param;
    FillDecodeParam(eFormat, param);
    const ImageBaseInfo& output = param.stOutputInfo;
    // Checked before the codec gets the buffer, since the codec is told the size that the picture
    // needs and not the size that the caller has.
    if (!platform::RowsFit(output.nStride, output.nHeight, dstBufferSize))
        return E_INVALIDARG;

    const auto spData = std::make_unique<ImageData>();
    spData->pBuffer = pDstBuffer;
    // Widened before multiplying, as the product can exceed 32 signed bits: 30000 rows of 120000
    // bytes are 3600000000.
    spData->llSize = INT64{output.nHeight} * output.nStride;
    const CodecResult nCode = m_spImageCodec->Decode(m_strFilePath.c_str(), &param, spData.get());
    LogW(
        5,
        L"[QZImageCodecDecoder] QZImageCodecDecoder::DecodeImage IImageCodec::Decode %s. result=0x%08X image size = (%dx%d), buffer size = %I64d",
        MaskAddress(m_strFilePath.c_str()).c_str(), nCode, output.nWidth, output.nHeight, spData->llSize);
    return DecodeResultToHResult(nCode);
}

// The target dimension is merely logged. The picture comes at the size that GetSize reports, which
// may be that of the thumbnail or the shrunken picture.
HRESULT QZImageCodecDecoder::DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::DecodeToTargetSize eFormat=%d, nTargetDim=%d", eFormat,
         nTargetDim);
    if (!pOut)
        return E_POINTER;
    UINT nTempWidth = 0;
    UINT nTempHeight = 0;
    RETURN_IF_FAILED(GetSize(&nTempWidth, &nTempHeight));
    if (GetImageBytes(eFormat, nTempWidth, nTempHeight) == 0) {
        LogA(
            5,
            "[Error][QZImageCodecDecoder] QZImageCodecDecoder::DecodeToTargetSize failed to get image buffer size %d. Its size is %dx%d",
            0, nTempWidth, nTempHeight);
        return E_UNEXPECTED;
    }
    // Going through Decode keeps the thumbnail choice the same as in the GetSize call above, so
    // the pixels match the size of the new buffer.
    return DecodeIntoNewBuffer(kTraceSource, eFormat, ToSize(nTempWidth, nTempHeight), 0, *pOut,
                               [&](BYTE* pPixels, UINT nSize) { return Decode(eFormat, pPixels, nSize); });
}
