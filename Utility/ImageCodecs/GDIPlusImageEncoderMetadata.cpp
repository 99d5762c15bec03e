// The GDI+ encoder's copy of selected values from a metadata source into the picture.
#include "Utility/ImageCodecs/GDIPlusImageEncoder.h"
#include "Utility/Log.h"

#include <cstring>

namespace QZImageLib {

using namespace Gdiplus;

// Each row gives the source key, the type expected there, the skip flag, and the target's tag id,
// byte length and type. The length matters for numbers, where it must agree with the type or
// IsStorable refuses the row; the text rows leave it 0 because the value decides it.
const QZGDIPlusImageEncoder::PropertyMapping QZGDIPlusImageEncoder::m_stEncPropMap[] = {
    {11, QZIMG_METADATA_UINT32, FALSE, {0x9207, 2, PropertyTagTypeShort}},    // MeteringMode
    {13, QZIMG_METADATA_UINT32, FALSE, {0x8827, 2, PropertyTagTypeShort}},    // ISOSpeedRatings
    {12, QZIMG_METADATA_UINT32, FALSE, {0x9209, 2, PropertyTagTypeShort}},    // Flash
    {10, QZIMG_METADATA_UINT32, FALSE, {0x8822, 2, PropertyTagTypeShort}},    // ExposureProgram
    {14, QZIMG_METADATA_INT64, FALSE, {0x9204, 8, PropertyTagTypeSRational}}, // ExposureBiasValue
    {15, QZIMG_METADATA_UINT64, FALSE, {0x829A, 8, PropertyTagTypeRational}}, // ExposureTime
    {16, QZIMG_METADATA_UINT64, FALSE, {0x920A, 8, PropertyTagTypeRational}}, // FocalLength
    {17, QZIMG_METADATA_UINT64, FALSE, {0x829D, 8, PropertyTagTypeRational}}, // FNumber
    {23, QZIMG_METADATA_ASCII, FALSE, {0x010F, 0, PropertyTagTypeASCII}},     // Make
    {24, QZIMG_METADATA_ASCII, FALSE, {0x0110, 0, PropertyTagTypeASCII}},     // Model
};

namespace {

/// Whether a value of the row's source type can be stored as the row's property.
bool IsStorable(const QZGDIPlusImageEncoder::PropertyMapping& info)
{
    // Type and length must both match, so a row that pairs a short with 4 bytes is refused before
    // anything is written.
    const auto is = [&](WORD nType, ULONG nLength) { return info.item.type == nType && info.item.length == nLength; };
    switch (info.srcType) {
    case QZIMG_METADATA_INT32:
        return is(PropertyTagTypeSLONG, 4);
    case QZIMG_METADATA_UINT32:
        // The one source type with two targets: a 32-bit number may be stored whole or cut to a
        // short.
        return is(PropertyTagTypeShort, 2) || is(PropertyTagTypeLong, 4);
    case QZIMG_METADATA_INT64:
        return is(PropertyTagTypeSRational, 8);
    case QZIMG_METADATA_UINT64:
        return is(PropertyTagTypeRational, 8);
    case QZIMG_METADATA_ASCII:
        // No length check for text or blobs, since the buffer that was read supplies the length.
        return info.item.type == PropertyTagTypeASCII;
    case QZIMG_METADATA_BLOB:
        return info.item.type == PropertyTagTypeByte;
    default:
        return false;
    }
}

} // namespace

HRESULT QZGDIPlusImageEncoder::EncodeMetadata(const MetadataPtr& spSrcMetadata, const PropertyMapping* pTable,
                                              UINT nRows, const BitmapPtr& spDestBitmap)
{
    // Having no metadata is a normal case and counts as success.
    if (!spSrcMetadata)
        return S_OK;
    if (!spDestBitmap)
        return E_UNEXPECTED;
    if (!pTable)
        return E_POINTER;

    UINT numProperties = 0;
    // Unlike a single item's failure, this one is returned, and through PrepareBitmap it ends the
    // whole encode.
    RETURN_IF_FAILED(spSrcMetadata->GetCount(&numProperties));
    if (numProperties == 0)
        return S_OK;
    // An item that fails is left out; the picture matters more.
    for (const PropertyMapping& info : std::span(pTable, nRows)) {
        // Just S_OK means that the item is there; S_FALSE does not. The result of the copy is
        // dropped, so one bad item does not keep the later rows from being copied.
        if (spSrcMetadata->HasItem(info.srcKeyId) == S_OK && !info.bSkip)
            CatchAsHResult([&] { return EncodeMetadataItem(info, spSrcMetadata.get(), spDestBitmap.get()); });
    }
    return S_OK;
}

HRESULT QZGDIPlusImageEncoder::EncodeMetadataItem(const PropertyMapping& info, IQZImageMetadata* pMetadata,
                                                  Bitmap* pDestBitmap)
{
    if (!pMetadata || !pDestBitmap)
        return E_POINTER;
    DWORD srcType = 0;
    RETURN_IF_FAILED(pMetadata->GetItemType(info.srcKeyId, &srcType));
    if (srcType != info.srcType || !IsStorable(info))
        return E_INVALIDARG;

    std::vector<BYTE> buffer;
    // Relies on the order of the type constants: the four number types lie at or below
    // QZIMG_METADATA_UINT64, text and blobs above. IsStorable has already refused types outside
    // these six.
    const bool bIsNumber = srcType <= QZIMG_METADATA_UINT64;
    PROPAGATE_FAILURE(bIsNumber ? ReadNumber(info, pMetadata, buffer) : ReadBytes(info, pMetadata, buffer));
    // The item points into the buffer, which therefore has to live until SetPropertyItem has
    // returned.
    const PropertyItem item{info.item.id, static_cast<ULONG>(buffer.size()), info.item.type, buffer.data()};
    return GdiplusEncoderStatusToHResult(TryTwice([&] { return pDestBitmap->SetPropertyItem(&item); }));
}

HRESULT QZGDIPlusImageEncoder::ReadNumber(const PropertyMapping& info, IQZImageMetadata* pMetadata,
                                          std::vector<BYTE>& buffer)
{
    // The property takes the number's low bytes.
    const auto read = [&]<class Number>(HRESULT (IQZImageMetadata::*pfnGet)(DWORD, Number*), const char* szExpression) {
        Number value = 0;
        RETURN_IF_FAILED_AS((pMetadata->*pfnGet)(info.srcKeyId, &value), szExpression);
        buffer.resize(info.item.length);
        // Windows is little-endian, so the low bytes come first. A UINT32 of 400, or 0x190, in a
        // 2-byte short is stored as 90 01. A rational is two 32-bit numbers, numerator first, so
        // 1/125 has to arrive as 0x0000007D00000001, with the numerator in the low half.
        std::memcpy(buffer.data(), &value, std::min(buffer.size(), sizeof value));
        return S_OK;
    };
    switch (info.srcType) {
    case QZIMG_METADATA_INT32:
        return read(&IQZImageMetadata::GetINT32, "pMetadata->GetINT32(info.srcKeyId, &value)");
    case QZIMG_METADATA_UINT32:
        return read(&IQZImageMetadata::GetUINT32, "pMetadata->GetUINT32(info.srcKeyId, &value)");
    case QZIMG_METADATA_INT64:
        return read(&IQZImageMetadata::GetINT64, "pMetadata->GetINT64(info.srcKeyId, &value)");
    // Takes the remaining number type, UINT64; EncodeMetadataItem sends text and blobs to
    // ReadBytes.
    default:
        return read(&IQZImageMetadata::GetUINT64, "pMetadata->GetUINT64(info.srcKeyId, &value)");
    }
}

HRESULT QZGDIPlusImageEncoder::ReadBytes(const PropertyMapping& info, IQZImageMetadata* pMetadata,
                                         std::vector<BYTE>& buffer)
{
    UINT len = 0;
    UINT retLen = 0;
    if (info.srcType == QZIMG_METADATA_ASCII) {
        RETURN_IF_FAILED(pMetadata->GetASCIIStringLength(info.srcKeyId, &len));
        // The reported length leaves out the terminator, so a text of 5 characters gets 6 bytes,
        // and the property's length becomes 6. The sum is made in 64 bits: the largest UINT would
        // wrap to 0 in 32, but here it becomes a size that AllocImageBuffer refuses.
        PROPAGATE_FAILURE(QZImageUtils::AllocImageBuffer(buffer, UINT64{len} + 1));
        RETURN_IF_FAILED_AS(
            pMetadata->GetASCIIString(info.srcKeyId, reinterpret_cast<char*>(buffer.data()), len + 1, &retLen),
            "pMetadata->GetASCIIString(info.srcKeyId, (LPSTR)&buffer[0], len + 1, &retLen)");
    } else {
        RETURN_IF_FAILED(pMetadata->GetBlobSize(info.srcKeyId, &len));
        // An empty blob ends here with E_INVALIDARG and is left out, so the buffer has at least
        // one byte when its first element is addressed below.
        PROPAGATE_FAILURE(QZImageUtils::AllocImageBuffer(buffer, len));
        RETURN_IF_FAILED(pMetadata->GetBlob(info.srcKeyId, &buffer[0], len, &retLen));
    }
    // For text, too, the returned length is expected without the terminator. A value whose length
    // differs from the one announced is refused.
    return retLen == len ? S_OK : E_UNEXPECTED;
}

} // namespace QZImageLib
