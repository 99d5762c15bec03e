// The image codec server, an in-process COM server: its interfaces, and the records that pass through them.
// Reserved fields mean nothing to the server; they keep the others in their places, with the values that callers pass.
#pragma once

#include "platform/win32/Com.h"
#include "sdk/ImageCodecMetadata.h"

inline constexpr CLSID CLSID_ImageCodec = {
    0x8D8515B1, 0xCF4F, 0x48FB, {0x8D, 0xF0, 0x0E, 0x48, 0x48, 0x2E, 0xF0, 0x5E}};
inline constexpr IID IID_IImageCodec = {0x6AABB79A, 0x3666, 0x4022, {0x8F, 0x81, 0x2F, 0x11, 0x5F, 0x5B, 0x62, 0xFB}};
inline constexpr IID IID_IImageCodecEx = {0xCFA318CE, 0xDD97, 0x4385, {0xAC, 0xF0, 0xEC, 0xAE, 0x7A, 0x4D, 0xB2, 0xA8}};
inline constexpr IID IID_IImageTransform = {
    0x399F0AC2, 0x8B88, 0x4BA1, {0x8E, 0xF0, 0x1E, 0x27, 0x61, 0x33, 0x77, 0x06}};

/// What the operations answer: an HRESULT, or one of the following codes, which are failures although positive.
using CodecResult = HRESULT;

inline constexpr CodecResult CODEC_DECODE_FAILED = 256;      ///< from IImageCodec::Decode only
inline constexpr CodecResult CODEC_DECODE_UNSUPPORTED = 257; ///< likewise
inline constexpr CodecResult CODEC_FILE_NOT_FOUND = 768;
inline constexpr CodecResult CODEC_ACCESS_DENIED = 769;
inline constexpr CodecResult CODEC_OUT_OF_MEMORY = 770;

enum CodecFormat : int
{
    CODEC_FORMAT_UNKNOWN = 0,
    CODEC_FORMAT_JPEG = 1,
    CODEC_FORMAT_RAW = 3,
    CODEC_FORMAT_BMP = 4,
    CODEC_FORMAT_PNG = 5,
};

/// The EXIF orientations, 1 to 8.
enum QZ_IMAGE_ORIENTATION : DWORD
{
};

/// Pixels are B, G, R or B, G, R, A, in rows from the top.
struct ImageBaseInfo
{
    int nWidth = 0;
    int nHeight = 0;
    int nBytesPerPixel = 3;
    int nStride = 0;
    int nOrientation = 0;
    int nChannels = 0;
    BYTE reserved[192] = {};
};

/// Pixels or encoded bytes in the caller's memory. The record owns nothing, and is too large for a small stack.
struct ImageData
{
    void* pBuffer = nullptr; ///< the first byte, or the table of the row form; null asks for the size
    INT64 llSize = 0;        ///< of the memory; nothing beyond it is touched
    int reserved = 0;
    ImageBaseInfo stImageBaseInfo;
    BYTE** ppRows = nullptr; ///< the row form: one pointer per row, each `nStride` after the one before
    bool bRows = false;
    int reservedAfterRows[134] = {};
    int extendedBlock[24616] = {0, 4};
    int reservedAtEnd[15] = {};
};

struct DecodeParam
{
    CodecFormat nImageFormat = CODEC_FORMAT_UNKNOWN;
    int reservedAfterFormat[4] = {};
    bool bShrink = false; ///< camera RAW at the size of TAGID_CUSTOM_ShrinkWidth and TAGID_CUSTOM_ShrinkHeight
    int reservedAfterShrink = 7;
    int nRawQuality = -1;
    int nRawShrinkOffset = 0;
    int nRawSDKMode = 0;
    int reservedAfterMode[2] = {2, 1};
    int nRawFlag = 2; ///< 1 for camera RAW
    WORD reservedWord = 0;
    int reservedBeforeOutput[2] = {0, -1};
    ImageBaseInfo stOutputInfo; ///< of the size that the metadata list announced
    BYTE reservedAtEnd[64] = {};
};

struct EncodeParam
{
    CodecFormat nImageFormat = CODEC_FORMAT_UNKNOWN;
    int reserved4[2] = {1, 1};
    int nQuality = 100;
    int nBytesPerPixel = 3;
    int reserved20[37] = {0, 3};
    int reserved168[155] = {255, 255, 255, 255};
    int reserved788[17] = {-1};
};
static_assert(sizeof(EncodeParam) == 856);

struct StretchParam
{
    int reserved[26] = {1, 6};
};

struct ThumbnailProperty
{
    UINT nWidth = 0;
    UINT nHeight = 0;
    int nOrientation = 0; ///< 0 when it states none, and so has the picture's
    UINT nIndex = 0;
};

struct ThumbnailRequest
{
    int reserved = 0;
    UINT nWidth = 0;
    UINT nHeight = 0;
    UINT nIndex = 0;
    BYTE reservedAtEnd[64] = {};
};

struct CBASE_INFO
{
    virtual ~CBASE_INFO() = default;
};

struct CTHUMBNAIL_PROPERTY_LIST : CBASE_INFO
{
    CTHUMBNAIL_PROPERTY_LIST() = default;
    CTHUMBNAIL_PROPERTY_LIST(const CTHUMBNAIL_PROPERTY_LIST&) = delete;
    ~CTHUMBNAIL_PROPERTY_LIST() override { delete[] pListInfo; }

    int reserved = 1;
    ThumbnailProperty* pListInfo = nullptr; ///< the caller allocates it, as an array
    int nCount = 0;
};

// The unused slots belong to operations that the server does not have. Every operation opens its file anew.

struct IImageCodec : IUnknown
{
    static constexpr IID kIid = IID_IImageCodec;

    virtual CodecResult Unused3() { return E_NOTIMPL; }
    /// The pixels as stored, whatever their orientation.
    virtual CodecResult Decode(const wchar_t* wszPath, DecodeParam* pParam, ImageData* pImage) = 0;
    /// Sets the output's `llSize` to the encoded size. Neither this nor the next looks at the source's orientation.
    virtual CodecResult Encode(ImageData* pSource, EncodeParam* pParam, ImageData* pOutput) = 0;
    virtual CodecResult EncodeToFile(ImageData* pSource, EncodeParam* pParam, const wchar_t* wszPath, int, int) = 0;
    /// Told by the content.
    virtual CodecFormat GetImageFormat(const wchar_t* wszPath) = 0;
    virtual CodecResult Unused8() { return E_NOTIMPL; }
    /// For CODEC_INFO_CATALOGS, the catalogues that a file of the format can have.
    virtual CodecResult GetFormatInfo(CodecFormat nFormat, int nQuestion, DWORD* pValue) = 0;
};

inline constexpr int CODEC_INFO_CATALOGS = 4;

struct IImageCodecEx : IUnknown
{
    static constexpr IID kIid = IID_IImageCodecEx;

    /// Fails for a file whose header is unusable; damaged metadata only costs items. IPTC and XMP come with every mask
    /// that asks for more than CATALOG_FILE_INFO.
    virtual CodecResult GetMetadataList(const wchar_t* wszPath, int nCatalogs, CodecFormat nFormat,
                                        IImageMetadataList** ppList) = 0;
    /// Without a buffer, describes the thumbnail in `stImageBaseInfo`: 3 bytes a pixel, rows padded to 4 bytes.
    virtual CodecResult DecodeThumbnail(const wchar_t* wszPath, CodecFormat nFormat, ImageData* pImage,
                                        ThumbnailRequest* pRequest) = 0;
    virtual CodecResult Unused5() { return E_NOTIMPL; }
    /// Without entries, sets the count. With them, fills at most `nCount` and leaves the number filled there.
    virtual CodecResult GetThumbnailPropertyList(const wchar_t* wszPath, CodecFormat nFormat,
                                                 CTHUMBNAIL_PROPERTY_LIST* pList) = 0;
};

/// Source and output have the same bytes per pixel, and do not overlap.
struct IImageTransform : IUnknown
{
    static constexpr IID kIid = IID_IImageTransform;

    virtual CodecResult Stretch(ImageData* pSource, ImageData* pOutput, StretchParam* pParam) = 0;
    virtual CodecResult Unused4() { return E_NOTIMPL; }
    /// Makes a source upright that is stored in the orientation, 2 to 8.
    virtual CodecResult Rotate(ImageData* pSource, ImageData* pOutput, QZ_IMAGE_ORIENTATION eOrientation) = 0;
};
