/*
 * Turns metadata into JPEG segments: one EXIF block, and the colour profile in numbered pieces.
 * Each property is given a directory, those that can't be stored are dropped, and the rest are
 * taken from the smallest up while they fit. BlockBuilder then assigns offsets to the directories
 * before it writes the entries that point to them. A maker note stays at its former offset if the
 * block still fits that way; otherwise a second builder places it freely.
 */
#include "platform/formats/ExifWriter.h"

#include "platform/formats/ExifTags.h"
#include "platform/formats/JpegSegments.h"
#include "platform/formats/TiffDirectory.h"

#include <map>
#include <utility>

namespace formats {
namespace {

// The signature shares the segment with the block and takes its part of the limit.
constexpr std::size_t kMaxBlockSize = kMaxJpegSegmentSize - kExifSegment.signature.size();

// The values index the builder's arrays, and their order is that in which the directories are
// allocated and written.
enum Directory
{
    kMain,
    kExif,
    kGps,
    kThumbnail,
    kDirectoryCount,
};

struct TagRange
{
    WORD first;
    WORD last;
    Directory directory;
};

/// Where tags belong, known or not; all others are the main directory's.
constexpr TagRange kTagRanges[] = {
    {0x0000, 0x001F, kGps},  {0x829A, 0x829D, kExif}, {0x8822, 0x88FF, kExif}, {0x9000, 0x92FF, kExif},
    {0x9400, 0x9AFF, kExif}, {0xA000, 0xAFFF, kExif}, {0xEA1D, 0xEA1D, kExif}, {0xFDE8, 0xFE58, kExif},
};

/// Beside the directory pointers, the tags that tell where something lay in another file: strips, free space, tiles,
/// global parameters, the thumbnail and old-style JPEG tables.
constexpr WORD kOffsetTags[] = {0x0111, 0x0117, 0x0120, 0x0121, 0x0144, 0x0145,
                                0x0190, 0x0201, 0x0202, 0x0207, 0x0208, 0x0209};

/// A property in its place.
struct Field
{
    Directory directory;
    WORD tag;
    // Points into the caller's metadata, which must outlive the field.
    const Property* property;
};

Field Place(const Property& property)
{
    constexpr WORD kTagProcessingSoftware = 0x000B; // shares its number with a rational of the GPS directory
    const auto tag = static_cast<WORD>(property.id);
    // An id below the first wraps to a huge index and fails the test. 0x5023 has index 3 and
    // becomes tag 0x0103.
    if (const DWORD index = property.id - kFirstThumbnailId; index < kThumbnailTags.size())
        return {kThumbnail, kThumbnailTags[index], &property};
    if (tag == kTagThumbnailData)
        return {kThumbnail, tag, &property};
    if (tag == kTagProcessingSoftware && property.type == kTiffAscii)
        return {kMain, tag, &property};
    for (const TagRange& range : kTagRanges) {
        if (tag >= range.first && tag <= range.last)
            return {range.directory, tag, &property};
    }
    return {kMain, tag, &property};
}

bool CanBeStored(const Field& field)
{
    const Property& property = *field.property;
    const unsigned elementSize = ElementSize(property.type);
    // The element size is tested before it divides. The profile is left out because it gets
    // segments of its own, and an empty thumbnail because alone it would make a block without
    // entries.
    return property.id <= 0xFFFF && elementSize != 0 && property.value.size() % elementSize == 0 &&
           field.tag != kTagProfile && !(field.tag == kTagThumbnailData && property.value.empty()) &&
           std::ranges::count(kDirectoryPointers, field.tag) == 0 && std::ranges::count(kOffsetTags, field.tag) == 0;
}

constexpr std::size_t Even(std::size_t size)
{
    // TIFF wants values at even offsets, so 5 bytes take up 6.
    return size + size % 2;
}

constexpr std::size_t DirectorySize(std::size_t entries)
{
    // The count of entries takes 2 bytes and the offset of the next directory 4.
    return 2 + entries * kTiffEntrySize + 4;
}

/// The fields that can be stored, from the smallest up for as long as they are sure to fit a block.
std::vector<Field> ChooseFields(const Metadata& metadata)
{
    std::vector<Field> fields;
    for (const Property& property : metadata.properties) {
        if (const Field field = Place(property); CanBeStored(field))
            fields.push_back(field);
    }
    // Small fields go first, so that one large value can't crowd out many others.
    std::ranges::stable_sort(fields, {}, [](const Field& field) { return field.property->value.size(); });

    // Each directory may need one entry that is no field: a pointer to it, or the thumbnail's length.
    std::size_t total = kTiffHeaderSize + kDirectoryCount * DirectorySize(1);
    std::size_t count = 0;
    for (const Field& field : fields) {
        const std::size_t size = field.property->value.size();
        // A value of 7 bytes costs its entry and 8 bytes more, while one of 4 lies within the
        // entry. Thumbnail data has no entry of its own; what is counted here pays for the one
        // with its offset.
        total += kTiffEntrySize + (size > kTiffInlineSize ? Even(size) : 0);
        // The total never shrinks, so the count stops for good at the first field that doesn't
        // fit.
        count += total <= kMaxBlockSize;
    }
    fields.resize(count);
    return fields;
}

/// Lays out one EXIF block.
class BlockBuilder
{
public:
    /// The maker note goes to `noteOffset`, or anywhere when that is 0.
    BlockBuilder(const std::vector<Field>& fields, ByteOrder order, std::size_t noteOffset) : m_order(order)
    {
        // Of two fields with the same tag in a directory the first stays, which is the smaller
        // since they come sorted by size.
        for (const Field& field : fields) {
            const std::vector<BYTE>& value = field.property->value;
            if (field.tag == kTagThumbnailData)
                m_thumbnail = value;
            else
                m_directories[field.directory].emplace(field.tag, Entry{field.property->type, value});
        }
        const auto note = m_directories[kExif].find(kTagMakerNote);
        if (noteOffset != 0 && note != m_directories[kExif].end()) {
            m_noteOffset = noteOffset;
            // The end cursor starts behind the note, so that nothing is allocated over it: 301
            // bytes at 1000 move it to 1302.
            m_end = Even(noteOffset + note->second.value.size());
        }
    }

    // Works only once per builder, because Serialise may swap the values in place and the block is
    // moved out.
    std::vector<BYTE> Build() &&
    {
        AddOwnEntries(); // for their number: the offsets are not known yet
        for (int i = 0; i < kDirectoryCount; ++i) {
            // The main directory is written even when empty, as the header points to it. For the
            // others an offset of 0 means absent, which no real one can have because the header
            // lies there.
            if (i == kMain || !m_directories[i].empty())
                m_offsets[i] = Allocate(DirectorySize(m_directories[i].size()));
        }
        if (!m_thumbnail.empty())
            m_thumbnailOffset = Put(Allocate(m_thumbnail.size()), m_thumbnail);
        // Replaces the zeros of the first pass with real offsets. The tags are the same, so the
        // directory sizes allocated above still hold.
        AddOwnEntries();

        std::vector<BYTE> header(2, m_order == ByteOrder::Big ? 'M' : 'I');
        AppendNumber(header, 42, 2, m_order);
        AppendNumber(header, m_offsets[kMain], 4, m_order);
        Put(0, header);
        for (int i = 0; i < kDirectoryCount; ++i) {
            // Only the main directory links to another, the thumbnail's; 0 ends the chain.
            if (m_offsets[i] != 0)
                Put(m_offsets[i], Serialise(m_directories[i], i == kMain ? m_offsets[kThumbnail] : 0));
        }
        return std::move(m_block);
    }

private:
    struct Entry
    {
        WORD type = 0;
        std::vector<BYTE> value; ///< little-endian
    };
    using Entries = std::map<WORD, Entry>;

    void SetLong(Directory directory, WORD tag, DWORD number)
    {
        Entry& entry = m_directories[directory][tag] = {kTiffLong, {}};
        // Little-endian whatever the block's order, since Serialise swaps all values for a
        // big-endian one.
        AppendNumber(entry.value, number, 4);
    }

    void AddOwnEntries()
    {
        if (!m_directories[kExif].empty())
            SetLong(kMain, kTagExifDirectory, m_offsets[kExif]);
        if (!m_directories[kGps].empty())
            SetLong(kMain, kTagGpsDirectory, m_offsets[kGps]);
        if (!m_thumbnail.empty()) {
            SetLong(kThumbnail, kTagThumbnailOffset, m_thumbnailOffset);
            SetLong(kThumbnail, kTagThumbnailLength, m_thumbnail.size());
        }
    }

    /// Room before the maker note while there is some, else at the end.
    DWORD Allocate(std::size_t size)
    {
        // With the cursor at 900 and the note at 1000, 99 bytes go to 900 and fill the gap; the
        // next value goes to the end. Without a pinned note the first test always fails.
        std::size_t& cursor = m_beforeNote + Even(size) <= m_noteOffset ? m_beforeNote : m_end;
        return std::exchange(cursor, cursor + Even(size));
    }

    /// Answers `offset`.
    DWORD Put(DWORD offset, std::span<const BYTE> bytes)
    {
        // Never shrinks the block, as offsets may come in any order. Gaps and padding are filled
        // with zeros.
        m_block.resize(std::max(m_block.size(), offset + bytes.size()));
        std::ranges::copy(bytes, m_block.data() + offset);
        return offset;
    }

    /// Puts the long values into the block and answers the directory itself.
    std::vector<BYTE> Serialise(Entries& entries, DWORD next)
    {
        std::vector<BYTE> bytes;
        AppendNumber(bytes, entries.size(), 2, m_order);
        // The map yields the tags in ascending order, as TIFF requires.
        for (auto& [tag, entry] : entries) {
            AppendNumber(bytes, tag, 2, m_order);
            AppendNumber(bytes, entry.type, 2, m_order);
            // Must come before the padding below, which would raise the count of a short value.
            AppendNumber(bytes, entry.value.size() / ElementSize(entry.type), 4, m_order);
            if (m_order == ByteOrder::Big)
                SwapElements(entry.value, entry.type);
            if (entry.value.size() <= kTiffInlineSize) {
                entry.value.resize(kTiffInlineSize);
                bytes.insert(bytes.end(), entry.value.begin(), entry.value.end());
            } else {
                const bool pinned = tag == kTagMakerNote && m_noteOffset != 0;
                AppendNumber(bytes, Put(pinned ? m_noteOffset : Allocate(entry.value.size()), entry.value), 4, m_order);
            }
        }
        AppendNumber(bytes, next, 4, m_order);
        return bytes;
    }

    ByteOrder m_order;
    std::array<Entries, kDirectoryCount> m_directories;
    std::array<DWORD, kDirectoryCount> m_offsets{};
    // Refers to the property's bytes, while the other values are copied.
    std::span<const BYTE> m_thumbnail;
    DWORD m_thumbnailOffset = 0;
    std::size_t m_noteOffset = 0;
    std::size_t m_beforeNote = kTiffHeaderSize;
    std::size_t m_end = kTiffHeaderSize;
    std::vector<BYTE> m_block;
};

std::vector<BYTE> MakeExifBlock(const std::vector<Field>& fields, const Metadata& metadata)
{
    const ByteOrder order = metadata.bigEndian ? ByteOrder::Big : ByteOrder::Little;
    // Offsets inside a maker note often count from the start of the block, so moving it can break
    // them.
    if (metadata.makerNoteOffset >= kTiffHeaderSize && metadata.makerNoteOffset < kMaxBlockSize) {
        std::vector<BYTE> block = BlockBuilder(fields, order, metadata.makerNoteOffset).Build();
        // A pinned note can leave an unused gap before it, which ChooseFields didn't count.
        if (block.size() <= kMaxBlockSize)
            return block;
    }
    return BlockBuilder(fields, order, 0).Build();
}

MetadataSegment MakeSegment(const JpegSegmentKind& kind, std::initializer_list<std::span<const BYTE>> pieces)
{
    MetadataSegment segment{kind.marker, {kind.signature.begin(), kind.signature.end()}};
    for (const auto piece : pieces)
        segment.content.insert(segment.content.end(), piece.begin(), piece.end());
    return segment;
}

void AddProfile(std::span<const BYTE> profile, std::vector<MetadataSegment>& segments)
{
    // Two bytes go to the piece's number and the count of pieces.
    constexpr std::size_t kPieceSize = kMaxJpegSegmentSize - kProfileSegment.signature.size() - 2;
    const std::size_t count = (profile.size() + kPieceSize - 1) / kPieceSize;
    // A profile with the ICC signature must be for RGB; one without the signature is passed on as
    // it is.
    const bool forOtherColours = HasSignature(profile, "acsp", 36) && !HasSignature(profile, "RGB ", 16);
    if (forOtherColours || count > 255)
        return;
    // Numbers start at 1, as JoinProfile expects, and must fit a byte like the count. An empty
    // profile adds nothing.
    for (std::size_t number = 1; number <= count; ++number) {
        const std::array numbering{static_cast<BYTE>(number), static_cast<BYTE>(count)};
        const auto piece = profile.first(std::min(profile.size(), kPieceSize));
        segments.push_back(MakeSegment(kProfileSegment, {numbering, piece}));
        profile = profile.subspan(piece.size());
    }
}

} // namespace

std::vector<MetadataSegment> MakeMetadataSegments(const Metadata& metadata)
{
    std::vector<MetadataSegment> segments;
    // The block is a temporary that lives until MakeSegment has copied it.
    if (const std::vector<Field> fields = ChooseFields(metadata); !fields.empty())
        segments.push_back(MakeSegment(kExifSegment, {MakeExifBlock(fields, metadata)}));
    const auto profile = std::ranges::find(metadata.properties, kTagProfile, &Property::id);
    if (profile != metadata.properties.end())
        AddProfile(profile->value, segments);
    return segments;
}

} // namespace formats
