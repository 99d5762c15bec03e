#include "platform/formats/ExifReader.h"

#include "platform/formats/Decoder.h"
#include "platform/formats/ExifTags.h"
#include "platform/formats/JpegSegments.h"
#include "platform/formats/TiffDirectory.h"

#include <map>

namespace formats {
namespace {

/// Gathers the fields of one TIFF structure. Of two with the same id the first stays.
class FieldCollector
{
public:
    // Any number of entries can point at the same bytes, so their sum is bounded.
    explicit FieldCollector(const Input& input)
        : m_input(input), m_tiff(input), m_budget(std::min<UINT64>(4 * input.Size(), 32 << 20))
    {}

    /// In a TIFF file a second directory is as a rule the next page, and no thumbnail's.
    Metadata Collect(bool canHavePages)
    {
        const TiffDirectory main = m_tiff.First();
        const TiffDirectory exif = m_tiff.Child(main, kTagExifDirectory);
        const TiffDirectory second = m_tiff.At(main.next);
        // The GPS directory comes first, since a few rare tags of the main one have the same small numbers.
        AddDirectory(m_tiff.Child(main, kTagGpsDirectory));
        AddDirectory(main);
        AddDirectory(exif);
        if (!canHavePages || second.Find(kTagThumbnailOffset))
            AddThumbnail(second);

        Metadata metadata;
        for (auto& field : m_fields)
            metadata.properties.push_back(std::move(field.second));
        metadata.bigEndian = m_tiff.Order() == ByteOrder::Big;
        if (const TiffEntry* note = exif.Find(kTagMakerNote))
            metadata.makerNoteOffset = static_cast<DWORD>(note->offset);
        return metadata;
    }

private:
    void Add(DWORD id, const TiffEntry& entry)
    {
        if (entry.type == kTiffDirectoryPointer || entry.size > m_budget || m_fields.contains(id))
            return;
        m_budget -= entry.size;
        if (auto value = m_tiff.Value(entry))
            m_fields[id] = {id, id == kTagProfile ? kTiffByte : entry.type, std::move(*value)};
    }

    void AddDirectory(const TiffDirectory& directory)
    {
        for (const TiffEntry& entry : directory.entries) {
            if (std::ranges::count(kDirectoryPointers, entry.tag) == 0)
                Add(entry.tag, entry);
        }
    }

    void AddThumbnail(const TiffDirectory& directory)
    {
        for (DWORD i = 0; i < kThumbnailTags.size(); ++i) {
            if (const TiffEntry* entry = directory.Find(kThumbnailTags[i]))
                Add(kFirstThumbnailId + i, *entry);
        }
        const UINT64 offset = m_tiff.Number(directory, kTagThumbnailOffset).value_or(0);
        const UINT64 length = m_tiff.Number(directory, kTagThumbnailLength).value_or(0);
        if (offset != 0 && length != 0 && offset + length <= m_input.Size())
            Add(kTagThumbnailData, {kTagThumbnailData, kTiffByte, offset, length});
    }

    const Input& m_input;
    TiffReader m_tiff;
    UINT64 m_budget;
    std::map<DWORD, Property> m_fields;
};

/// Joins the pieces of a colour profile, each of which begins with its number and their count. Empty unless all
/// are there.
std::vector<BYTE> JoinProfile(JpegSegments& segments, const std::map<BYTE, JpegSegment>& pieces)
{
    std::vector<BYTE> profile;
    int expected = 1;
    for (const auto& [number, piece] : pieces) {
        ByteReader& reader = segments.Open(piece);
        reader.Skip(1);
        if (number != expected++ || reader.U8() != pieces.size())
            return {};
        profile.resize(profile.size() + piece.size - 2);
        reader.Read(std::span(profile).last(piece.size - 2));
        if (!reader.Good())
            return {};
    }
    return profile;
}

} // namespace

Metadata ReadJpegMetadata(const Input& file)
{
    JpegSegments segments(file);
    std::optional<JpegSegment> exif;
    std::map<BYTE, JpegSegment> profilePieces;
    while (const auto segment = segments.Next()) {
        if (!exif)
            exif = segments.Match(*segment, kExifSegment);
        if (const auto piece = segments.Match(*segment, kProfileSegment); piece && piece->size >= 2)
            profilePieces.emplace(segments.Open(*piece).U8(), *piece);
    }

    Metadata metadata;
    if (exif)
        metadata = FieldCollector(InputSlice(file, exif->offset, exif->size)).Collect(false);
    if (auto profile = JoinProfile(segments, profilePieces); !profile.empty()) {
        std::erase_if(metadata.properties, [](const Property& property) { return property.id == kTagProfile; });
        metadata.properties.push_back({kTagProfile, kTiffByte, std::move(profile)});
    }
    return metadata;
}

Metadata ReadTiffMetadata(const Input& file)
{
    return FieldCollector(file).Collect(true);
}

Resolution ReadExifResolution(const Input& block)
{
    constexpr DWORD kInch = 2, kCentimetre = 3;
    TiffReader tiff(block);
    const TiffDirectory main = tiff.First();
    const DWORD unit = tiff.Number(main, kTagResolutionUnit).value_or(kInch);
    if (unit != kInch && unit != kCentimetre)
        return {};
    return ToResolution(tiff.Ratio(main, kTagXResolution).value_or(0), tiff.Ratio(main, kTagYResolution).value_or(0),
                        unit == kInch ? 1 : kCentimetresPerInch);
}

} // namespace formats
