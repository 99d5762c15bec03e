/*
 * Finds the pictures of a multi-picture file, or the arrangement of two views inside one picture,
 * from a JPEG's application segments. Both entry points first reset their result, then look for
 * their segment by its signature and parse it; without such a segment the result stays reset.
 */
#include "platform/formats/Stereo.h"

#include "platform/formats/Failure.h"
#include "platform/formats/JpegSegments.h"
#include "platform/formats/TiffDirectory.h"

namespace formats {
namespace {

// Shares its marker with the colour profile's segment, so the signature has to tell them apart.
// Its length is stated because it contains a zero byte.
constexpr JpegSegmentKind kMultiPictureSegment{0xE2, {"MPF\0", 4}};
constexpr JpegSegmentKind kJpsSegment{0xE3, "_JPSJPS_"};

std::vector<MpoView> ListViews(const Input& file, const JpegSegment& segment)
{
    constexpr WORD kTagPictureList = 0xB002;
    constexpr UINT64 kRecordSize = 16;
    const InputSlice index(file, segment.offset, segment.size);
    TiffReader tiff(index);
    const TiffDirectory directory = tiff.First();
    const TiffEntry* list = directory.Find(kTagPictureList);

    std::vector<MpoView> views;
    ByteReader reader(index, tiff.Order());
    // An incomplete record at the end is ignored: 40 bytes give two records.
    for (UINT64 i = 0; list && i < list->size / kRecordSize; ++i) {
        reader.Seek(list->offset + i * kRecordSize);
        const DWORD attribute = reader.U32();
        const UINT64 size = reader.U32();
        const DWORD distance = reader.U32();
        // Distances count from the index, but for that of the first picture, which holds the index.
        const UINT64 offset = distance == 0 ? 0 : segment.offset + distance;
        // Only the first record may have distance 0. With the index at 5000, a distance of 300000
        // gives offset 305000, and in a file of 400000 bytes a size of 100000 is cut to 95000.
        if (reader.Good() && (distance != 0 || i == 0) && size != 0 && offset < file.Size())
            views.push_back({offset, std::min(size, file.Size() - offset), attribute & 0xFFFFFF});
    }
    return views;
}

JpsDescriptor ParseDescriptor(ByteReader& reader)
{
    using Layout = JpsDescriptor::Layout;
    constexpr BYTE kStereoscopic = 1, kSideBySide = 2, kOverUnder = 3, kLeftFirstFlag = 0x04;
    reader.Skip(3); // the descriptor's length, and the separation of the views
    const BYTE flags = reader.U8();
    const BYTE layout = reader.U8();
    if (reader.U8() != kStereoscopic)
        return {};
    return {layout == kSideBySide  ? Layout::SideBySide
            : layout == kOverUnder ? Layout::OverUnder
                                   : Layout::Other,
            (flags & kLeftFirstFlag) != 0};
}

} // namespace

Status ReadMpoIndex(const Source& source, std::vector<MpoView>& views) noexcept
{
    views.clear();
    return WithInput(source, [&](const Input& input) {
        if (const auto segment = JpegSegments(input).Next(kMultiPictureSegment))
            views = ListViews(input, *segment);
    });
}

Status ReadJpsDescriptor(const Source& source, JpsDescriptor& descriptor) noexcept
{
    descriptor = {};
    return WithInput(source, [&](const Input& input) {
        JpegSegments segments(input);
        // ParseDescriptor skips three bytes and reads three, so a shorter segment would have it
        // read what follows the segment.
        if (const auto segment = segments.Next(kJpsSegment); segment && segment->size >= 6)
            descriptor = ParseDescriptor(segments.Open(*segment));
    });
}

} // namespace formats
