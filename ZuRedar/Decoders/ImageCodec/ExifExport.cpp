// Copying the main EXIF values of the codec-server decoder into the property items of a GDI+ bitmap.
#include "ZuRedar/Decoders/ImageCodec/ImageCodecDecoder.h"
#include "platform/gdiplus/Gdiplus.h"

using namespace Gdiplus;

namespace {

/// A refusal stays in the bitmap's last status.
void SetProperty(Bitmap& bitmap, ExifTag eTag, WORD nType, const void* pValue, std::size_t nLength)
{
    // The item borrows the value, which can be a local of the calling helper, so the item must not
    // be kept beyond this call.
    const PropertyItem item{static_cast<PROPID>(eTag), static_cast<ULONG>(nLength), nType, pValue};
    bitmap.SetPropertyItem(&item);
}

void SetStringProperty(Bitmap& bitmap, ExifTag eTag, const NarrowText& text)
{
    // A missing text sets nothing. The length counts the closing zero, as EXIF text requires:
    // "ABC" is written as 4 bytes.
    if (text)
        SetProperty(bitmap, eTag, PropertyTagTypeASCII, text->c_str(), text->size() + 1);
}

void SetShortProperty(Bitmap& bitmap, ExifTag eTag, INT32 nValue)
{
    // The property is 16 bits wide, so higher bits are dropped.
    const auto nShort = static_cast<WORD>(nValue);
    SetProperty(bitmap, eTag, PropertyTagTypeShort, &nShort, sizeof nShort);
}

void SetRationalProperty(Bitmap& bitmap, ExifTag eTag, Rational value, WORD nType = PropertyTagTypeRational)
{
    // The structure is written as raw bytes, so it must stay a 32-bit numerator followed by a
    // 32-bit denominator.
    SetProperty(bitmap, eTag, nType, &value, sizeof value);
}

INT32 PickExifIsoSpeed(const MetaDataInfo& container)
{
    const std::vector<INT32> speeds = PickIsoSpeeds(container);
    return speeds.empty() ? kAbsent : speeds[0];
}

} // namespace

// Needs an earlier load that kept metadata. Once past the two checks it answers S_OK, even if the
// bitmap refuses some of the properties.
HRESULT QZImageCodecDecoder::GetExifInfo(Bitmap* pBitmap)
{
    if (!m_pMetaData) {
        LogA(
            5,
            "[Error][QZImageCodecDecoder] QZImageCodecDecoder::GetExifInfo failed to get exif info due to no meta data load before.");
        return E_FAIL;
    }
    if (!pBitmap)
        return E_POINTER;

    const ExifInfo& exif = m_pMetaData->exif;
    SetProperty(*pBitmap, TAGID_DateTime, PropertyTagTypeASCII, exif.DateTime.data(), exif.DateTime.size());
    SetShortProperty(*pBitmap, TAGID_ExposureProgram, exif.ExposureProgram);
    SetShortProperty(*pBitmap, TAGID_MeteringMode, exif.MeteringMode);
    SetShortProperty(*pBitmap, TAGID_Flash, exif.Flash);
    SetStringProperty(*pBitmap, TAGID_Make, exif.Make);
    SetStringProperty(*pBitmap, TAGID_Model, exif.Model);
    // If the list of speeds cannot be built, this one property is skipped and the rest are still
    // copied.
    if (const INT32 nSpeed = CatchAs(kAbsent, [&] { return PickExifIsoSpeed(*m_pMetaData); }); nSpeed != kAbsent)
        SetShortProperty(*pBitmap, TAGID_ISOSpeedRatings, nSpeed);
    // The bias can be negative, hence the signed type.
    if (exif.ExposureBias)
        SetRationalProperty(*pBitmap, TAGID_ExposureBias, *exif.ExposureBias, PropertyTagTypeSRational);
    SetRationalProperty(*pBitmap, TAGID_ExposureTime, exif.ExposureTime);
    SetRationalProperty(*pBitmap, TAGID_FocalLength, exif.FocalLength);
    SetRationalProperty(*pBitmap, TAGID_FNumber, exif.FNumber);
    return S_OK;
}
