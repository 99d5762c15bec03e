/*
 * Decodes the first frame of a GIF with giflib, which pulls its bytes from a ByteReader through a
 * callback. The constructor reads up to the first image's descriptor, collecting the transparent
 * index from the extensions on the way, so the header is complete before any pixel is decoded.
 * Decode carries on from that place in the stream, which makes it good for one call per decoder.
 */
#include "platform/formats/Gif.h"

#include "platform/formats/ByteReader.h"
#include "platform/formats/Rows.h"

#include <gif_lib.h>

namespace formats {
namespace {

/// A code of 12 bits stands for at most 4096 pixels.
constexpr UINT64 kMaxPixelsPerByte = 2731;

struct Pass
{
    int firstRow;
    int step;
};

constexpr Pass kPlainPasses[] = {{0, 1}};
// A frame of 10 rows arrives in the order 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr Pass kInterlacedPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

struct CloseGif
{
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

/// The first frame on its logical screen, which grows when the frame reaches beyond it.
class GifDecoder final : public Decoder
{
public:
    explicit GifDecoder(const Input& input) : m_reader(input)
    {
        // A failed open leaves no object to ask for its error, so the code comes back through this
        // variable.
        int error = 0;
        m_gif.reset(DGifOpen(&m_reader, Read, &error));
        Require(m_gif != nullptr, StatusOfError(error));
        FindFirstFrame();
        const GifImageDesc& frame = m_gif->Image;
        Require(frame.Width > 0 && frame.Height > 0);
        m_header.format = Format::Gif;
        // A screen 100 wide with a frame 20 wide at column 90 becomes 110 wide.
        m_header.size = CheckedSize(std::max(m_gif->SWidth, frame.Left + frame.Width),
                                    std::max(m_gif->SHeight, frame.Top + frame.Height));
        m_header.channels = 3;
        m_header.hasAlpha = m_transparent != NO_TRANSPARENT_COLOR;
        // 4096 pixels in 12 bits are 4096 * 8 / 12 = 2730.7 a byte, rounded up. The area is that
        // of the grown screen and is multiplied in 64 bits.
        RequirePlausible(UINT64{1} * m_header.size.width * m_header.size.height, kMaxPixelsPerByte, input);
    }

    void Decode(primitives::PixelView destination) override
    {
        const GifImageDesc& frame = m_gif->Image;
        const Palette palette = MakePalette();
        // The screen reaches at least to the frame's far edges, so equal sizes mean that the frame
        // starts at 0, 0 and covers everything. Otherwise the pixels around it need a colour
        // first.
        if (primitives::Size{frame.Width, frame.Height} != destination.GetSize())
            Fill(destination, palette[m_header.hasAlpha ? m_transparent : 0]);

        std::vector<BYTE> indices(frame.Width);
        std::vector<Bgra> row(frame.Width);
        for (const Pass& pass : frame.Interlace ? std::span<const Pass>(kInterlacedPasses) : kPlainPasses) {
            for (int y = pass.firstRow; y < frame.Height; y += pass.step) {
                Check(DGifGetLine(m_gif.get(), indices.data(), frame.Width));
                ExpandIndices(indices.data(), 8, palette, row);
                StoreRow(row, destination, frame.Top + y, frame.Left);
            }
        }
    }

private:
    static int Read(GifFileType* gif, GifByteType* bytes, int count)
    {
        return static_cast<int>(static_cast<ByteReader*>(gif->UserData)->Read({bytes, bytes + count}));
    }

    static Status StatusOfError(int error)
    {
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? Status::OutOfMemory : Status::Corrupt;
    }

    void Check(int result) const { Require(result == GIF_OK, StatusOfError(m_gif->Error)); }

    void FindFirstFrame()
    {
        // Stops at the first record that is no extension; a file that ends before any image is
        // corrupt.
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        for (Check(DGifGetRecordType(m_gif.get(), &record)); record == EXTENSION_RECORD_TYPE;
             Check(DGifGetRecordType(m_gif.get(), &record)))
            ReadExtension();
        Require(record == IMAGE_DESC_RECORD_TYPE);
        Check(DGifGetImageHeader(m_gif.get()));
    }

    void ReadExtension()
    {
        int code = 0;
        GifByteType* block = nullptr; // begins with its length
        Check(DGifGetExtension(m_gif.get(), &code, &block));
        GraphicsControlBlock control{};
        // The last graphics control block before the image decides, even if it takes transparency
        // back.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            m_transparent = control.TransparentColor;
        // The remaining blocks must be drained, or the next record type would be read from the
        // middle of this extension.
        while (block)
            Check(DGifGetExtensionNext(m_gif.get(), &block));
    }

    Palette MakePalette() const
    {
        // The frame's own colours go before the shared ones, and grey stands in when there are
        // neither.
        const ColorMapObject* map = m_gif->Image.ColorMap ? m_gif->Image.ColorMap : m_gif->SColorMap;
        Palette palette = map ? Palette() : GreyPalette();
        for (int i = 0; map && i < map->ColorCount; ++i)
            palette[i] = {map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red};
        if (m_header.hasAlpha)
            palette[m_transparent].alpha = 0;
        return palette;
    }

    // Declared before m_gif, so it is destroyed after it: giflib holds its address in UserData.
    ByteReader m_reader;
    std::unique_ptr<GifFileType, CloseGif> m_gif;
    int m_transparent = NO_TRANSPARENT_COLOR;
};

} // namespace

std::unique_ptr<Decoder> OpenGif(const Input& input)
{
    return std::make_unique<GifDecoder>(input);
}

} // namespace formats
