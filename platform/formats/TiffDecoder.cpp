#include "platform/formats/Tiff.h"
#include "platform/formats/TiffCopy.h"
#include "platform/formats/TiffDirectory.h"
#include "platform/formats/TiffInflate.h"
#include "platform/formats/TiffLibrary.h"
#include "platform/formats/TiffSamples.h"

namespace formats {
namespace {

using primitives::PixelView;
using Alpha = TiffSamples::Alpha;
using Colours = TiffSamples::Colours;

class InputStream final : public TiffStream
{
public:
    explicit InputStream(const Input& input) : m_reader(input) {}

private:
    UINT64 Size() const override { return m_reader.Size(); }

    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) noexcept override
    {
        m_reader.Seek(offset);
        return m_reader.Read(bytes.first(std::min(bytes.size(), Size() - std::min(offset, Size()))));
    }

    ByteReader m_reader;
};

/// The most bytes of samples that one compressed byte can stand for.
UINT64 BestCompression(WORD scheme, UINT64 rowSize)
{
    switch (scheme) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
    case COMPRESSION_LZW:
        return 2731;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return 8 * rowSize; // a row that repeats takes a bit
    default:
        return 1 << 15;
    }
}

bool IsDeflate(WORD scheme)
{
    return scheme == COMPRESSION_DEFLATE || scheme == COMPRESSION_ADOBE_DEFLATE;
}

/// Whether the library's codec for `scheme` decodes a strip row by row as it decodes it whole, damaged or not.
/// PackBits cuts a run that goes on into the next row, and the fax codecs recover from damage in other ways (their
/// samples of one bit cost little held whole).
bool DecodesRowByRow(WORD scheme)
{
    switch (scheme) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        return true;
    default:
        return false;
    }
}

/// Grey, palette, RGB and CMYK pictures are put together here, block by block (a block is a strip or a tile), since
/// the library's own conversion premultiplies. The rarer colour models are left to that.
///
/// Strips are read whole, or a row at a time when they are larger than `largestStrip` (all planes together), so
/// that a picture stored in a few large strips is not held a second time. Both roads give the same pixels for any
/// file: a row that the library cannot decode by itself is taken from a whole read of its strip, as the other road
/// takes it.
class TiffDecoder final : public Decoder
{
public:
    TiffDecoder(const Input& input, UINT64 largestStrip)
        : m_input(input), m_largestStrip(largestStrip), m_stream(input), m_tiff(Open(m_stream))
    {
        Require(m_tiff && TIFFIsCODECConfigured(Field<WORD>(TIFFTAG_COMPRESSION)));
        m_header.format = Format::Tiff;
        m_header.size = CheckedSize(Field<DWORD>(TIFFTAG_IMAGEWIDTH), Field<DWORD>(TIFFTAG_IMAGELENGTH));
        m_planar = Field<WORD>(TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
        m_bits = Field<WORD>(TIFFTAG_BITSPERSAMPLE);
        Require((m_bits >= 1 && m_bits <= 16) || m_bits == 32);
        m_samples = DescribeSamples(input);
        std::array<char, 1024> reason{};
        Require(m_samples || TIFFRGBAImageOK(m_tiff.get(), reason.data()));
        const bool grey = m_samples && m_samples->colours == Colours::Indexed &&
                          Field<WORD>(TIFFTAG_PHOTOMETRIC) != PHOTOMETRIC_PALETTE;
        m_header.channels = grey ? 1 : m_samples && m_samples->colours == Colours::Inks ? 4 : 3;
        m_header.hasAlpha = m_samples && m_samples->alpha != Alpha::None;
        if (const auto unit = Field<WORD>(TIFFTAG_RESOLUTIONUNIT); unit != RESUNIT_NONE)
            m_header.resolution = ToResolution(Field<float>(TIFFTAG_XRESOLUTION), Field<float>(TIFFTAG_YRESOLUTION),
                                               unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1);
        MeasureBlocks(input);
    }

    void Decode(PixelView destination) override
    {
        if (!m_samples)
            return DecodeByLibrary(destination);
        Require(m_rowSize * 8 >= UINT64{1} * m_block.width * m_samples->step * m_bits);
        const int planes = m_planar ? m_samples->ChannelCount() : 1;
        if (TIFFIsTiled(m_tiff.get()))
            return DecodeTiles(*m_samples, planes, destination);
        const bool rowByRow = ReadsRowByRow(planes);
        ReadRows(
            planes, rowByRow ? 1 : m_block.height, destination.height, rowByRow,
            [&](int top, int count, const BYTE* rows, UINT64 planeSize) {
                StoreBlock(*m_samples, rows, planes, planeSize, destination.Crop({0, top, destination.width, count}));
            });
    }

private:
    /// The first picture in `stream`, which must outlive the handle.
    TiffStream::Handle Open(InputStream& stream) const { return stream.Open("rm", MemoryLimit()); }

    /// The largest single allocation that the library may make for the picture.
    UINT64 MemoryLimit() const { return std::clamp<UINT64>(m_input.Size(), 256 << 20, platform::kMaxBlockSize); }

    /// The field's value or default; 0 when it has neither.
    template <class Value>
    Value Field(DWORD tag) const
    {
        Value value{};
        TIFFGetFieldDefaulted(m_tiff.get(), tag, &value);
        return value;
    }

    std::optional<Colours> FindColours()
    {
        switch (Field<WORD>(TIFFTAG_PHOTOMETRIC)) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE:
            return Colours::Indexed;
        case PHOTOMETRIC_RGB:
            return Colours::Rgb;
        case PHOTOMETRIC_SEPARATED:
            return Colours::Inks;
        case PHOTOMETRIC_YCBCR: // which the JPEG codec can convert as it decodes
            if (Field<WORD>(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG && !m_planar &&
                TIFFSetField(m_tiff.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                return Colours::Rgb;
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    /// The meaning of the sample after the colours.
    Alpha FindAlpha(const Input& input, Colours colours) const
    {
        WORD count = 0;
        const WORD* kinds = nullptr;
        TIFFGetFieldDefaulted(m_tiff.get(), TIFFTAG_EXTRASAMPLES, &count, &kinds);
        if (count != 0 && kinds[0] != EXTRASAMPLE_UNSPECIFIED)
            return kinds[0] == EXTRASAMPLE_ASSOCALPHA ? Alpha::Premultiplied : Alpha::Straight;
        // Old writers stored RGB with alpha without saying so. The library makes up the field when it is missing.
        const TiffDirectory stored = TiffReader(input).First();
        const bool untold = !stored.entries.empty() && !stored.Find(TIFFTAG_EXTRASAMPLES);
        return colours == Colours::Rgb && untold ? Alpha::Straight : Alpha::None;
    }

    Palette MakePalette() const
    {
        const auto model = Field<WORD>(TIFFTAG_PHOTOMETRIC);
        Palette palette = GreyPalette();
        if (model == PHOTOMETRIC_MINISWHITE)
            std::ranges::reverse(palette);
        if (model == PHOTOMETRIC_PALETTE) {
            const WORD *red = nullptr, *green = nullptr, *blue = nullptr;
            Require(m_bits <= 8 && TIFFGetField(m_tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue));
            for (std::size_t sample = 0; sample < palette.size(); ++sample) {
                const auto level = [&](const WORD* levels) {
                    return static_cast<BYTE>(levels[sample >> (8 - m_bits)] >> 8);
                };
                palette[sample] = {level(blue), level(green), level(red)};
            }
        }
        return palette;
    }

    std::optional<TiffSamples> DescribeSamples(const Input& input)
    {
        const auto colours = FindColours();
        if (!colours)
            return std::nullopt;
        const int count = Field<WORD>(TIFFTAG_SAMPLESPERPIXEL);
        TiffSamples samples{*colours, Alpha::None, m_planar ? 1 : count};
        Require(count >= samples.ColourCount() && Field<WORD>(TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_IEEEFP);
        if (count > samples.ColourCount())
            samples.alpha = FindAlpha(input, *colours);
        if (*colours == Colours::Indexed)
            samples.palette = MakePalette();
        return samples;
    }

    void MeasureBlocks(const Input& input)
    {
        TIFF* tiff = m_tiff.get();
        const bool tiled = TIFFIsTiled(tiff);
        const primitives::Size size = m_header.size;
        m_block = tiled ? CheckedSize(Field<DWORD>(TIFFTAG_TILEWIDTH), Field<DWORD>(TIFFTAG_TILELENGTH))
                        : CheckedSize(size.width, std::min<DWORD>(Field<DWORD>(TIFFTAG_ROWSPERSTRIP), size.height));
        m_rowSize = tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
        const UINT64 blockSize = platform::BlockSize(m_rowSize, m_block.height).value_or(0);
        Require(blockSize != 0);

        // All the blocks count, with what they have beyond the picture's edges and in samples that are not used.
        const UINT64 bytes = blockSize * (tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff));
        const UINT64 samplesPerByte = std::max(8 / m_bits, 1);
        Require(bytes <= UINT64{8} * platform::kMaxBlockSize);
        // Twice the best, since the last blocks may be stored short.
        const UINT64 compression = 2 * BestCompression(Field<WORD>(TIFFTAG_COMPRESSION), m_rowSize);
        RequirePlausible(bytes * samplesPerByte, compression * samplesPerByte, input);
    }

    /// For a block that is not listed, the library would hand out the start of the file.
    void RequireListed(DWORD index) const
    {
        Require(TIFFGetStrileOffset(m_tiff.get(), index) != 0 || Field<WORD>(TIFFTAG_COMPRESSION) != COMPRESSION_NONE);
    }

    bool ReadsRowByRow(int planes) const
    {
        return m_rowSize * m_block.height * planes > m_largestStrip && !TIFFIsTiled(m_tiff.get()) &&
               DecodesRowByRow(Field<WORD>(TIFFTAG_COMPRESSION)) && (planes == 1 || !HasHugeJpegTables());
    }

    /// JPEG tables are the one large field that each plane's handle holds again. Real ones take a few KB; a picture
    /// whose tables are far larger is read by strip, which holds them once.
    bool HasHugeJpegTables() const
    {
        constexpr DWORD kLargestTables = 1 << 20;
        DWORD size = 0;
        const void* tables = nullptr;
        return Field<WORD>(TIFFTAG_COMPRESSION) == COMPRESSION_JPEG &&
               TIFFGetField(m_tiff.get(), TIFFTAG_JPEGTABLES, &size, &tables) && size > kLargestTables;
    }

    /// Decodes strip `index` of `tiff` whole into `samples`, which holds `size` bytes. What the strip's data does not
    /// cover reads as zeros, whatever the buffer held before.
    void ReadStrip(TIFF* tiff, DWORD index, BYTE* samples, UINT64 size) const
    {
        RequireListed(index);
        if (IsDeflate(Field<WORD>(TIFFTAG_COMPRESSION))) {
            Require(ReadDeflateStrip(tiff, index, samples, size, DeflateTrailer(index)) > 0);
            return;
        }
        std::fill_n(samples, size, BYTE{0});
        Require(TIFFReadEncodedStrip(tiff, index, samples, static_cast<tmsize_t>(size)) > 0);
    }

    /// The last 4 bytes of a strip's data, as the first handle finds it.
    std::optional<DWORD> DeflateTrailer(DWORD index) const
    {
        const UINT64 offset = TIFFGetStrileOffset(m_tiff.get(), index);
        const UINT64 size = TIFFGetStrileByteCount(m_tiff.get(), index);
        std::array<BYTE, 4> trailer{};
        if (size < trailer.size() || offset > UINT64{0} - size || m_input.ReadAt(offset + size - 4, trailer) != 4)
            return std::nullopt;
        return LoadNumber(trailer, ByteOrder::Big);
    }

    /// The first row of strip `index`, as `tiff` lays out its strips now.
    static DWORD FirstRowOfStrip(TIFF* tiff, DWORD index)
    {
        DWORD height = 0, rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<DWORD>(rowsPerStrip, 1, std::max<DWORD>(height, 1));
        return index % std::max<DWORD>((height + rowsPerStrip - 1) / rowsPerStrip, 1) * rowsPerStrip;
    }

    void DecodeTiles(const TiffSamples& samples, int planes, PixelView destination)
    {
        TIFF* tiff = m_tiff.get();
        const UINT64 planeSize = m_rowSize * m_block.height;
        const auto block = platform::PixelBlock::Allocate(planeSize * planes);
        Require(static_cast<bool>(block), Status::OutOfMemory);

        for (int top = 0; top < destination.height; top += m_block.height) {
            const int height = std::min(m_block.height, destination.height - top);
            for (int left = 0; left < destination.width; left += m_block.width) {
                const int width = std::min(m_block.width, destination.width - left);
                for (int plane = 0; plane < planes; ++plane) {
                    const DWORD index = TIFFComputeTile(tiff, left, top, 0, plane);
                    RequireListed(index);
                    BYTE* stored = block.data() + plane * planeSize;
                    std::fill_n(stored, planeSize, BYTE{0});
                    Require(TIFFReadEncodedTile(tiff, index, stored, static_cast<tmsize_t>(planeSize)) > 0);
                }
                StoreBlock(samples, block.data(), planes, planeSize, destination.Crop({left, top, width, height}));
            }
        }
    }

    /// The rows of one plane, read a row at a time through a handle of the plane's own. A row that the library
    /// cannot decode by itself, such as one beyond the end of a damaged strip's data, comes with the rest of its
    /// strip from a whole read of that strip, which decodes what it can.
    struct PlaneRows
    {
        TIFF* tiff;
        int plane;
        DWORD strip = ~DWORD{0};
        platform::PixelBlock whole; ///< the strip read whole, once a row of it failed
    };

    void ReadRow(PlaneRows& rows, int y, BYTE* row) const
    {
        const DWORD strip = TIFFComputeStrip(rows.tiff, y, rows.plane);
        if (strip != rows.strip) {
            RequireListed(strip);
            rows.strip = strip;
            rows.whole = {};
        }
        if (!rows.whole) {
            std::fill_n(row, m_rowSize, BYTE{0}); // a row decoded short reads as zeros, as in a whole strip
            if (TIFFReadScanline(rows.tiff, row, y, rows.plane) > 0)
                return;
            const UINT64 size = TIFFStripSize64(rows.tiff);
            rows.whole = platform::PixelBlock::Allocate(size);
            Require(static_cast<bool>(rows.whole), Status::OutOfMemory);
            ReadStrip(rows.tiff, strip, rows.whole.data(), size);
        }
        const UINT64 offset = (y - FirstRowOfStrip(rows.tiff, strip)) * m_rowSize;
        Require(offset + m_rowSize <= rows.whole.size());
        std::copy_n(rows.whole.data() + offset, m_rowSize, row);
    }

    /// Hands `visit` the picture's rows, `group` rows of each plane at a time (fewer at the end), as the rows of a
    /// strip are laid out; it holds no more than that. Read whole, a group is a strip. The library decodes a strip
    /// again from its start whenever the strip that it reads changes, so read by row, each plane of a planar
    /// picture is read through a handle of its own.
    template <class Visit>
    void ReadRows(int planes, int group, int height, bool rowByRow, Visit visit)
    {
        TIFF* tiff = m_tiff.get();
        std::vector<std::unique_ptr<TiffCopy>> copies;
        std::vector<PlaneRows> planeRows;
        for (int plane = 0; rowByRow && plane < planes; ++plane) {
            if (plane > 0)
                copies.push_back(std::make_unique<TiffCopy>(m_input, tiff, MemoryLimit()));
            planeRows.push_back({plane > 0 ? copies.back()->get() : tiff, plane});
            // A row that is a whole strip would be inflated by libdeflate, whose answer is not that of zlib for every
            // strip; see ReadDeflateStrip.
            if (IsDeflate(Field<WORD>(TIFFTAG_COMPRESSION)))
                TIFFSetField(planeRows.back().tiff, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
        }
        const UINT64 planeSize =
            rowByRow ? m_rowSize * group : std::max<UINT64>(TIFFStripSize64(tiff), m_rowSize * group);
        const auto rows = platform::PixelBlock::Allocate(planeSize * planes);
        Require(static_cast<bool>(rows), Status::OutOfMemory);

        for (int top = 0; top < height; top += group) {
            const int count = std::min(group, height - top);
            for (int plane = 0; plane < planes; ++plane) {
                BYTE* stored = rows.data() + plane * planeSize;
                if (!rowByRow) {
                    ReadStrip(tiff, TIFFComputeStrip(tiff, top, plane), stored, planeSize);
                    continue;
                }
                for (int y = top; y < top + count; ++y)
                    ReadRow(planeRows[plane], y, stored + (y - top) * m_rowSize);
            }
            visit(top, count, rows.data(), planeSize);
        }
    }

    /// `planeSize` bytes apart, `block` holds the rows of each plane.
    void StoreBlock(const TiffSamples& samples, const BYTE* block, int planes, UINT64 planeSize,
                    PixelView destination) const
    {
        const std::size_t rowLength = std::size_t{1} * destination.width * samples.step;
        std::vector<BYTE> eightBits(rowLength * planes);
        TiffSamples::Channels channels{};
        for (int i = 0; i < samples.ChannelCount(); ++i)
            channels[i] = eightBits.data() + i * (m_planar ? rowLength : 1);
        std::vector<Bgra> row(destination.width);
        for (int y = 0; y < destination.height; ++y) {
            for (int plane = 0; plane < planes; ++plane) {
                const BYTE* stored = block + plane * planeSize + y * m_rowSize;
                ToEightBits(stored, m_bits, std::span(eightBits).subspan(plane * rowLength, rowLength));
            }
            samples.ToPixels(channels, row);
            StoreRow(row, destination, y);
        }
    }

    /// The rarer colour models, converted by the library's own routine for the rows of a strip, which is handed the
    /// rows as they are read: whole strips, or a row (or a row of YCbCr blocks) at a time from large ones. Tiles and
    /// the planar pictures that it cannot be handed are converted by the library a band at a time.
    void DecodeByLibrary(PixelView destination)
    {
        const int width = destination.width;
        TIFFRGBAImage image{};
        std::array<char, 1024> reason{};
        Require(TIFFRGBAImageBegin(&image, m_tiff.get(), 1, reason.data()));
        const std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
        image.orientation = image.req_orientation = ORIENTATION_TOPLEFT; // as stored

        const int planes = image.isContig ? 1 : image.samplesperpixel;
        const bool byStrip = !TIFFIsTiled(m_tiff.get()) && (planes == 1 || planes == 3 || planes == 4);
        const int group = byStrip ? RowsAtOnce(image, planes).value_or(0) : 0; // 0 for whole strips
        const int bandHeight = std::min(group != 0 ? group : m_block.height, destination.height);
        const auto band = platform::PixelBlock::Allocate(platform::BlockSize(width, bandHeight, 4).value_or(0));
        Require(static_cast<bool>(band), Status::OutOfMemory);
        auto* packed = reinterpret_cast<DWORD*>(band.data());
        std::vector<Bgra> row(width);
        const auto store = [&](int top, int count) {
            for (int y = 0; y < count; ++y) {
                std::ranges::transform(std::span(packed + y * width, width), row.begin(), [](DWORD pixel) {
                    return Bgra{static_cast<BYTE>(TIFFGetB(pixel)), static_cast<BYTE>(TIFFGetG(pixel)),
                                static_cast<BYTE>(TIFFGetR(pixel))};
                });
                StoreRow(row, destination, top + y);
            }
        };
        if (!byStrip) {
            for (int top = 0; top < destination.height; top += bandHeight) {
                const int rows = std::min(bandHeight, destination.height - top);
                image.row_offset = top;
                Require(TIFFRGBAImageGet(&image, packed, width, rows));
                store(top, rows);
            }
            return;
        }

        const auto convert = [&](int top, int count, const BYTE* rows, UINT64 planeSize) {
            auto* samples = const_cast<BYTE*>(rows);
            count = std::min(count, destination.height - top);
            const auto width32 = static_cast<uint32_t>(width);
            const auto height32 = static_cast<uint32_t>(count);
            if (image.isContig) {
                image.put.contig(&image, packed, 0, top, width32, height32, 0, 0, samples);
            } else {
                BYTE* alpha = image.alpha && planes > 3 ? samples + 3 * planeSize : nullptr;
                image.put.separate(&image, packed, 0, top, width32, height32, 0, 0, samples, samples + planeSize,
                                   samples + 2 * planeSize, alpha);
            }
            store(top, count);
        };
        if (group == 0)
            return ReadRows(planes, m_block.height, destination.height, false, convert);

        // A picture that ends inside a row of YCbCr blocks still has that row whole, which the library reads only for
        // a picture that seems to take it all.
        const int height = (destination.height + group - 1) / group * group;
        struct Length // put back however the reading ends
        {
            void Set(uint32_t length, uint32_t strip) const
            {
                TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, length);
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, strip);
            }
            ~Length() { Set(rows, stripRows); }
            TIFF* tiff;
            uint32_t rows, stripRows;
        };
        const Length stored{m_tiff.get(), static_cast<uint32_t>(destination.height),
                            Field<DWORD>(TIFFTAG_ROWSPERSTRIP)};
        const bool oneStrip = stored.stripRows >= stored.rows;
        stored.Set(height, oneStrip ? std::max<DWORD>(stored.stripRows, height) : stored.stripRows);
        ReadRows(planes, group, height, true, convert);
    }

    /// How many rows at a time the library's conversion can be handed from a strip too large to be read whole: a
    /// row, or a row of YCbCr blocks. Nothing where whole strips are read.
    std::optional<int> RowsAtOnce(const TIFFRGBAImage& image, int planes) const
    {
        TIFF* tiff = m_tiff.get();
        if (!ReadsRowByRow(planes) || (!image.isContig && planes < 3))
            return std::nullopt;
        if (image.photometric != PHOTOMETRIC_YCBCR || !image.isContig)
            return 1;
        WORD across = 0, down = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        // Blocks of `down` rows are stored whole, and strips before the last hold whole ones; their bytes must divide
        // into rows, since the library measures a row as that share of a row of blocks.
        const UINT64 blockRow = (UINT64{1} * m_header.size.width + across - 1) / std::max<WORD>(across, 1) *
                                (UINT64{across} * down + 2) * m_bits / 8;
        const bool oneStrip = m_block.height == m_header.size.height;
        if (down == 0 || (!oneStrip && m_block.height % down != 0) || blockRow != m_rowSize * down)
            return std::nullopt;
        return down;
    }

    const Input& m_input;
    UINT64 m_largestStrip;
    InputStream m_stream;
    TiffStream::Handle m_tiff;
    bool m_planar = false;
    int m_bits = 0;                       ///< of a sample
    std::optional<TiffSamples> m_samples; ///< nothing when the library converts them
    primitives::Size m_block;
    UINT64 m_rowSize = 0; ///< of a block, in one plane
};

} // namespace

std::unique_ptr<Decoder> OpenTiff(const Input& input)
{
    return OpenTiff(input, kLargestWholeStrip);
}

std::unique_ptr<Decoder> OpenTiff(const Input& input, UINT64 largestWholeStrip)
{
    return std::make_unique<TiffDecoder>(input, largestWholeStrip);
}

} // namespace formats
