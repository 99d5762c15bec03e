/*
 * Compresses pixels with libjpeg-turbo and gathers the output in a vector, a chunk at a time.
 * Library errors leave by longjmp, which runs no destructors, so WriteJpeg builds whatever owns
 * memory before it enters the trap. Inside the trap are plain library calls, in the order the
 * library demands.
 */
#include "platform/formats/Bytes.h"
#include "platform/formats/ExifWriter.h"
#include "platform/formats/Jpeg.h"
#include "platform/formats/JpegLibrary.h"

#include <cmath>
#include <memory>

namespace formats {
namespace {

/// Appends the library's output to a vector.
class VectorDestination : public jpeg_destination_mgr
{
public:
    VectorDestination(std::vector<BYTE>& bytes, ErrorTrap& trap)
        : jpeg_destination_mgr{},
          m_bytes(bytes),
          m_trap(trap),
          m_chunk(std::make_unique_for_overwrite<BYTE[]>(kChunkSize))
    {
        // Counts the whole chunk as unused, so nothing is appended and the pointers are merely
        // set.
        init_destination = [](j_compress_ptr info) { Of(info).Flush(kChunkSize); };
        // The library calls this with the chunk full and expects all of it to be taken, whatever
        // free_in_buffer says.
        empty_output_buffer = [](j_compress_ptr info) { return Of(info).Flush(0); };
        term_destination = [](j_compress_ptr info) { Of(info).Flush(info->dest->free_in_buffer); };
    }

private:
    static constexpr std::size_t kChunkSize = 16 << 10;

    static VectorDestination& Of(j_compress_ptr info) { return *static_cast<VectorDestination*>(info->dest); }

    boolean Flush(std::size_t unused)
    {
        // An exception must not cross the library's frames, so a failed append jumps to the trap
        // instead.
        if (!TryAppend(m_bytes, std::span(m_chunk.get(), kChunkSize - unused)))
            m_trap.Leave(Status::OutOfMemory);
        next_output_byte = m_chunk.get();
        free_in_buffer = kChunkSize;
        return TRUE;
    }

    std::vector<BYTE>& m_bytes;
    ErrorTrap& m_trap;
    std::unique_ptr<BYTE[]> m_chunk; ///< on the heap, for threads of a small stack
};

UINT16 ToDensity(float dpi)
{
    // The field has 16 bits and a density of 0 is avoided: 0.3 becomes 1 and 70000 becomes 65535.
    return static_cast<UINT16>(std::clamp(std::lround(dpi), 1L, 0xFFFFL));
}

void Configure(jpeg_compress_struct& info, primitives::ConstPixelView pixels, const WriteOptions& options)
{
    info.image_width = pixels.width;
    info.image_height = pixels.height;
    info.input_components = BytesPerPixel(pixels.layout);
    info.in_color_space = ColourSpaceOf(pixels.layout);
    // Derives the file's colour space from in_color_space, which must be set by now, and resets
    // the density, which must therefore follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.density_unit = 1; // inches
    info.X_density = ToDensity(options.resolution.x);
    info.Y_density = ToDensity(options.resolution.y);
}

} // namespace

void WriteJpeg(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded)
{
    Require(std::max(pixels.width, pixels.height) <= JPEG_MAX_DIMENSION, Status::InvalidArgument);
    const auto segments = options.metadata ? MakeMetadataSegments(*options.metadata) : std::vector<MetadataSegment>();
    std::vector<JSAMPROW> rows(pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        rows[y] = const_cast<JSAMPROW>(pixels.Row(y));
    // 3000 rows of 12000 bytes reserve 1024 + 4500000 bytes.
    encoded.reserve(std::size_t{1024} + pixels.RowBytes() * pixels.height / 8); // spares most photos a move

    // Declared first and so destroyed last, as the two objects below refer to it.
    JpegErrors errors;
    VectorDestination destination(encoded, errors.trap);
    JpegObject<jpeg_compress_struct> info(errors);
    errors.trap.Run([&] {
        jpeg_create_compress(&info);
        info.dest = &destination;
        Configure(info, pixels, options);
        jpeg_start_compress(&info, TRUE);
        // Extra segments are accepted only between the start and the first row.
        for (const MetadataSegment& segment : segments)
            jpeg_write_marker(&info, segment.marker, segment.content.data(), segment.content.size());
        // One call takes all the rows, since the destination never suspends the library.
        jpeg_write_scanlines(&info, rows.data(), rows.size());
        jpeg_finish_compress(&info);
    });
}

} // namespace formats
