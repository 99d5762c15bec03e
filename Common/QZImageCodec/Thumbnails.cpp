/*
 * Collects the pictures embedded in a JPEG or camera RAW file. The search for each format walks
 * the file's TIFF directories and, for JPEG, its index of further views, and proposes byte ranges.
 * They all end in one step that keeps a range only if its header reads as the expected format and
 * its offset is new. The results are moved out at the end, so a finder serves for one search; for
 * other formats the list stays empty.
 */
#include "Common/QZImageCodec/Thumbnails.h"

#include "Common/QZImageCodec/CameraRaw.h"
#include "Common/QZImageCodec/Steps.h"
#include "platform/formats/ExifTags.h"
#include "platform/formats/JpegSegments.h"
#include "platform/formats/Stereo.h"

namespace codec {
namespace {

using namespace formats;

constexpr WORD kTagSubfileType = 0x00FE;
constexpr WORD kTagCompression = 0x0103;
constexpr WORD kTagStripOffsets = 0x0111;
constexpr WORD kTagStripByteCounts = 0x0117;

/// More than any camera writes, of directories and of previews.
constexpr std::size_t kMaxCount = 16;

class Finder
{
public:
    explicit Finder(const Source& source) : m_source(source), m_file(Open(source)) {}

    void SearchJpeg()
    {
        if (const auto exif = JpegSegments(*m_file).Next(kExifSegment)) {
            const InputSlice block(*m_file, exif->offset, exif->size);
            TiffReader reader(block);
            // The first directory describes the main picture and its successor the thumbnail.
            // Offsets inside the block count from the block's start, hence the base.
            SearchDirectory(reader, reader.At(reader.First().next), exif->offset);
        }

        constexpr DWORD kPreviewClass = 0x01;
        std::vector<MpoView> views;
        ReadMpoIndex(m_source, views);
        for (const MpoView& view : std::span(views).first(std::min(views.size(), kMaxCount))) {
            // The class is in the upper half of the type code: 0x010002 >> 16 is 1 and passes,
            // 0x030000 >> 16 is 3 and does not.
            if (view.typeCode >> 16 == kPreviewClass)
                Add(view.offset, view.size, 0);
        }
    }

    void SearchRaw()
    {
        TiffReader reader(*m_file);
        std::vector<TiffDirectory> directories{reader.First()};
        if (IsReduced(reader, directories[0]))
            Add(0, m_file->Size(), 0, Format::Tiff); // read as a TIFF file, it is its first directory's picture
        // The list grows while it is walked, so it is indexed rather than iterated. The cap on its
        // length also ends the walk when directories link back to each other.
        for (std::size_t i = 0; i < directories.size(); ++i) {
            SearchDirectory(reader, directories[i], 0);
            for (const DWORD offset : LinksOf(reader, directories[i])) {
                if (offset != 0 && directories.size() < kMaxCount)
                    directories.push_back(reader.At(offset));
            }
        }

        // LibRaw also knows the makers' own places, and the containers that are not TIFF.
        const RawHeader header = ReadRawHeader(*m_file, RawScale::Whole);
        Add(header.previewOffset, header.previewSize, 0);
    }

    std::vector<Thumbnail> Take() { return std::move(m_found); }

private:
    static bool IsReduced(TiffReader& reader, const TiffDirectory& directory)
    {
        return reader.Number(directory, kTagSubfileType) == 1U;
    }

    /// The offsets of a directory's successor and children.
    static std::vector<DWORD> LinksOf(TiffReader& reader, const TiffDirectory& directory)
    {
        std::vector<DWORD> links{directory.next};
        const TiffEntry* children = directory.Find(kTagSubDirectories);
        // At most 16 offsets of 4 bytes; a longer list is ignored as a whole, not cut short.
        if (const auto value = children && children->size <= kMaxCount * 4 ? reader.Value(*children) : std::nullopt) {
            for (std::span<const BYTE> rest = *value; rest.size() >= 4; rest = rest.subspan(4))
                links.push_back(LoadNumber(rest.first(4), ByteOrder::Little));
        }
        return links;
    }

    /// The directory's offsets count from `base`.
    void SearchDirectory(TiffReader& reader, const TiffDirectory& directory, UINT64 base)
    {
        const auto addFrom = [&](WORD offsetTag, WORD sizeTag) {
            // A missing length becomes 0, which Add drops.
            if (const auto offset = reader.Number(directory, offsetTag))
                Add(base + *offset, reader.Number(directory, sizeTag).value_or(0), ReadOrientation(reader, directory));
        };
        addFrom(kTagThumbnailOffset, kTagThumbnailLength);

        constexpr DWORD kOldJpeg = 6;
        if (IsReduced(reader, directory) || reader.Number(directory, kTagCompression) == kOldJpeg) {
            const TiffEntry* strips = directory.Find(kTagStripOffsets);
            // Offsets that do not fit into the entry itself belong to a picture in several strips,
            // which cannot be taken as one range.
            if (strips && strips->size <= kTiffInlineSize)
                addFrom(kTagStripOffsets, kTagStripByteCounts);
        }
    }

    void Add(UINT64 offset, UINT64 size, int orientation, Format format = Format::Jpeg)
    {
        // Only accepted offsets are remembered, so a range that failed may be tried again from
        // another place with a different size.
        if (size == 0 || std::ranges::count(m_offsets, offset) != 0)
            return;
        Source source = m_source.Slice(offset, size);
        Header header;
        if (ReadHeader(source, header) == Status::Ok && header.format == format) {
            m_found.push_back({std::move(source), header.size, orientation});
            m_offsets.push_back(offset);
        }
    }

    const Source& m_source;
    std::unique_ptr<Input> m_file;
    std::vector<Thumbnail> m_found;
    std::vector<UINT64> m_offsets;
};

} // namespace

std::vector<Thumbnail> FindThumbnails(const Source& source, CodecFormat format)
{
    Finder finder(source);
    if (format == CODEC_FORMAT_JPEG)
        finder.SearchJpeg();
    else if (format == CODEC_FORMAT_RAW)
        finder.SearchRaw();
    return finder.Take();
}

} // namespace codec
