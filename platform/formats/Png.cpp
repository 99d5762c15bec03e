/*
 * Reads and writes PNG through libpng, whose reading and writing calls run inside PngObject::Run,
 * so that an error ends in the trap with a status. PngDecoder reads the chunks before the pixels
 * in its constructor and fills the header from them. Decode goes on from that place in the input,
 * so it has to come second. WritePng makes a library object for the one call and lets Append
 * collect the bytes.
 */
#include "platform/formats/Png.h"

#include "platform/formats/ByteReader.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include <png.h>

namespace formats {
namespace {

using primitives::Layout;

/// The best that deflate can do.
constexpr UINT64 kMaxCompression = 1032;

/// The library's two structures, silent, with their errors led into a trap.
struct PngObject
{
    enum class Use
    {
        Reading,
        Writing,
    };

    // A missing info structure is left for Run to report: throwing for it here would skip the
    // destructor and leak png. Allocate already uses this object while the library creates its
    // first structure, which works because the members are initialised before the body runs.
    explicit PngObject(Use purpose) : use(purpose)
    {
        const auto create = use == Use::Reading ? png_create_read_struct_2 : png_create_write_struct_2;
        png = create(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Ignore, this, Allocate, nullptr);
        Require(png != nullptr, Status::OutOfMemory);
        png_set_error_fn(png, this, Fail, Ignore);
        info = png_create_info_struct(png);
    }

    PngObject(const PngObject&) = delete;

    ~PngObject()
    {
        if (use == Use::Reading)
            png_destroy_read_struct(&png, &info, nullptr);
        else
            png_destroy_write_struct(&png, &info);
    }

    template <class Calls>
    void Run(const Calls& calls)
    {
        Require(info != nullptr, Status::OutOfMemory);
        trap.Run(calls);
    }

    static void Ignore(png_structp, png_const_charp) {}

    static void Fail(png_structp png, png_const_charp)
    {
        auto& self = *static_cast<PngObject*>(png_get_error_ptr(png));
        const Status otherwise = self.use == Use::Reading ? Status::Corrupt : Status::InvalidArgument;
        self.trap.Leave(self.shortOfMemory ? Status::OutOfMemory : otherwise);
    }

    static png_voidp Allocate(png_structp png, png_alloc_size_t size)
    {
        void* block = std::malloc(size);
        static_cast<PngObject*>(png_get_mem_ptr(png))->shortOfMemory |= block == nullptr;
        return block;
    }

    Use use;
    ErrorTrap trap;
    bool shortOfMemory = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

class PngDecoder final : public Decoder
{
public:
    explicit PngDecoder(const Input& input) : m_reader(input)
    {
        png_structp png = m_library.png;
        png_infop info = m_library.info;
        m_library.Run([&] {
            png_set_read_fn(png, &m_reader, Read);
            // Of the optional chunks only two matter. The others are passed over, and so may have any size.
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
            // The negative count above also covers the optional chunks that libpng knows, except
            // tRNS, so pHYs has to be allowed again, and after that call.
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, reinterpret_cast<const BYTE*>("pHYs"), 1);
            png_set_chunk_malloc_max(png, 0);
            png_read_info(png, info);
        });
        const int colourType = png_get_color_type(png, info);
        m_header.format = Format::Png;
        m_header.size = CheckedSize(png_get_image_width(png, info), png_get_image_height(png, info));
        // Palette pictures carry the colour bit too, and so count as three channels.
        m_header.channels = colourType & PNG_COLOR_MASK_COLOR ? 3 : 1;
        m_header.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        m_header.resolution =
            ToResolution(png_get_x_pixels_per_meter(png, info), png_get_y_pixels_per_meter(png, info), kMetresPerInch);
        // Refuses a header that claims more pixels than the file could hold at the best
        // compression. For 10000 by 10000 pixels of 24 bits, 300000000 bytes divided by 1032 ask
        // for a file of at least 290697 bytes.
        Require(png_get_rowbytes(png, info) * m_header.size.height / kMaxCompression <= input.Size());
    }

    void Decode(primitives::PixelView destination) override
    {
        png_structp png = m_library.png;
        int passes = 0;
        m_library.Run([&] {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_bgr(png);
            if (destination.layout != Layout::Bgra32)
                png_set_strip_alpha(png);
            // Takes effect only on pixels without alpha at this point, so the alpha that a Bgra32
            // destination asks for is kept.
            if (destination.layout != Layout::Bgr24)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, m_library.info);
        });
        // png_read_row writes rows of the library's size, which would overrun a destination with
        // shorter ones.
        Require(std::cmp_equal(png_get_rowbytes(png, m_library.info), destination.RowBytes()));
        m_library.Run([&] {
            // An interlaced picture takes seven passes, each adding pixels to the same rows, which
            // must keep what earlier passes wrote.
            for (int pass = 0; pass < passes; ++pass) {
                for (int y = 0; y < destination.height; ++y)
                    png_read_row(png, destination.Row(y), nullptr);
            }
        });
    }

private:
    static void Read(png_structp png, png_bytep bytes, std::size_t count)
    {
        if (static_cast<ByteReader*>(png_get_io_ptr(png))->Read({bytes, count}) != count)
            png_error(png, "cut short");
    }

    ByteReader m_reader;
    PngObject m_library{PngObject::Use::Reading};
};

void Append(png_structp png, png_bytep bytes, std::size_t count)
{
    // Leaves directly, since png_error would go through Fail and come out as InvalidArgument.
    if (!TryAppend(*static_cast<std::vector<BYTE>*>(png_get_io_ptr(png)), {bytes, count}))
        static_cast<PngObject*>(png_get_error_ptr(png))->trap.Leave(Status::OutOfMemory);
}

} // namespace

std::unique_ptr<Decoder> OpenPng(const Input& input)
{
    return std::make_unique<PngDecoder>(input);
}

void WritePng(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded)
{
    PngObject library(PngObject::Use::Writing);
    png_structp png = library.png;
    png_infop info = library.info;
    library.Run([&] {
        // The flush callback does nothing but must be given: the library's default would take the
        // vector's address for a FILE.
        png_set_write_fn(png, &encoded, Append, [](png_structp) {});
        png_set_IHDR(png, info, pixels.width, pixels.height, 8,
                     pixels.layout == Layout::Bgra32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // PNG stores whole pixels per metre: 96 per inch become 3780.
        png_set_pHYs(png, info, std::lround(options.resolution.x / kMetresPerInch),
                     std::lround(options.resolution.y / kMetresPerInch), PNG_RESOLUTION_METER);
        // Several times as fast as the defaults, for files that are about a tenth larger.
        png_set_compression_level(png, 2);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
        png_write_info(png, info);
        png_set_bgr(png);
        // When writing, a filler makes the library drop the fourth byte of each pixel; the 0 is
        // not used.
        if (pixels.layout == Layout::Bgrx32)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < pixels.height; ++y)
            png_write_row(png, pixels.Row(y));
        png_write_end(png, nullptr);
    });
}

} // namespace formats
