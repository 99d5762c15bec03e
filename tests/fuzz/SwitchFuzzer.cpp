// Decodes a file that changes while it is read, along the roads that the module takes from a file to its pixels, in
// the order in which loading and decoding call them. Every call must fail or give a whole picture.
//
// An input is a header of 10 bytes and two files:
//   byte 0     when the file changes, by its value modulo 3:
//              0  after the k-th ReadAt of all the inputs opened from the source;
//              1  after the k-th byte that they have read; the read that straddles it takes its head from the first
//                 file and its tail from the second;
//              2  at the (k+1)-th opening, as when another file is renamed over it: inputs opened before keep the
//                 first.
//              In modes 0 and 1 all inputs see the same file at a time, and Size() answers the size of that file.
//   byte 1     the road, by its value modulo 4: 0 picture readers, 1 reduced JPEG, 2 stereo, 3 codec server; the value
//              divided by 4 chooses among the road's variants (see each road)
//   bytes 2-5  k, little-endian
//   bytes 6-9  the size of the first file, little-endian; the first file ends at the end of the input at the latest
//   then the first file, and the rest is the second.
#include "Common/QZImageCodec/CameraRaw.h"
#include "Common/QZImageCodec/FileMetadata.h"
#include "Common/QZImageCodec/Steps.h"
#include "Common/QZImageCodec/StoredPicture.h"
#include "Common/QZImageCodec/Thumbnails.h"
#include "platform/formats/Bytes.h"
#include "platform/formats/Stereo.h"
#include "tests/fuzz/Fuzzer.h"

#include <cstring>

namespace {

using namespace codec;
using namespace formats;
using primitives::Layout;
using primitives::PixelView;
using primitives::Size;

/// Larger pictures reach no other code, and only slow the search.
constexpr INT64 kMaxPixels = 1 << 18;
/// LibRaw develops slowly.
constexpr INT64 kMaxRawPixels = 1 << 14;
/// Of a multi-picture index, or of a file's thumbnails.
constexpr std::size_t kMaxViews = 4;

/// The two files, and how far they have been read.
class Switch
{
public:
    enum class Mode
    {
        Reads,
        Bytes,
        Opens,
    };

    struct Count
    {
        UINT64 reads = 0;
        UINT64 bytes = 0;
        UINT64 opens = 0;
    };

    Switch(Mode mode, UINT64 point, std::span<const BYTE> first, std::span<const BYTE> second)
        : m_mode(mode), m_point(point), m_first(first), m_second(second)
    {}

    Source MakeSource()
    {
        return Source::FromOpener([this](std::unique_ptr<Input>& input) {
            ++m_count.opens;
            input = std::make_unique<SwitchingInput>(*this, m_count.opens > m_point ? m_second : m_first);
            return Status::Ok;
        });
    }

    Count Mark() const { return m_count; }
    void Rewind(const Count& count) { m_count = count; }

private:
    class SwitchingInput final : public Input
    {
    public:
        SwitchingInput(Switch& owner, std::span<const BYTE> opened) : m_owner(owner), m_opened(opened) {}

        UINT64 Size() const override { return m_owner.Current(m_opened).size(); }

        std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept override
        {
            return m_owner.Read(m_opened, offset, bytes);
        }

    private:
        Switch& m_owner;
        std::span<const BYTE> m_opened;
    };

    /// The file that an input sees now.
    std::span<const BYTE> Current(std::span<const BYTE> opened) const
    {
        switch (m_mode) {
        case Mode::Reads:
            return m_count.reads >= m_point ? m_second : m_first;
        case Mode::Bytes:
            return m_count.bytes >= m_point ? m_second : m_first;
        default:
            return opened;
        }
    }

    static std::size_t Copy(std::span<const BYTE> file, UINT64 offset, std::span<BYTE> bytes)
    {
        const std::size_t count = offset < file.size() ? std::min<UINT64>(bytes.size(), file.size() - offset) : 0;
        if (count != 0)
            std::memcpy(bytes.data(), file.data() + offset, count);
        return count;
    }

    std::size_t Read(std::span<const BYTE> opened, UINT64 offset, std::span<BYTE> bytes)
    {
        std::size_t count = 0;
        if (m_mode == Mode::Bytes && m_count.bytes < m_point) {
            const std::size_t head = std::min<UINT64>(bytes.size(), m_point - m_count.bytes);
            count = Copy(m_first, offset, bytes.first(head));
            if (count == head)
                count += Copy(m_second, offset + head, bytes.subspan(head));
        } else {
            const std::span<const BYTE> current = Current(opened);
            ++m_count.reads;
            count = Copy(current, offset, bytes);
        }
        m_count.bytes += count;
        return count;
    }

    Mode m_mode;
    UINT64 m_point;
    std::span<const BYTE> m_first;
    std::span<const BYTE> m_second;
    Count m_count;
};

bool IsSmall(Size size, INT64 maxPixels = kMaxPixels)
{
    return size.width > 0 && size.height > 0 && INT64{size.width} * size.height <= maxPixels;
}

/// Decodes into a buffer of exactly the size that the view needs, with a byte of padding after each row. On success it
/// decodes again into another buffer, after the same reads of the same files, which shows any byte left unwritten.
template <class Read>
void CheckDecoding(Switch& file, Size size, Layout layout, const Read& read)
{
    if (!IsSmall(size))
        return;
    const std::ptrdiff_t rowBytes = size.width * BytesPerPixel(layout);
    const std::ptrdiff_t stride = rowBytes + 1;
    std::vector<BYTE> dark(stride * size.height - 1, 0x00), light(dark.size(), 0xFF);
    const Switch::Count before = file.Mark();
    if (read(PixelView{dark.data(), size.width, size.height, stride, layout}) != Status::Ok)
        return;
    const Switch::Count after = file.Mark();
    file.Rewind(before);
    Expect(read(PixelView{light.data(), size.width, size.height, stride, layout}) == Status::Ok,
           "the same reads give the same answer");
    file.Rewind(after);
    for (std::ptrdiff_t row = 0; row < std::ssize(dark); row += stride) {
        Expect(std::memcmp(&dark[row], &light[row], rowBytes) == 0, "every pixel is written");
        Expect(row == 0 || (dark[row - 1] == 0x00 && light[row - 1] == 0xFF), "padding is left alone");
        for (std::ptrdiff_t x = 3; layout == Layout::Bgrx32 && x < rowBytes; x += 4)
            Expect(dark[row + x] == 255, "an unused fourth byte is 255");
    }
}

/// Reads a header as every road does first.
bool ReadUsableHeader(const Source& source, Header& header)
{
    if (ReadHeader(source, header) != Status::Ok)
        return false;
    const auto [width, height] = header.size;
    Expect(width > 0 && height > 0 && platform::BlockSize(width, height, 4), "the size fits a block");
    return true;
}

/// The Imaging Component and GDI+: the header on loading, then the metadata, then the pixels in the layout that the
/// caller asks for (variant modulo 3).
void RunPictureRoad(Switch& file, const Source& source, unsigned variant)
{
    Header header;
    if (!ReadUsableHeader(source, header))
        return;
    Metadata metadata;
    ReadMetadata(source, metadata);
    const Layout layouts[] = {header.hasAlpha ? Layout::Bgra32 : Layout::Bgrx32, Layout::Bgr24, Layout::Bgra32};
    CheckDecoding(file, header.size, layouts[variant % 3],
                  [&](const PixelView& view) { return ReadPixels(source, view); });
}

/// The JPEG library: the header, then a reduced decode by 1, 2, 4 or 8 (variant modulo 4), with the sides rounded
/// down or, with variant bit 2, up.
void RunReducedRoad(Switch& file, const Source& source, unsigned variant)
{
    Header header;
    if (!ReadUsableHeader(source, header) || header.format != Format::Jpeg)
        return;
    const int divisor = 1 << (variant % 4);
    const bool up = (variant & 4) != 0;
    const auto side = [&](int whole) { return up ? (whole + divisor - 1) / divisor : whole / divisor; };
    CheckDecoding(file, {side(header.size.width), side(header.size.height)}, Layout::Bgr24,
                  [&](const PixelView& view) { return ReadJpegReduced(source, divisor, view); });
}

/// As the stereo library delivers a picture: described first, then decoded.
void Deliver(Switch& file, const Source& source)
{
    Header header;
    if (ReadUsableHeader(source, header))
        CheckDecoding(file, header.size, Layout::Bgra32,
                      [&](const PixelView& view) { return ReadPixels(source, view); });
}

/// The stereo library: the header, the multi-picture index and the JPS descriptor on opening; then the whole picture,
/// and each view of the index.
void RunStereoRoad(Switch& file, const Source& source)
{
    Header header;
    if (!ReadUsableHeader(source, header))
        return;
    std::vector<MpoView> views;
    if (header.format == Format::Jpeg) {
        JpsDescriptor descriptor;
        if (ReadMpoIndex(source, views) != Status::Ok || ReadJpsDescriptor(source, descriptor) != Status::Ok)
            return;
    }
    Deliver(file, source);
    for (const MpoView& view : std::span(views).first(std::min(views.size(), kMaxViews)))
        Deliver(file, source.Slice(view.offset, view.size));
}

/// The size that the module takes from the metadata list.
Size ListedSize(IImageMetadataList& list, bool shrink)
{
    Size size;
    const MetadataItems& items = *list.GetItems();
    for (const MetadataItem& item : std::span(items.pItems, items.nCount)) {
        const int widthTag = shrink ? TAGID_CUSTOM_ShrinkWidth : TAGID_ImageWidth;
        const int heightTag = shrink ? TAGID_CUSTOM_ShrinkHeight : TAGID_ImageHeight;
        if (item.nCatalog != CATALOG_FILE_INFO || item.nSize < 4 || (item.nTag != widthTag && item.nTag != heightTag))
            continue;
        std::memcpy(item.nTag == widthTag ? &size.width : &size.height, item.pData, 4);
    }
    return size;
}

/// The codec server, as the module calls it: the format, the metadata list (with the photo's catalogues for variant
/// bit 2), the thumbnails and each one's pixels, then the picture, RAW at half size for variant bit 1, in 3 or (with
/// variant bit 0) 4 bytes a pixel.
void RunServerRoad(Switch& file, const Source& source, unsigned variant)
{
    CodecFormat format = CODEC_FORMAT_UNKNOWN;
    if (StatusOf([&] { format = IdentifyFormat(*Open(source)); }) != Status::Ok || format == CODEC_FORMAT_PNG)
        return; // a PNG is left to other decoders
    const auto list = platform::MakeComObject<MetadataList>((variant & 4) != 0 ? ~0 : int{CATALOG_FILE_INFO});
    if (!list || StatusOf([&] { ReadFileMetadata(source, format, *list.p); }) != Status::Ok)
        return;

    const Layout layout = (variant & 1) != 0 ? Layout::Bgra32 : Layout::Bgr24;
    std::vector<Thumbnail> thumbnails;
    StatusOf([&] { thumbnails = FindThumbnails(source, format); });
    for (std::size_t i = 0; i < std::min(thumbnails.size(), kMaxViews); ++i) {
        CheckDecoding(file, thumbnails[i].size, layout, [&](const PixelView& view) {
            return StatusOf([&] {
                const std::vector<Thumbnail> found = FindThumbnails(source, format);
                Require(i < found.size(), Status::InvalidArgument);
                Require(found[i].size == view.GetSize(), Status::SizeMismatch);
                RequireOk(ReadPixels(found[i].source, view));
            });
        });
    }

    const bool raw = format == CODEC_FORMAT_RAW;
    const RawScale scale = (variant & 2) != 0 ? RawScale::Half : RawScale::Whole;
    const Size size = ListedSize(*list.p, raw && scale == RawScale::Half);
    if (raw && !IsSmall(size, kMaxRawPixels))
        return;
    CheckDecoding(file, size, layout, [&](const PixelView& view) {
        return StatusOf([&] { StoredPicture(source, format, scale).Decode(view); });
    });
}

} // namespace

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    constexpr std::size_t kHeaderSize = 10;
    if (size < kHeaderSize)
        return 0;
    const std::span<const BYTE> input(data, size);
    const auto mode = static_cast<Switch::Mode>(data[0] % 3);
    const unsigned road = data[1] % 4;
    const unsigned variant = data[1] / 4;
    const DWORD point = LoadNumber(input.subspan(2, 4), ByteOrder::Little);
    const std::size_t firstSize =
        std::min<std::size_t>(LoadNumber(input.subspan(6, 4), ByteOrder::Little), size - kHeaderSize);
    const auto files = input.subspan(kHeaderSize);

    Switch file(mode, point, files.first(firstSize), files.subspan(firstSize));
    const Source source = file.MakeSource();
    switch (road) {
    case 0:
        RunPictureRoad(file, source, variant);
        break;
    case 1:
        RunReducedRoad(file, source, variant);
        break;
    case 2:
        RunStereoRoad(file, source);
        break;
    default:
        RunServerRoad(file, source, variant);
        break;
    }
    return 0;
}
