// The codec-server decoder's thumbnail mode: choosing an embedded thumbnail, and decoding it.
#include "Utility/ImageCodecs/PixelUtils.h"
#include "ZuRedar/Decoders/ImageCodec/ImageCodecDecoder.h"

// Reports no error: when no thumbnail can be chosen, the mode is switched off again. An earlier
// choice is reused, as the server is asked only while the stored size is 0 by 0. The file must
// already be open, since LoadThumbProperty needs its path, format and codec.
void QZImageCodecDecoder::SetUseThumbnail(BOOL bThumb)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::SetUseThumbnail bThumb=%d", bThumb);
    m_bUseThumbnail = bThumb;
    if (bThumb && m_thumbnail.nWidth == 0 && m_thumbnail.nHeight == 0 && FAILED(LoadThumbProperty())) {
        LogA(4, "[QZImageCodecDecoder] QZImageCodecDecoder::SetUseThumbnail Failed to get thumbnail");
        m_bUseThumbnail = FALSE;
    }
}

// Asks the server twice, first for the number of entries and then, with a buffer of that size, for
// the entries themselves.
HRESULT QZImageCodecDecoder::LoadThumbProperty()
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty");
    if (!m_spImageCodecEx)
        return E_UNEXPECTED;
    CTHUMBNAIL_PROPERTY_LIST list;
    HRESULT hr = S_OK;
    // Each call renews both hr and list. An empty list counts as a miss though hr is a success, so
    // LoadThumbProperty can return success without a choice; ServesThumbnail then stays false
    // because the size is still 0.
    const auto askServer = [&] {
        const CodecResult nCode =
            m_spImageCodecEx->GetThumbnailPropertyList(m_strFilePath.c_str(), m_nImageFormat, &list);
        hr = CodecResultToHResult(nCode);
        if (SUCCEEDED(hr) && list.nCount > 0)
            return true;
        LogA(
            3,
            "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty GetThumbnailPropertyList failed. result: 0x%08X",
            nCode);
        return false;
    };

    if (!askServer())
        return hr;
    // The second call may change list.nCount, so the allocated count is kept apart. If the server
    // then reported 5 entries for a buffer of 3, only 3 would be looked at.
    const int nCapacity = list.nCount;
    list.pListInfo = new (std::nothrow) ThumbnailProperty[nCapacity];
    if (!list.pListInfo) {
        LogA(3, "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty Create pListInfo buffer failed");
        return E_FAIL;
    }
    if (askServer())
        PROPAGATE_FAILURE(ChooseThumbnail(std::span(list.pListInfo, std::min(list.nCount, nCapacity))));
    return hr;
}

/// The narrowest that fits, and the first of equals.
HRESULT QZImageCodecDecoder::ChooseThumbnail(std::span<const ThumbnailProperty> entries)
{
    const ThumbnailProperty* pChoice = nullptr;
    for (int i = 0; i < std::ssize(entries); ++i) {
        const ThumbnailProperty& entry = entries[i];
        LogA(
            5,
            "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty GetThumbnailPropertyList check thumbnail Index (%d) | Width(%d) | Height (%d)",
            i, entry.nWidth, entry.nHeight);
        // A choice of width 0 gives way to the next fitting entry, whatever its width. Widths of
        // 0, 320, 160 and 160 select the first, then the 320, then the first 160; the strict
        // comparison keeps the second 160 out.
        if (IsFittingThumbnail(i, entry) && (!pChoice || pChoice->nWidth == 0 || entry.nWidth < pChoice->nWidth))
            pChoice = &entry;
    }
    if (!pChoice) {
        LogA(4, "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty Do not find appropriate thumbnail");
        return E_FAIL;
    }
    LogA(
        4,
        "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty GetThumbnailPropertyList find mini thumbnail Index (%d)",
        static_cast<int>(pChoice - entries.data()));
    // The values are copied because pChoice points into the caller's list. nIndex is the entry's
    // own, not its place in the list, which is what the log shows.
    m_thumbnail = {.nWidth = pChoice->nWidth, .nHeight = pChoice->nHeight, .nIndex = pChoice->nIndex};
    return S_OK;
}

bool QZImageCodecDecoder::IsFittingThumbnail(int nPlace, const ThumbnailProperty& entry) const
{
    // An entry with orientation 0 is accepted whatever the picture's orientation is.
    if (entry.nOrientation != 0 && entry.nOrientation != m_info.nOrientation) {
        LogA(
            4,
            "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty GetThumbnailPropertyList skip thumbnail (%d) due to thumbnail orientation (%d) is different with image's orientation (%d)",
            nPlace, entry.nOrientation, m_info.nOrientation);
        return false;
    }
    // While the picture's size is unknown, no entry is refused for its size. For a picture of
    // 6000x4000, a thumbnail of 4000x6000 is refused because of its height alone. std::cmp_greater
    // compares correctly even if the two types differ in signedness.
    const Size size = m_info.size;
    if (size.width > 0 && size.height > 0 &&
        (std::cmp_greater(entry.nWidth, size.width) || std::cmp_greater(entry.nHeight, size.height))) {
        LogA(
            4,
            "[QZImageCodecDecoder] QZImageCodecDecoder::LoadThumbProperty GetThumbnailPropertyList skip thumbnail (%d) due to thumbnail size (%dx%d) is larger than image's (%dx%d)",
            nPlace, entry.nWidth, entry.nHeight, size.width, size.height);
        return false;
    }
    return true;
}

// Decodes in two calls, the first to learn the thumbnail's dimensions and the second to fill a
// buffer. It relies on an earlier choice, because m_thumbnail names the entry to decode.
HRESULT QZImageCodecDecoder::DecodeThumbnail(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::DecodeThumbnail eFormat=%d", eFormat);
    if (!pDstBuffer)
        return E_POINTER;
    const auto spData = std::make_unique<ImageData>();
    const auto askServer = [&] {
        // The server gets a copy through a non-const pointer, so m_thumbnail stays as chosen for
        // the next call.
        ThumbnailRequest request = m_thumbnail;
        return CodecResultToHResult(
            m_spImageCodecEx->DecodeThumbnail(m_strFilePath.c_str(), m_nImageFormat, spData.get(), &request));
    };

    PROPAGATE_FAILURE(askServer());
    const ImageBaseInfo& info = spData->stImageBaseInfo;
    if (info.nWidth <= 0 || info.nHeight <= 0 || info.nStride <= 0)
        return E_FAIL;
    // Widening before the multiplication keeps height times stride from overflowing an int.
    spData->llSize = INT64{info.nHeight} * info.nStride;
    // Only the bytes per pixel are compared. When they agree, the server writes straight into the
    // caller's buffer, with its own stride between the rows.
    const bool bConvert = BytesPerPixelForFormat(eFormat) != info.nBytesPerPixel;
    const UINT nDstStride = bConvert ? GetStride(eFormat, info.nWidth) : info.nStride;
    // This has to come before the second call, which may write directly into the destination.
    if (nDstStride == 0 || !platform::RowsFit(nDstStride, info.nHeight, dstBufferSize))
        return E_INVALIDARG;
    if (!bConvert) {
        spData->pBuffer = pDstBuffer;
        return askServer();
    }

    std::vector<BYTE> vecTempBuffer;
    RETURN_IF_FAILED_AS(QZImageUtils::AllocImageBuffer(vecTempBuffer, spData->llSize),
                        "QZImageUtils::AllocImageBuffer(vecTempBuffer, (DWORD) imgData.llSize)");
    spData->pBuffer = vecTempBuffer.data();
    const HRESULT hr = askServer();
    PROPAGATE_FAILURE(ConvertThumbnail(info, vecTempBuffer, eFormat, pDstBuffer, dstBufferSize));
    return hr;
}

HRESULT QZImageCodecDecoder::ConvertThumbnail(const ImageBaseInfo& info, std::span<const BYTE> pixels,
                                              QZIMG_PIXF eFormat, BYTE* pbyBuffer, UINT nSize)
{
    LogA(4, "[QZImageCodecDecoder] QZImageCodecDecoder::DecodeThumbnail convert thumbnail pixel format");
    // Both conversion functions take the same arguments, so the lambda is handed just the
    // function.
    const auto convert = [&](auto pfnConvert) {
        return pfnConvert(info.nWidth, info.nHeight, pixels.data(), static_cast<UINT>(pixels.size()), info.nStride,
                          pbyBuffer, nSize, GetStride(eFormat, info.nWidth));
    };
#define CONVERT_WITH(function)                                                                                         \
    TRACED_AS(convert(function), #function                                                                             \
              "(imgData.stImageBaseInfo.nWidth, imgData.stImageBaseInfo.nHeight, "                                     \
              "&vecTempBuffer[0], (ULONG) imgData.llSize, imgData.stImageBaseInfo.nStride, pbyBuffer, nSize, "         \
              "GetStride(eFormat, imgData.stImageBaseInfo.nWidth))")
    // The target alone decides the direction: this is reached only when the bytes per pixel
    // differ, so a 24-bit target is treated as coming from 32 bits, and any other target as coming
    // from 24.
    return eFormat == QZIMG_PIXF_24BPP_RGB ? CONVERT_WITH(QZImageUtils::RGBColorSpace32To24)
                                           : CONVERT_WITH(QZImageUtils::RGBColorSpace24To32);
#undef CONVERT_WITH
}
