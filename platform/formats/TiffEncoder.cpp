/*
 * Encodes a pixel view as an LZW-compressed RGB or RGBA TIFF in memory. WriteTiff() opens the
 * library on a VectorStream over the caller's vector, sets the fields through Describe() before
 * the first row, then converts and writes the rows from top to bottom. A failed library call ends
 * the encoding through Check().
 */
#include "platform/formats/Tiff.h"
#include "platform/formats/TiffLibrary.h"

#include <algorithm>
#include <utility>

namespace formats {
namespace {

class VectorStream final : public TiffStream
{
public:
    explicit VectorStream(std::vector<BYTE>& bytes) : m_bytes(bytes) {}

private:
    UINT64 Size() const override { return m_bytes.size(); }

    std::size_t WriteAt(UINT64 offset, std::span<const BYTE> bytes) noexcept override
    {
        return CatchAs(std::size_t{0}, [&] {
            // Grows the vector but never shrinks it, as the library also goes back to patch
            // offsets: 4 bytes written at offset 4 of 100 leave the size at 100.
            m_bytes.resize(std::max(m_bytes.size(), offset + bytes.size()));
            std::ranges::copy(bytes, m_bytes.data() + offset);
            return bytes.size();
        });
    }

    std::vector<BYTE>& m_bytes;
};

/// Only a lack of memory makes the library fail here.
void Check(bool succeeded)
{
    Require(succeeded, Status::OutOfMemory);
}

void Describe(TIFF* tiff, primitives::Size size, int samples, Resolution resolution)
{
    constexpr int kPixelsPerStrip = 1 << 16;
    // COMPRESSION comes before PREDICTOR, a field the library knows only once the LZW codec is
    // set. A strip holds about 65536 pixels: 65 rows at a width of 1000, and at least one row
    // however wide the picture.
    const std::pair<DWORD, int> fields[] = {
        {TIFFTAG_IMAGEWIDTH, size.width},
        {TIFFTAG_IMAGELENGTH, size.height},
        {TIFFTAG_BITSPERSAMPLE, 8},
        {TIFFTAG_SAMPLESPERPIXEL, samples},
        {TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB},
        {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG},
        {TIFFTAG_COMPRESSION, COMPRESSION_LZW},
        {TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL},
        {TIFFTAG_ROWSPERSTRIP, std::clamp(kPixelsPerStrip / size.width, 1, size.height)},
        {TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH},
    };
    for (const auto& [tag, value] : fields)
        Check(TIFFSetField(tiff, tag, value));
    Check(TIFFSetField(tiff, TIFFTAG_XRESOLUTION, double{resolution.x}));
    Check(TIFFSetField(tiff, TIFFTAG_YRESOLUTION, double{resolution.y}));
    // Declares the fourth sample as alpha that isn't multiplied into the colours. SAMPLESPERPIXEL
    // must already be set, as the library checks the count of extra samples against it.
    const WORD straightAlpha = EXTRASAMPLE_UNASSALPHA;
    if (samples == 4)
        Check(TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &straightAlpha));
}

} // namespace

void WriteTiff(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded)
{
    const int samples = pixels.layout == primitives::Layout::Bgra32 ? 4 : 3;
    VectorStream stream(encoded);
    // Declared after the stream, so that the handle is closed while the stream still exists.
    const TiffStream::Handle tiff = stream.Open("w", platform::kMaxBlockSize);
    Check(tiff != nullptr);
    Describe(tiff.get(), pixels.GetSize(), samples, options.resolution);

    std::vector<BYTE> row(pixels.RowBytes());
    for (int y = 0; y < pixels.height; ++y) {
        const BYTE* from = pixels.Row(y);
        BYTE* to = row.data();
        for (int x = 0; x < pixels.width; ++x, from += BytesPerPixel(pixels.layout), to += samples) {
            // Turns blue, green, red into the red, green, blue that PHOTOMETRIC_RGB means: 10, 20,
            // 30 becomes 30, 20, 10.
            std::reverse_copy(from, from + 3, to);
            if (samples == 4)
                to[3] = from[3];
        }
        Check(TIFFWriteScanline(tiff.get(), row.data(), y) == 1);
    }
    // Writes the last strip and the directory while a failure can still be reported; closing a
    // TIFF returns no result.
    Check(TIFFFlush(tiff.get()));
}

} // namespace formats
