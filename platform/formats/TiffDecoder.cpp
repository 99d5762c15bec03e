#include "platform/formats/Tiff.h"
#include "platform/formats/TiffBlocks.h"
#include "platform/formats/TiffDirectory.h"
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

bool IsFax(WORD scheme)
{
    return scheme == COMPRESSION_CCITTRLE || scheme == COMPRESSION_CCITTRLEW || scheme == COMPRESSION_CCITTFAX3 ||
           scheme == COMPRESSION_CCITTFAX4;
}

/// Pictures hold their colours and a few further samples (alpha, and the spot colours and masks that editors keep),
/// a few dozen at the most. A count far beyond would only make each row cost more to read, for samples that no
/// picture has.
constexpr WORD kMostSamples = 64;

/// Grey, palette, RGB and CMYK pictures are put together here, block by block (a block is a strip or a tile), since
/// the library's own conversion premultiplies. The rarer colour models are left to that. TiffBlocks reads the blocks.
class TiffDecoder final : public Decoder
{
public:
    TiffDecoder(const Input& input, UINT64 largestStrip) : m_input(input), m_stream(input), m_tiff(Open(m_stream))
    {
        Require(m_tiff != nullptr);
        const auto compression = Field<WORD>(TIFFTAG_COMPRESSION);
        Require(TIFFIsCODECConfigured(compression));
        // The fax codecs code one sample of a bit a pixel; they would leave all further samples of a row unwritten.
        const auto samples = Field<WORD>(TIFFTAG_SAMPLESPERPIXEL);
        Require(samples <= kMostSamples && (samples == 1 || !IsFax(compression)));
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
        m_blocks.emplace(input, m_tiff.get(), m_block, m_rowSize, MemoryLimit(), largestStrip);
    }

    void Decode(PixelView destination) override
    {
        if (!m_samples)
            return DecodeByLibrary(destination);
        Require(m_rowSize * 8 >= UINT64{1} * m_block.width * m_samples->step * m_bits);
        const int planes = m_planar ? m_samples->ChannelCount() : 1;
        if (TIFFIsTiled(m_tiff.get())) {
            return m_blocks->ReadTiles(
                planes, destination.GetSize(), [&](int left, int top, const BYTE* block, UINT64 planeSize) {
                    const int width = std::min(m_block.width, destination.width - left);
                    const int height = std::min(m_block.height, destination.height - top);
                    StoreBlock(*m_samples, block, planes, planeSize, destination.Crop({left, top, width, height}));
                });
        }
        const bool rowByRow = m_blocks->ReadsRowByRow(planes);
        m_blocks->ReadRows(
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
        const int group = byStrip ? m_blocks->RowsForLibrary(image, planes, m_header.size) : 0; // 0 for whole strips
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
            // Before the library sizes a block for its data: it reads every plane of the planar pictures that it
            // converts, which are YCbCr of three samples.
            m_blocks->RequireBlocksHeld(planes);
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
        m_blocks->FeedLibrary(planes, group, destination.height, convert);
    }

    const Input& m_input;
    InputStream m_stream;
    TiffStream::Handle m_tiff;
    bool m_planar = false;
    int m_bits = 0;                       ///< of a sample
    std::optional<TiffSamples> m_samples; ///< nothing when the library converts them
    primitives::Size m_block;
    UINT64 m_rowSize = 0; ///< of a block, in one plane
    std::optional<TiffBlocks> m_blocks;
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
