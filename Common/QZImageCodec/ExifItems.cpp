// The standard EXIF fields, each delivered in one shape whatever type the file gave it.
#include "Common/QZImageCodec/Items.h"
#include "platform/formats/Metadata.h"

#include <exiv2/exif.hpp>

namespace codec {
namespace {

using namespace formats;

// Pairs a tag number with the one shape its value is delivered in, whatever type the file stored.
struct Field
{
    int tag;
    MetadataType type;
};

// Both overloads of AddExifItems go by this table, so a tag missing here is never delivered. List
// each tag once: the TIFF overload walks the table and would add a repeated tag twice.
constexpr Field kFields[] = {
    {TAGID_ImageDescription, METADATA_TEXT},
    {TAGID_Make, METADATA_TEXT},
    {TAGID_Model, METADATA_TEXT},
    {TAGID_Software, METADATA_TEXT},
    {TAGID_DateTime, METADATA_TEXT},
    {TAGID_Rating, METADATA_INTEGERS},
    {TAGID_RatingPercent, METADATA_INTEGERS},
    {TAGID_Copyright, METADATA_TEXT},
    {TAGID_ExposureTime, METADATA_RATIONAL},
    {TAGID_FNumber, METADATA_RATIONAL},
    {TAGID_ExposureProgram, METADATA_INTEGERS},
    {TAGID_ISOSpeedRatings, METADATA_INTEGERS},
    {TAGID_RecommendedExposureIndex, METADATA_INTEGERS},
    {TAGID_DateTimeOriginal, METADATA_TEXT},
    {TAGID_DateTimeDigitized, METADATA_TEXT},
    {TAGID_ShutterSpeedValue, METADATA_RATIONAL},
    {TAGID_ApertureValue, METADATA_RATIONAL},
    {TAGID_ExposureBias, METADATA_RATIONAL},
    {TAGID_MeteringMode, METADATA_INTEGERS},
    {TAGID_Flash, METADATA_INTEGERS},
    {TAGID_FocalLength, METADATA_RATIONAL},
    {TAGID_WhiteBalance, METADATA_INTEGERS},
    {TAGID_FocalLengthIn35mmFilm, METADATA_INTEGERS},
    {TAGID_LensModel, METADATA_TEXT},
};

/// As much as an EXIF block holds.
constexpr long kMaxValueSize = 1 << 16;

/// The elements of an integer field, or the halves of a rational one; none for other types.
std::vector<INT32> NumbersOf(unsigned type, std::span<const BYTE> value)
{
    // Exiv2's ids for these types are the TIFF field type numbers, so a type read from a TiffEntry
    // and one from an Exifdatum can both be tested here.
    const bool rational = type == Exiv2::unsignedRational || type == Exiv2::signedRational;
    const bool integer = type == Exiv2::unsignedByte || type == Exiv2::unsignedShort || type == Exiv2::signedShort ||
                         type == Exiv2::unsignedLong || type == Exiv2::signedLong;
    const std::size_t size = rational ? sizeof(INT32) : ElementSize(type);
    std::vector<INT32> numbers;
    // Bytes short of a whole element are dropped: five bytes of shorts give two numbers. An odd
    // count of rational halves can come out, which AddField has to allow for.
    for (; (rational || integer) && value.size() >= size; value = value.subspan(size)) {
        const DWORD number = LoadNumber(value.first(size), ByteOrder::Little);
        // The two bytes FF FF load as 65535; the narrowing cast makes that -1 for a signed short,
        // while an unsigned short stays 65535.
        numbers.push_back(type == Exiv2::signedShort ? static_cast<std::int16_t>(number) : static_cast<INT32>(number));
    }
    return numbers;
}

/// `value` has little-endian elements of the TIFF field type `type`.
void AddField(const Field& field, MetadataCatalog catalog, unsigned type, std::span<const BYTE> value,
              MetadataList& list)
{
    if (field.type == METADATA_TEXT) {
        // Text is taken from any type with one-byte elements, and a text field stored as numbers
        // is dropped.
        if (ElementSize(type) == 1)
            list.AddText(catalog, field.tag, std::string(value.begin(), value.end()));
        return;
    }
    const bool rational = type == kTiffRational || type == kTiffSignedRational;
    const std::vector<INT32> numbers = NumbersOf(type, value);
    // A rational needs both halves and an integer one element, which keeps the indexing below in
    // range and drops empty values.
    if (numbers.size() < (rational ? 2 : 1))
        return;
    // An integer stored where a rational is due gets the denominator 1, so a focal length of 50
    // becomes 50/1. The reverse is not converted: a rational in an integer field is dropped.
    if (field.type == METADATA_RATIONAL)
        list.AddRational(catalog, field.tag, numbers[0], rational ? numbers[1] : 1);
    else if (!rational)
        list.AddIntegers(catalog, field.tag, numbers);
}

} // namespace

void AddExifItems(TiffReader& reader, const TiffDirectory& directory, MetadataCatalog catalog, MetadataList& list)
{
    for (const Field& field : kFields) {
        const TiffEntry* entry = directory.Find(field.tag);
        // The size is tested before the value is read, so an oversized entry costs no allocation.
        if (const auto value = entry && entry->size <= kMaxValueSize ? reader.Value(*entry) : std::nullopt)
            AddField(field, catalog, entry->type, *value, list);
    }
}

void AddExifItems(const Exiv2::ExifData& exif, MetadataList& list)
{
    for (const Exiv2::Exifdatum& datum : exif) {
        const Field* field = std::ranges::find(kFields, datum.tag(), &Field::tag);
        if (field == std::end(kFields) || datum.size() == 0 || datum.size() > kMaxValueSize)
            continue;
        const std::string group = datum.groupName();
        // Other groups, such as the thumbnail's directory and the maker notes, reuse the same tag
        // numbers, at times with other meanings.
        if (group != "Image" && group != "Photo")
            continue;
        std::vector<BYTE> value(datum.size());
        // Little-endian whatever order the file has, as NumbersOf loads it so.
        datum.copy(value.data(), Exiv2::littleEndian);
        AddField(*field, group == "Image" ? CATALOG_EXIF_MAIN : CATALOG_EXIF_PHOTO, datum.typeId(), value, list);
    }
}

} // namespace codec
