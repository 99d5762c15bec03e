#include "Common/QZImageCodec/FileMetadata.h"

#include "Common/QZImageCodec/CameraRaw.h"
#include "Common/QZImageCodec/Exiv2Gate.h"
#include "Common/QZImageCodec/Items.h"
#include "Common/QZImageCodec/Steps.h"
#include "platform/formats/ExifTags.h"
#include "platform/formats/JpegSegments.h"

#include <exiv2/exiv2.hpp>

namespace codec {
namespace {

using namespace formats;
using Bytes = std::vector<BYTE>;

constexpr JpegSegmentKind kXmpSegment{0xE1, {"http://ns.adobe.com/xap/1.0/\0", 29}};
constexpr JpegSegmentKind kResourceSegment{0xED, {"Photoshop 3.0\0", 14}};

/// The segments of the resource block that are read; IPTC comes early in it.
constexpr std::size_t kMaxResourceSegments = 16;

constexpr int kBeyondFileInfo = ~CATALOG_FILE_INFO;

void AddPictureInfo(primitives::Size size, int channels, MetadataList& list)
{
    list.AddInteger(CATALOG_FILE_INFO, TAGID_ImageWidth, size.width);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_ImageHeight, size.height);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_SamplesPerPixel, channels);
}

/// Whether Exiv2 may start the XMP toolkit as it decodes these bytes, which it does for an XMP packet in the first
/// directory of a TIFF structure; also where that directory cannot be read here. Judged of the bytes that Exiv2 gets,
/// which a file that changed between two reads may have made other than what was read before.
/// It allocates nothing, so that it moves no failing allocation of the calls around it.
bool MayStartXmpToolkit(std::span<const BYTE> bytes)
{
    constexpr std::size_t kEntryBytes = 12;
    if (bytes.size() < kTiffHeaderSize || !(HasSignature(bytes, "II") || HasSignature(bytes, "MM")))
        return true;
    const ByteOrder order = bytes[0] == 'M' ? ByteOrder::Big : ByteOrder::Little;
    const auto number = [&](UINT64 at, std::size_t size) { return LoadNumber(bytes.subspan(at, size), order); };
    constexpr DWORD kMagic = 42;
    const UINT64 first = number(4, 4);
    if (number(2, 2) != kMagic || first < kTiffHeaderSize || first + 2 > bytes.size() || number(first, 2) == 0)
        return true;
    const UINT64 count = number(first, 2);
    for (UINT64 entry = first + 2; entry < first + 2 + count * kEntryBytes && entry + 2 <= bytes.size();
         entry += kEntryBytes) {
        if (number(entry, 2) == kTagXmpPacket)
            return true;
    }
    return false;
}

/// Appends as much of a segment as the file has.
void AppendSegment(const Input& file, const JpegSegment& segment, Bytes& bytes)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + segment.size);
    bytes.resize(start + file.ReadAt(segment.offset, std::span(bytes).subspan(start)));
}

/// 0 when the EXIF directory names none.
int ReadColourSpace(TiffReader& reader, const TiffDirectory& photo)
{
    constexpr WORD kTagColourSpace = 0xA001, kTagInteropIndex = 1;
    const DWORD space = reader.Number(photo, kTagColourSpace).value_or(0);
    if (space <= COLOR_SPACE_ADOBE_RGB)
        return static_cast<int>(space);
    const TiffDirectory interop = reader.Child(photo, kTagInteropDirectory);
    const TiffEntry* index = interop.Find(kTagInteropIndex);
    return index && HasSignature(reader.Value(*index).value_or(Bytes()), "R03") ? COLOR_SPACE_ADOBE_RGB
                                                                                : COLOR_SPACE_OTHER;
}

/// The standard fields are read directly, which is much faster; Exiv2 is for the maker note.
void ReadExifSegment(const Input& file, const JpegSegment& segment, MetadataList& list)
{
    const InputSlice block(file, segment.offset, segment.size);
    TiffReader reader(block);
    const TiffDirectory main = reader.First();
    list.AddInteger(CATALOG_FILE_INFO, TAGID_Orientation, std::max(ReadOrientation(reader, main), 1));
    if (!list.Wants(kBeyondFileInfo))
        return;

    const TiffDirectory photo = reader.Child(main, kTagExifDirectory);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_CUSTOM_ICCColorSpace, ReadColourSpace(reader, photo));
    AddExifItems(reader, main, CATALOG_EXIF_MAIN, list);
    AddExifItems(reader, photo, CATALOG_EXIF_PHOTO, list);
    if (!list.Wants(CATALOG_MAKER_NOTE) || !photo.Find(kTagMakerNote))
        return;

    Bytes bytes;
    AppendSegment(file, segment, bytes);
    WithExiv2(
        [&] {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, bytes.data(), static_cast<DWORD>(bytes.size()));
            AddMakerNoteItems(exif, list);
        },
        MayStartXmpToolkit(bytes));
}

void ReadResourceSegments(const Input& file, std::span<const JpegSegment> segments, MetadataList& list)
{
    Bytes bytes;
    for (const JpegSegment& segment : segments)
        AppendSegment(file, segment, bytes);
    WithExiv2(
        [&] {
            const BYTE* record = nullptr;
            DWORD headerSize = 0;
            DWORD dataSize = 0;
            if (Exiv2::Photoshop::locateIptcIrb(bytes.data(), std::ssize(bytes), &record, &headerSize, &dataSize) != 0)
                return;
            Exiv2::IptcData iptc;
            Exiv2::IptcParser::decode(iptc, record + headerSize, dataSize);
            AddIptcItems(iptc, list);
        },
        false);
}

void ReadXmpSegment(const Input& file, const JpegSegment& segment, MetadataList& list)
{
    Bytes bytes;
    AppendSegment(file, segment, bytes);
    WithExiv2([&] {
        Exiv2::XmpData xmp;
        Exiv2::XmpParser::decode(xmp, std::string(bytes.begin(), std::ranges::find(bytes, 0)));
        AddXmpItems(xmp, list);
    });
}

void ReadJpegSegments(const Input& file, MetadataList& list)
{
    std::optional<JpegSegment> exif;
    std::optional<JpegSegment> xmp;
    std::vector<JpegSegment> resources;
    JpegSegments segments(file);
    while (const auto segment = segments.Next()) {
        exif = exif ? exif : segments.Match(*segment, kExifSegment);
        if (!list.Wants(kBeyondFileInfo))
            continue;
        xmp = xmp ? xmp : segments.Match(*segment, kXmpSegment);
        if (const auto part = segments.Match(*segment, kResourceSegment);
            part && resources.size() < kMaxResourceSegments)
            resources.push_back(*part);
    }

    if (exif)
        ReadExifSegment(file, *exif, list);
    else
        list.AddInteger(CATALOG_FILE_INFO, TAGID_Orientation, 1);
    if (!resources.empty())
        ReadResourceSegments(file, resources, list);
    if (xmp)
        ReadXmpSegment(file, *xmp, list);
}

/// Exiv2's time grows with the square of the XMP nodes and of the IPTC datasets: to minutes, for a hostile megabyte.
bool IsTooIntricate(WORD tag, std::span<const BYTE> value)
{
    constexpr WORD kTagIptc = 33723, kTagResources = 34377;
    constexpr std::ptrdiff_t kMaxParts = 16000;
    constexpr BYTE kDatasetMark = 0x1C;
    if (tag == kTagXmpPacket)
        return std::ranges::count(value, '<') + std::ranges::count(value, '=') > kMaxParts;
    return (tag == kTagIptc || tag == kTagResources) && std::ranges::count(value, kDatasetMark) > kMaxParts;
}

/// Blanks the fields that Exiv2 would choke on. False when fields overlap so much that its copies of them would take
/// many times the file's size.
bool PrepareForExiv2(std::span<BYTE> file, std::span<const TiffEntry> fields)
{
    constexpr UINT64 kMaxCopies = 4;
    UINT64 total = 0;
    for (const TiffEntry& field : fields) {
        total += field.size;
        if (total > kMaxCopies * file.size() || field.offset + field.size > file.size())
            return false;
        if (const auto value = file.subspan(field.offset, field.size); IsTooIntricate(field.tag, value))
            std::ranges::fill(value, 0);
    }
    return true;
}

/// Exiv2 wants the whole file in memory, and would map it if it were given the path.
void ReadRawContainers(const Input& file, const RawHeader& header, MetadataList& list)
{
    const auto copy = platform::PixelBlock::Allocate(file.Size());
    const auto size = static_cast<long>(file.ReadAt(0, {copy.data(), copy.size()}));
    if (!PrepareForExiv2(std::span(copy.data(), size), header.fields))
        return;
    WithExiv2(
        [&] {
            using namespace Exiv2::ImageType;
            // It knows many more formats, whose parsers have no business with a file that LibRaw took for a photo.
            const int rawTypes[] = {tiff, cr2, crw, mrw, orf, raf, rw2};
            if (std::ranges::count(rawTypes, Exiv2::ImageFactory::getType(copy.data(), size)) == 0)
                return;
            const auto image = Exiv2::ImageFactory::open(copy.data(), size);
            image->readMetadata();
            AddExifItems(image->exifData(), list);
            AddIptcItems(image->iptcData(), list);
            AddXmpItems(image->xmpData(), list);
            AddMakerNoteItems(image->exifData(), list);
        },
        MayStartXmpToolkit(std::span(copy.data(), size)));
}

void ReadRawMetadata(const Input& file, MetadataList& list)
{
    const RawHeader whole = ReadRawHeader(file, RawScale::Whole);
    const RawHeader half = ReadRawHeader(file, RawScale::Half);
    AddPictureInfo(whole.size, whole.channels, list);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_CUSTOM_ShrinkWidth, half.size.width);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_CUSTOM_ShrinkHeight, half.size.height);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_Orientation, whole.orientation);
    list.AddInteger(CATALOG_FILE_INFO, TAGID_CUSTOM_ICCColorSpace, COLOR_SPACE_SRGB);
    if (list.Wants(kBeyondFileInfo))
        ReadRawContainers(file, whole, list);
}

} // namespace

void ReadFileMetadata(const Source& source, CodecFormat format, MetadataList& list)
{
    const auto file = Open(source);
    if (format == CODEC_FORMAT_RAW)
        return ReadRawMetadata(*file, list);

    const Header header = ReadHeaderAs(source, format);
    AddPictureInfo(header.size, header.channels, list);
    ReadJpegSegments(*file, list);
}

} // namespace codec
