#include "platform/formats/ExifReader.h"
#include "platform/formats/Jpeg.h"
#include "platform/formats/JpegLibrary.h"
#include "platform/formats/JpegSegments.h"
#include "platform/formats/Rows.h"

namespace formats {
namespace {

using primitives::PixelView;

constexpr JpegSegmentKind kJfifSegment{0xE0, {"JFIF\0", 5}};

/// Encoders write about ten. Each costs a pass over the whole picture, however few bytes it has.
constexpr int kMaxScans = 100;

/// A block of 64 pixels takes at least one bit.
constexpr UINT64 kMaxPixelsPerByte = 512;

/// Feeds the library in chunks, and with end markers once the input has run out.
class ChunkSource : public jpeg_source_mgr
{
public:
    explicit ChunkSource(const Input& input)
        : jpeg_source_mgr{}, m_input(input), m_chunk(std::make_unique_for_overwrite<BYTE[]>(kChunkSize))
    {
        init_source = term_source = [](j_decompress_ptr) {};
        fill_input_buffer = [](j_decompress_ptr info) { return static_cast<ChunkSource*>(info->src)->Fill(); };
        skip_input_data = [](j_decompress_ptr info, long count) { static_cast<ChunkSource*>(info->src)->Skip(count); };
        resync_to_restart = jpeg_resync_to_restart;
    }

    bool RanOut() const { return m_ranOut; }

private:
    // The library leaves its fast path near the end of a chunk; a larger one than this would be mapped afresh.
    static constexpr std::size_t kChunkSize = 120 << 10;

    boolean Fill() noexcept
    {
        static constexpr BYTE kEnd[] = {0xFF, JPEG_EOI};
        const std::size_t count = m_ranOut ? 0 : m_input.ReadAt(m_position, {m_chunk.get(), kChunkSize});
        m_position += count;
        m_ranOut = count == 0;
        next_input_byte = m_ranOut ? kEnd : m_chunk.get();
        bytes_in_buffer = m_ranOut ? sizeof kEnd : count;
        return TRUE;
    }

    void Skip(long count) noexcept
    {
        const std::size_t wanted = std::max(count, 0L);
        const std::size_t buffered = std::min(wanted, bytes_in_buffer);
        next_input_byte += buffered;
        bytes_in_buffer -= buffered;
        m_position += wanted - buffered;
    }

    const Input& m_input;
    std::unique_ptr<BYTE[]> m_chunk;
    UINT64 m_position = 0;
    bool m_ranOut = false;
};

/// One run of the library over a file.
class Decompression
{
public:
    Decompression(const Input& input, primitives::Size size) : m_source(input), m_info(m_errors)
    {
        m_errors.trap.Run([&] {
            jpeg_create_decompress(&m_info);
            m_info.src = &m_source;
            m_info.progress = &m_scanLimit;
            m_info.mem->max_memory_to_use = platform::kMaxBlockSize;
            jpeg_read_header(&m_info, TRUE);
        });
        const primitives::Size found{static_cast<int>(m_info.image_width), static_cast<int>(m_info.image_height)};
        Require(found == size, Status::SizeMismatch);
        // The library takes in all the scans before it gives a row, each at the cost of a pass over all the
        // coefficients, so too many are refused before the first is read.
        if (jpeg_has_multiple_scans(&m_info)) {
            const std::optional<std::size_t> scans = CountJpegScans(input, kMaxScans);
            Require(scans.has_value(), Status::OutOfMemory);
            Require(*scans <= kMaxScans);
        }
    }

    /// The destination may lack the last column and row of the reduced picture.
    void Run(int divisor, PixelView destination)
    {
        const bool inks = m_info.num_components == 4;
        if (inks && !m_info.saw_Adobe_marker && HasSubsampledChroma())
            m_info.jpeg_color_space = JCS_YCCK;
        m_info.scale_num = 1;
        m_info.scale_denom = divisor;
        const bool direct =
            !inks && (static_cast<int>(m_info.image_width) + divisor - 1) / divisor == destination.width;
        m_info.out_color_space = inks ? JCS_CMYK : direct ? ColourSpaceOf(destination.layout) : JCS_EXT_BGRA;
        Start();
        if (direct)
            ReadDirectly(destination);
        else
            ReadThroughRow(destination);
    }

private:
    /// Holds the limit where the count made beforehand was misled, by a file that changed since, for instance.
    static void LimitScans(j_common_ptr info)
    {
        if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
            static_cast<JpegErrors*>(info->err)->trap.Leave(Status::Corrupt);
    }

    /// What tells YCCK from CMYK where no marker does.
    bool HasSubsampledChroma() const
    {
        const auto samples = [&](int i) {
            return m_info.comp_info[i].h_samp_factor * m_info.comp_info[i].v_samp_factor;
        };
        return std::max(samples(1), samples(2)) < std::min(samples(0), samples(3));
    }

    /// Takes in all the scans of a file that has several.
    void Start()
    {
        const auto start = [&] { jpeg_start_decompress(&m_info); };
        Status status = m_errors.trap.Try(start);
        const bool cutBetweenScans = m_source.RanOut() && m_info.input_scan_number <= kMaxScans && m_info.coef &&
                                     m_info.input_iMCU_row == m_info.total_iMCU_rows;
        if (status == Status::Corrupt && cutBetweenScans) {
            m_info.unread_marker = JPEG_EOI; // in place of the segment that is incomplete
            status = m_errors.trap.Try(start);
        }
        Require(status == Status::Ok, status);
    }

    int ReadRows(std::span<JSAMPROW> rows)
    {
        JDIMENSION count = 0;
        m_errors.trap.Run([&] { count = jpeg_read_scanlines(&m_info, rows.data(), rows.size()); });
        Require(count > 0);
        return static_cast<int>(count);
    }

    void ReadDirectly(PixelView destination)
    {
        std::array<JSAMPROW, MAX_SAMP_FACTOR> rows{};
        for (int y = 0; y < destination.height;) {
            const int count = std::min<int>(rows.size(), destination.height - y);
            for (int i = 0; i < count; ++i)
                rows[i] = destination.Row(y + i);
            y += ReadRows(std::span(rows).first(count));
        }
    }

    void ReadThroughRow(PixelView destination)
    {
        std::vector<Bgra> row(m_info.output_width);
        auto* samples = reinterpret_cast<JSAMPROW>(row.data());
        const int flip = m_info.saw_Adobe_marker ? 255 : 0; // files with that marker store their inks inverted
        for (int y = 0; y < destination.height; ++y) {
            ReadRows({&samples, 1});
            if (m_info.out_color_space == JCS_CMYK) {
                for (Bgra& ink : row)
                    ink = FromInks(ink.blue ^ flip, ink.green ^ flip, ink.red ^ flip, ink.alpha ^ flip);
            }
            StoreRow(row, destination, y);
        }
    }

    JpegErrors m_errors;
    ChunkSource m_source;
    jpeg_progress_mgr m_scanLimit{LimitScans};
    JpegObject<jpeg_decompress_struct> m_info;
};

/// Baseline, extended and progressive frames, with Huffman or arithmetic coding.
bool IsSupportedFrame(BYTE marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

/// Nothing when the segment gives only the shape of a pixel.
std::optional<Resolution> ReadDensity(ByteReader& jfif)
{
    constexpr BYTE kInch = 1, kCentimetre = 2;
    jfif.Skip(2);
    const BYTE unit = jfif.U8();
    const WORD x = jfif.U16();
    const WORD y = jfif.U16();
    if (unit != kInch && unit != kCentimetre)
        return std::nullopt;
    return ToResolution(x, y, unit == kInch ? 1 : kCentimetresPerInch);
}

/// Reads the header without the library, which takes longer to set up than that.
class JpegDecoder final : public Decoder
{
public:
    explicit JpegDecoder(const Input& input) : m_input(input)
    {
        JpegSegments segments(input);
        std::optional<Resolution> density;
        std::optional<JpegSegment> exif;
        bool hasScan = false;
        while (const auto segment = segments.Next()) {
            if (IsSupportedFrame(segment->marker))
                ReadFrame(segments.Open(*segment));
            else if (const auto jfif = segments.Match(*segment, kJfifSegment); jfif && jfif->size >= 7)
                density = ReadDensity(segments.Open(*jfif));
            else if (!exif)
                exif = segments.Match(*segment, kExifSegment);
            hasScan = segment->marker == kJpegStartOfScan && segment->offset + segment->size < input.Size();
        }
        Require(hasScan && m_header.channels != 0);
        if (density)
            m_header.resolution = *density;
        else if (exif)
            m_header.resolution = ReadExifResolution(InputSlice(input, exif->offset, exif->size));
    }

    void Decode(PixelView destination) override { Decompression(m_input, m_header.size).Run(1, destination); }

private:
    void ReadFrame(ByteReader& frame)
    {
        const BYTE precision = frame.U8();
        const WORD height = frame.U16();
        const WORD width = frame.U16();
        const BYTE channels = frame.U8();
        Require(m_header.channels == 0 && precision == 8 && (channels == 1 || channels == 3 || channels == 4));
        m_header = {Format::Jpeg, CheckedSize(width, height), channels};
        Require(std::max(width, height) <= JPEG_MAX_DIMENSION);
        RequirePlausible(UINT64{width} * height, kMaxPixelsPerByte, m_input);
    }

    const Input& m_input;
};

} // namespace

std::unique_ptr<Decoder> OpenJpeg(const Input& input)
{
    return std::make_unique<JpegDecoder>(input);
}

void DecodeJpegReduced(const Input& input, int divisor, PixelView destination)
{
    const primitives::Size size = JpegDecoder(input).GetHeader().size;
    const auto fits = [&](int side, int whole) { return side == whole / divisor || side == (whole - 1) / divisor + 1; };
    Require(fits(destination.width, size.width) && fits(destination.height, size.height), Status::SizeMismatch);
    Decompression(input, size).Run(divisor, destination);
}

} // namespace formats
