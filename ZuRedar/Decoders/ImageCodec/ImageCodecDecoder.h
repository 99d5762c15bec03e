// The decoder that reads through the image codec server: JPEG and camera RAW, with their metadata and thumbnails.
#pragma once

#include "Utility/ImageCodecs/ICLib.h"
#include "ZuRedar/Decoders/ImageCodec/MetaDataInfo.h"
#include "ZuRedar/Decoders/ImageDecoder.h"
#include "platform/win32/ComPtr.h"

#include <span>

class QZImageCodecDecoder final : public IQZImageDecoder
{
public:
    using LibPtr = std::shared_ptr<QZImageLib::QZICLib>;

    /// `bShrinkDecode` asks for camera RAW at the server's reduced size; `bParseExif` keeps the metadata.
    QZImageCodecDecoder(LibPtr spLib, const wchar_t* wszPath, HRESULT* phr, BOOL bShrinkDecode, BOOL bParseExif);
    ~QZImageCodecDecoder() override;

    HRESULT GetDecoderType(int* pType) override { return StoreResult(pType, QZIMG_DECODER_IMAGECODEC); }
    HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) override;
    HRESULT GetResolution(UINT* pnWidth, UINT* pnHeight) override;
    HRESULT GetInfo(QZImageInfo* pInfo) override;
    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override;
    HRESULT DecodeScaled(QZIMG_PIXF, UINT, UINT, BYTE*, UINT) override { return E_NOTIMPL; }
    /// The size of GetSize, whatever `nTargetDim` is.
    HRESULT DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut) override;
    /// Nothing of the earlier file stays, but thumbnail mode does.
    HRESULT LoadImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif) override;
    void SetUseThumbnail(BOOL bThumb) override;

    // E_FAIL and None when no metadata was kept.
    HRESULT GetExifInfo(Gdiplus::Bitmap* pBitmap) override;
    PyObject* GetMetaData() override;
    PyObject* GetBasicMetaData() override;

private:
    static constexpr char kTraceSource[] = "QZImageCodecDecoder";

    /// What the metadata list tells about the picture; sizes are 0 when it does not.
    struct ImageInfo
    {
        Size size;
        Size shrinkSize;
        INT32 nOrientation = 1;
        INT32 nSamplesPerPixel = 0;
        INT32 nRawSDKMode = 0;
    };

    HRESULT OpenImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif);
    HRESULT ParseImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif);
    HRESULT LoadMetadata(const wchar_t* wszPath, int nCatalog, BOOL bSaveMetaData);
    void ResetImageInfo();
    void ReadImageInfo(std::span<const MetadataItem> items);
    void ReleaseCodec();

    bool IsShrinking() const { return m_nImageFormat == CODEC_FORMAT_RAW && m_bShrinkDecode; }
    HRESULT DecodeImage(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize);
    void FillDecodeParam(QZIMG_PIXF eFormat, DecodeParam& param);

    bool ServesThumbnail() const { return m_bUseThumbnail && m_thumbnail.nWidth != 0 && m_thumbnail.nHeight != 0; }
    HRESULT LoadThumbProperty();
    HRESULT ChooseThumbnail(std::span<const ThumbnailProperty> entries);
    bool IsFittingThumbnail(int nPlace, const ThumbnailProperty& entry) const;
    HRESULT DecodeThumbnail(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize);
    HRESULT ConvertThumbnail(const ImageBaseInfo& info, std::span<const BYTE> pixels, QZIMG_PIXF eFormat,
                             BYTE* pbyBuffer, UINT nSize);

    LibPtr m_spQZICLib;
    CodecFormat m_nImageFormat = CODEC_FORMAT_UNKNOWN;
    ComPtr<IImageCodec> m_spImageCodec;
    ComPtr<IImageCodecEx> m_spImageCodecEx;
    ImageInfo m_info;
    std::unique_ptr<MetaDataInfo> m_pMetaData;
    ThumbnailRequest m_thumbnail; ///< of size 0 until one is chosen
    std::wstring m_strFilePath;
    BOOL m_bUseThumbnail = FALSE;
    BOOL m_bShrinkDecode = FALSE;
};
