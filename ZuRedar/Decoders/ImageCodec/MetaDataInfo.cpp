/*
 * Sorts the codec server's flat list of items into the blocks of MetaDataInfo. FillMetaData first
 * sizes the list of faces, then passes each item that has data to FillItem, which picks the block
 * by catalogue. Within a block a table picks the field by tag, and the Store overload for the
 * field's type decides how the bytes are read; IPTC items go to FillIPTCMetadata instead. Fields
 * that no item reaches keep their defaults, which is how PickIsoSpeeds later tells that a
 * sensitivity is absent.
 */
#include "ZuRedar/Decoders/ImageCodec/MetaDataInfo.h"

#include "Utility/Log.h"
#include "ZuRedar/Decoders/ImageCodec/IptcMetadata.h"
#include "ZuRedar/Decoders/ImageCodec/ItemText.h"

#include <span>

namespace {

using Items = std::span<const MetadataItem>;

// How an item becomes a field, by the type of the field.

template <class Value>
void Store(const MetadataItem& item, Value& field)
{
    // The result can be ignored because ReadItemValue writes only when the item is large enough;
    // otherwise a default such as kAbsent stays.
    ReadItemValue(item, field);
}

void Store(const MetadataItem& item, std::optional<Rational>& field)
{
    // Reading into a local first keeps the optional empty when the item is too small, so an absent
    // value stays distinct from a rational of zeros.
    if (Rational value; ReadItemValue(item, value))
        field = value;
}

void Store(const MetadataItem& item, std::vector<INT32>& field)
{
    // The division drops an incomplete last number: 10 bytes give 2 values, and 8 bytes are
    // copied. A negative size must become 0 first, since the unsigned division would turn it into
    // a huge count. Copying as bytes makes no demand on the alignment of pData.
    field.resize(std::max(item.nSize, 0) / sizeof(INT32));
    std::copy_n(static_cast<const BYTE*>(item.pData), field.size() * sizeof(INT32),
                reinterpret_cast<BYTE*>(field.data()));
}

/// A narrow item has too few bytes to be read as so many wide characters.
template <class Char>
bool HoldsText(const MetadataItem& item)
{
    // ItemText counts nSize in characters, so 10 narrow bytes read as wchar_t would span 20 bytes
    // on Windows.
    return item.nSize > 0 && (std::is_same_v<Char, char> || item.nType == METADATA_WIDE_TEXT);
}

template <class Char>
void Store(const MetadataItem& item, std::optional<std::basic_string<Char>>& field)
{
    // The last character is taken as the terminator's place: "Scene" with its zero has size 6 and
    // gives 5 characters. An item of size 1 gives a text that is present but empty, one of size 0
    // leaves the field alone.
    if (HoldsText<Char>(item))
        field = ItemText<Char>(item, item.nSize - 1);
}

template <class Char, std::size_t nSize>
void Store(const MetadataItem& item, std::array<Char, nSize>& field)
{
    // Clearing first removes the tail of a longer earlier text, and leaves the field empty when
    // the item holds no usable text. The limit of nSize - 1 keeps room for the terminator, so a
    // FixedText<20> takes at most 19 characters.
    field = {};
    if (HoldsText<Char>(item))
        std::ranges::copy(ItemText<Char>(item, nSize - 1), field.begin());
}

// A row holds a plain function pointer, so the tables can be constexpr and a special filler can
// stand beside the instances of Into.
template <class Block>
struct Field
{
    int nTag;
    void (*pfnFill)(const MetadataItem& item, Block& block);
};

// Gives a member the signature that a table row needs; the member's type selects the Store
// overload at compile time.
template <auto pMember, class Block>
void Into(const MetadataItem& item, Block& block)
{
    Store(item, block.*pMember);
}

template <class Block, std::size_t nCount>
void FillByTable(const Field<Block> (&fields)[nCount], const MetadataItem& item, Block& block)
{
    // A tag without a row is passed over silently.
    if (const auto* pField = std::ranges::find(fields, item.nTag, &Field<Block>::nTag); pField != std::end(fields))
        pField->pfnFill(item, block);
}

INT32 MapIccColorSpace(INT32 nSpace)
{
    return nSpace >= COLOR_SPACE_SRGB && nSpace <= COLOR_SPACE_OTHER ? nSpace : 0;
}

// Needs its own filler because the field is wide while the item is read as ANSI text, and the wide
// Store accepts only METADATA_WIDE_TEXT. A failed conversion leaves the field absent.
void FillLensModel(const MetadataItem& item, ExifInfo& exif)
{
    if (item.nSize > 0)
        exif.LensModel = Widen(CP_ACP, ItemText<char>(item));
}

// Splits a text of up to three lines into rectangle, name and type. "R\nN\nT" fills all three,
// "R\n\nT" leaves Name absent, and "R\nN" leaves PersonTagType absent. In the last case nSecond is
// npos, and substr cuts the oversized count at the end of the text.
void SplitFaceTag(XmpFaceTag& face, const MetadataItem& item)
{
    const std::wstring strText = ItemText<wchar_t>(item);
    const std::size_t nFirst = strText.find(L'\n');
    face.Rectangle = strText.substr(0, nFirst);
    if (nFirst == std::wstring::npos)
        return;
    const std::size_t nSecond = strText.find(L'\n', nFirst + 1);
    if (nSecond != nFirst + 1)
        face.Name = strText.substr(nFirst + 1, nSecond - nFirst - 1);
    if (nSecond != std::wstring::npos)
        face.PersonTagType = strText.substr(nSecond + 1);
}

void FillNextFace(const MetadataItem& item, XmpInfo& xmp)
{
    if (!xmp.Faces || !HoldsText<wchar_t>(item))
        return;
    // Faces fill from front to back, and a set Rectangle marks a used slot. The binary search
    // depends on that order, which holds because SplitFaceTag sets Rectangle even when it is
    // empty. Once all slots are used, further items are dropped.
    const auto itFace = std::ranges::partition_point(*xmp.Faces, &WideText::has_value, &XmpFaceTag::Rectangle);
    if (itFace != xmp.Faces->end())
        SplitFaceTag(*itFace, item);
}

// The member's type in ExifInfo decides how an item is read, so changing a type there also changes
// how many bytes the item must have.
constexpr Field<ExifInfo> kExifFields[] = {
    {TAGID_ApertureValue, Into<&ExifInfo::ApertureValue>},
    {TAGID_Model, Into<&ExifInfo::Model>},
    {TAGID_Make, Into<&ExifInfo::Make>},
    {TAGID_DateTime, Into<&ExifInfo::DateTime>},
    {TAGID_Software, Into<&ExifInfo::Software>},
    {TAGID_DateTimeOriginal, Into<&ExifInfo::DateTimeOriginal>},
    {TAGID_DateTimeDigitized, Into<&ExifInfo::DateTimeDigitized>},
    {TAGID_Flash, Into<&ExifInfo::Flash>},
    {TAGID_WhiteBalance, Into<&ExifInfo::WhiteBalance>},
    {TAGID_FocalLength, Into<&ExifInfo::FocalLength>},
    {TAGID_ISOSpeedRatings, Into<&ExifInfo::ISOSpeedRatings>},
    {TAGID_ShutterSpeedValue, Into<&ExifInfo::ShutterSpeedValue>},
    {TAGID_ExposureTime, Into<&ExifInfo::ExposureTime>},
    {TAGID_ExposureBias, Into<&ExifInfo::ExposureBias>},
    {TAGID_ExposureProgram, Into<&ExifInfo::ExposureProgram>},
    {TAGID_MeteringMode, Into<&ExifInfo::MeteringMode>},
    {TAGID_FNumber, Into<&ExifInfo::FNumber>},
    {TAGID_Copyright, Into<&ExifInfo::Copyright>},
    {TAGID_Rating, Into<&ExifInfo::Rating>},
    {TAGID_RatingPercent, Into<&ExifInfo::RatingPercent>},
    {TAGID_RecommendedExposureIndex, Into<&ExifInfo::RecommendedExposureIndex>},
    {TAGID_ImageDescription, Into<&ExifInfo::ImageDescription>},
    {TAGID_LensModel, FillLensModel},
    {TAGID_FocalLengthIn35mmFilm, Into<&ExifInfo::FocalLengthIn35mmFilm>},
};

constexpr Field<MakerNoteInfo> kMakerNoteFields[] = {
    {TAGID_MAKERNOTE_LensModel, Into<&MakerNoteInfo::MakerNoteLensModel>},
    {TAGID_MAKERNOTE_LensName, Into<&MakerNoteInfo::LensName>},
    {TAGID_MAKERNOTE_CameraProfile, Into<&MakerNoteInfo::CameraProfile>},
    {TAGID_MAKERNOTE_ISO, Into<&MakerNoteInfo::MakerNoteISO>},
    {TAGID_MAKERNOTE_FocusDistance, Into<&MakerNoteInfo::FocusDistance>},
    {TAGID_MAKERNOTE_LensID, Into<&MakerNoteInfo::LensID>},
    {TAGID_MAKERNOTE_SensorFormatFactor, Into<&MakerNoteInfo::SensorFormatFactor>},
};

// The face row is the one that moves on to a new slot with each item; in the others a repeated tag
// overwrites the field.
constexpr Field<XmpInfo> kXmpFields[] = {
    {TAGID_XMP_Rating, Into<&XmpInfo::Rating>},
    {TAGID_XMP_CreatorTool, Into<&XmpInfo::CreatorTool>},
    {TAGID_XMP_ColorLabel, Into<&XmpInfo::ColorLabel>},
    {TAGID_XMP_DCRights, Into<&XmpInfo::DCRights>},
    {TAGID_XMP_Address, Into<&XmpInfo::Address>},
    {TAGID_XMP_City, Into<&XmpInfo::City>},
    {TAGID_XMP_Country, Into<&XmpInfo::Country>},
    {TAGID_XMP_State, Into<&XmpInfo::State>},
    {TAGID_XMP_PostalCode, Into<&XmpInfo::PostalCode>},
    {TAGID_XMP_Phone, Into<&XmpInfo::Phone>},
    {TAGID_XMP_Email, Into<&XmpInfo::Email>},
    {TAGID_XMP_Website, Into<&XmpInfo::Website>},
    {TAGID_XMP_SubjectCode, Into<&XmpInfo::SubjectCode>},
    {TAGID_XMP_IntellectualGenre, Into<&XmpInfo::IntellectualGenre>},
    {TAGID_XMP_Scene, Into<&XmpInfo::Scene>},
    {TAGID_XMP_UsageTerms, Into<&XmpInfo::UsageTerms>},
    {TAGID_XMP_WebStatement, Into<&XmpInfo::WebStatement>},
    {TAGID_XMP_RightsMarked, Into<&XmpInfo::RightsMarked>},
    {TAGID_XMP_LensName, Into<&XmpInfo::LensName>},
    {TAGID_XMP_Face, FillNextFace},
};

// szLogFormat must suit Value, %d for INT32 and %f for double. Without pfnMap the number is stored
// as it was read.
template <class Value>
struct LoggedField
{
    int nTag;
    Value FileInfo::*pMember;
    const char* szLogFormat;
    Value (*pfnMap)(Value) = nullptr;
};

constexpr LoggedField<INT32> kFileIntegers[] = {
    {TAGID_CUSTOM_RawSDKMode, &FileInfo::RawSDKMode, "[QZImageCodecDecoder][MetaData] Raw SDK Mode: %d"},
    {TAGID_CUSTOM_ICCColorSpace, &FileInfo::IccColorSpace,
     "[QZImageCodecDecoder][MetaData]TAGID_CUSTOM_ICCColorSpace: %d", MapIccColorSpace},
    {TAGID_ImageWidth, &FileInfo::ImageWidth, "[QZImageCodecDecoder][MetaData]TAGID_ImageWidth: %d"},
    {TAGID_ImageHeight, &FileInfo::ImageHeight, "[QZImageCodecDecoder][MetaData]TAGID_ImageHeight: %d"},
    {TAGID_Orientation, &FileInfo::Orientation, "[QZImageCodecDecoder][MetaData]TAGID_Orientation: %d"},
    {TAGID_SamplesPerPixel, &FileInfo::SamplesPerPixel, "[QZImageCodecDecoder][MetaData]TAGID_SamplesPerPixel: %d"},
};

constexpr LoggedField<double> kWhitePoint[] = {
    {TAGID_CUSTOM_RAWWhitePointX, &FileInfo::WhitePointX,
     "[QZImageCodecDecoder][MetaData]TAGID_CUSTOM_RAWWhitePointX: %f"},
    {TAGID_CUSTOM_RAWWhitePointY, &FileInfo::WhitePointY,
     "[QZImageCodecDecoder][MetaData]TAGID_CUSTOM_RAWWhitePointY: %f"},
    {TAGID_CUSTOM_RAWWhitePointZ, &FileInfo::WhitePointZ,
     "[QZImageCodecDecoder][MetaData]TAGID_CUSTOM_RAWWhitePointZ: %f"},
};

template <class Value>
void FillAndLog(std::span<const LoggedField<Value>> fields, const MetadataItem& item, FileInfo& file)
{
    const auto itField = std::ranges::find(fields, item.nTag, &LoggedField<Value>::nTag);
    // The table is checked first, so nothing is read for a tag that has no row here. The log shows
    // the stored value, after any mapping.
    if (Value value{}; itField != fields.end() && ReadItemValue(item, value)) {
        file.*itField->pMember = itField->pfnMap ? itField->pfnMap(value) : value;
        LogA(5, itField->szLogFormat, file.*itField->pMember);
    }
}

void FillFileinfoMetadata(const MetadataItem& item, FileInfo& file)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::FillFileinfoMetadata");
    // The type has to be named, since a span parameter cannot be deduced from an array.
    FillAndLog<INT32>(kFileIntegers, item, file);
    FillAndLog<double>(kWhitePoint, item, file);
}

void FillExifMetadata(const MetadataItem& item, ExifInfo& exif)
{
    FillByTable(kExifFields, item, exif);
}

void FillMakerNoteMetadata(const MetadataItem& item, MakerNoteInfo& makerNote)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::FillMakerNoteMetadata");
    FillByTable(kMakerNoteFields, item, makerNote);
}

void FillXMPinfoMetadata(const MetadataItem& item, XmpInfo& xmp)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::FillXMPinfoMetadata");
    FillByTable(kXmpFields, item, xmp);
}

// The order of the tests matters: CATALOG_MAKER_NOTE is also one of kExifBits, so a pure maker
// note item must be caught before the EXIF test. Combinations of those bits go to EXIF, as does a
// catalogue of 0; a catalogue that matches no test is ignored.
void FillItem(const MetadataItem& item, MetaDataInfo& container)
{
    constexpr int kExifBits = CATALOG_EXIF_MAIN | CATALOG_EXIF_PHOTO | CATALOG_MAKER_NOTE;
    if (item.nCatalog == CATALOG_FILE_INFO)
        FillFileinfoMetadata(item, container.file);
    else if (item.nCatalog == CATALOG_MAKER_NOTE)
        FillMakerNoteMetadata(item, container.makerNote);
    else if (item.nCatalog == CATALOG_EXIF_OTHER || (item.nCatalog & ~kExifBits) == 0)
        FillExifMetadata(item, container.exif);
    else if (item.nCatalog == CATALOG_IPTC)
        FillIPTCMetadata(item, container.iptc);
    else if (item.nCatalog == CATALOG_XMP)
        FillXMPinfoMetadata(item, container.xmp);
}

/// kAbsent without a list of regions.
std::int16_t GetXMPFaceTagCount(Items items)
{
    const auto count = [&](int nTag) {
        return std::ranges::count_if(
            items, [&](const MetadataItem& item) { return item.nCatalog == CATALOG_XMP && item.nTag == nTag; });
    };
    // A list of regions without faces gives 0, not kAbsent, so Faces is then present but empty.
    // The cap at INT16_MAX keeps the cast from wrapping.
    if (count(TAGID_XMP_FaceRegions) != 0)
        return static_cast<std::int16_t>(std::min<std::ptrdiff_t>(count(TAGID_XMP_Face), INT16_MAX));
    LogA(5, "[QZImageCodecDecoder][GetXMPFaceTagCount] This photo is tagged without any faces");
    return kAbsent;
}

} // namespace

bool FillMetaData(const MetadataItem* pItems, int nCount, MetaDataInfo* pContainer, int nCatalog)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::FillMetaData nCatalog=%d, nCount=%d", nCatalog, nCount);
    if (!pItems || !pContainer)
        return false;
    const Items items(pItems, std::max(nCount, 0));
    // The slots must exist before the loop, because FillNextFace fills existing ones and never
    // adds any. Face items that carry no text are counted too, and leave empty slots at the end.
    if (const int nFaces = nCatalog & CATALOG_XMP ? GetXMPFaceTagCount(items) : kAbsent; nFaces != kAbsent)
        pContainer->xmp.Faces.emplace(nFaces);
    for (const MetadataItem& item : items) {
        // The fillers read through pData, so items without data have to stop here.
        if (item.pData)
            FillItem(item, *pContainer);
    }
    return true;
}

std::vector<INT32> PickIsoSpeeds(const MetaDataInfo& container)
{
    const std::vector<INT32>& speeds = container.exif.ISOSpeedRatings;
    // The search runs over the decimal digits, so 655350 counts as overflowed as well as 65535.
    // One such value discards the whole list: {100, 65535} falls through to the other sources.
    const auto overflowed = [](INT32 nSpeed) { return std::to_string(nSpeed).find("65535") != std::string::npos; };
    if (!speeds.empty() && std::ranges::none_of(speeds, overflowed))
        return speeds;
    // With a maker note value of 0 and an exposure index of 102400, the result is {102400}.
    for (const INT32 nSpeed : {container.makerNote.MakerNoteISO, container.exif.RecommendedExposureIndex}) {
        if (nSpeed != 0)
            return {nSpeed};
    }
    return {};
}
