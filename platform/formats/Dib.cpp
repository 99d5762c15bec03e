/*
 * Decodes device-independent bitmaps in two stages that share one reader. The constructor reads
 * the header, the channel masks and the palette in the order of the file, and refuses a picture
 * that the input is too short for. Decode then goes to the pixels and expands runs or rows with
 * the bit count, masks and palette of the first stage. An icon's mask is read last, from where the
 * colour rows end.
 */
#include "platform/formats/Dib.h"

#include "platform/primitives/Convert.h"

#include <bit>
#include <cstdlib>

namespace formats {
namespace {

using primitives::Layout;
using primitives::PixelView;

constexpr DWORD kCoreHeaderSize = 12;

/// A run of 255 pixels takes two bytes.
constexpr UINT64 kMaxPixelsPerByte = 128;

/// Takes one channel out of a pixel and spreads it over 0 to 255.
class BitField
{
public:
    /// `absent` is the value of a channel without bits.
    BitField(DWORD mask, BYTE absent)
        : m_shift(mask == 0 ? 0 : std::max<int>(std::countr_zero(mask), std::bit_width(mask) - 8)),
          m_mask(mask >> m_shift)
    {
        // The shift drops the low bits of a channel wider than eight, so m_mask is at most 255 and
        // fits the table. 0x7C00 shifts by 10 to 31, and level 16 becomes 16 * 255 / 31 = 131. A
        // mask of 0 fills only level 0, which every pixel then reads.
        for (DWORD value = 0; value <= m_mask; ++value)
            m_levels[value] = m_mask == 0 ? absent : static_cast<BYTE>(value * 255 / m_mask);
    }

    BYTE operator()(DWORD pixel) const { return m_levels[pixel >> m_shift & m_mask]; }

private:
    int m_shift;
    DWORD m_mask;
    std::array<BYTE, 256> m_levels{};
};

bool HasVisiblePixel(PixelView pixels)
{
    for (int y = 0; y < pixels.height; ++y) {
        if (std::ranges::any_of(RowOf(pixels, y), &Bgra::alpha))
            return true;
    }
    return false;
}

} // namespace

DibDecoder::DibDecoder(Format format, const Input& input, UINT64 start, UINT64 pixelOffset) : m_reader(input)
{
    m_header.format = format;
    m_header.channels = 3;
    m_reader.Seek(start);
    const DWORD headerSize = m_reader.U32();
    const DWORD colours = ReadInfo(headerSize);
    ReadMasks(start, headerSize);
    // An icon has alpha even without an alpha channel, since its mask supplies it.
    m_header.hasAlpha = format == Format::Ico || m_masks[3] != 0;

    const bool offsetGiven = pixelOffset > m_reader.Position();
    if (m_bits <= 8) {
        const int entrySize = headerSize == kCoreHeaderSize ? 3 : 4;
        // The gap before the pixels bounds the palette: from 54 to 118 there is room for 64 / 4 =
        // 16 colours, whatever the header claims.
        const UINT64 room = offsetGiven ? (pixelOffset - m_reader.Position()) / entrySize : m_palette.size();
        ReadPalette(std::min<UINT64>({colours != 0 ? colours : 1U << m_bits, room, m_palette.size()}), entrySize);
    }
    m_pixelOffset = offsetGiven ? pixelOffset : m_reader.Position();
    // With the offset inside the input, the subtraction below can't wrap.
    Require(m_reader.Good() && m_pixelOffset < input.Size());

    // 64 bits keep the products below from overflowing. Two rows of three 24-bit pixels need 12 +
    // 9 = 21 bytes, not 24.
    const UINT64 width = m_header.size.width, height = m_header.size.height;
    if (IsRunLength())
        RequirePlausible(width * height, kMaxPixelsPerByte, input);
    else // some writers leave out the padding of the last row
        Require(DibStride(width, m_bits) * (height - 1) + (width * m_bits + 7) / 8 <= input.Size() - m_pixelOffset);
}

/// Answers the number of colours in the palette, or 0 for as many as the bits can tell apart.
DWORD DibDecoder::ReadInfo(DWORD headerSize)
{
    const bool core = headerSize == kCoreHeaderSize;
    Require(core || (headerSize >= kDibInfoHeaderSize && headerSize <= 124));
    // Core sides are unsigned, so only the longer headers can give a negative height, which means
    // top-down.
    const auto readSide = [&] { return core ? INT64{m_reader.U16()} : static_cast<INT32>(m_reader.U32()); };
    const INT64 width = readSide();
    const INT64 height = readSide();
    m_reader.Skip(2); // planes
    m_bits = m_reader.U16();
    Require(m_bits == 24 || (m_bits <= 32 && std::has_single_bit<unsigned>(m_bits)));
    m_topDown = height < 0;
    // An icon's header says 32 by 64 for a picture of 32 by 32. The constructor must have set the
    // format by now.
    m_header.size = CheckedSize(width, std::abs(height) / (m_header.format == Format::Ico ? 2 : 1));
    if (core)
        return 0;

    // The file can hold any number here; the check below refuses those that the enum doesn't name.
    m_compression = static_cast<Compression>(m_reader.U32());
    const bool masked = m_compression == Compression::BitFields || m_compression == Compression::AlphaBitFields;
    Require(
        m_compression == Compression::None || (masked && m_bits >= 16) ||
        (IsRunLength() && m_header.format == Format::Bmp && m_bits == (m_compression == Compression::Rle8 ? 8 : 4)));
    m_reader.Skip(4); // the size of the pixel data
    const DWORD perMetreX = m_reader.U32();
    const DWORD perMetreY = m_reader.U32();
    // For example, 3780 dots per metre give about 96 per inch.
    m_header.resolution = ToResolution(perMetreX, perMetreY, kMetresPerInch);
    return m_reader.U32();
}

/// Leaves the reader at the palette.
void DibDecoder::ReadMasks(UINT64 start, DWORD headerSize)
{
    UINT64 end = start + headerSize;
    if (m_compression == Compression::BitFields || m_compression == Compression::AlphaBitFields) {
        // They follow the first 40 bytes, whether the header counts them as its own or not.
        const bool alpha = m_compression == Compression::AlphaBitFields || headerSize >= kDibInfoHeaderSize + 16;
        // Each mask is cut to the bits of a pixel. An alpha mask of 0xFF000000 thus becomes 0 for
        // 16-bit pixels, and the picture counts as opaque.
        m_reader.Seek(start + kDibInfoHeaderSize);
        for (DWORD& mask : std::span(m_masks).first(alpha ? 4 : 3))
            mask = m_reader.U32() & ~DWORD{0} >> (32 - m_bits);
        // Three masks behind a 40-byte header move the palette to 52, four to 56; a longer header
        // that contains them keeps its own end.
        end = std::max(end, m_reader.Position());
    } else if (m_bits == 16) {
        m_masks = {0x7C00, 0x03E0, 0x001F};
    } else {
        m_masks = {0xFF0000, 0xFF00, 0xFF, m_bits == 32 && m_header.format == Format::Ico ? 0xFF000000 : 0};
    }
    m_reader.Seek(end);
}

void DibDecoder::ReadPalette(DWORD count, int entrySize)
{
    for (Bgra& colour : std::span(m_palette).first(count)) {
        // Braces evaluate their parts from left to right, so the bytes are read as blue, green,
        // red.
        colour = {m_reader.U8(), m_reader.U8(), m_reader.U8()};
        m_reader.Skip(entrySize - 3);
    }
}

void DibDecoder::Decode(PixelView destination)
{
    m_reader.Seek(m_pixelOffset);
    if (IsRunLength())
        DecodeRuns(destination);
    else
        DecodeRows(destination);
    // Icons are never run-length coded, so DecodeRows has just left the reader at the mask.
    if (m_header.format == Format::Ico && destination.layout == Layout::Bgra32)
        ApplyIconMask(destination);
}

void DibDecoder::DecodeRows(PixelView destination)
{
    const int width = destination.width;
    const std::size_t pixelSize = m_bits / 8;
    const bool plain = m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF && m_bits > 16 &&
                       (m_masks[3] == 0 || m_masks[3] == 0xFF000000);
    const Layout plainLayout = m_bits == 24 ? Layout::Bgr24 : m_masks[3] != 0 ? Layout::Bgra32 : Layout::Bgrx32;
    const BitField red(m_masks[0], 0), green(m_masks[1], 0), blue(m_masks[2], 0), alpha(m_masks[3], 255);
    std::vector<BYTE> stored(DibStride(width, m_bits));
    std::vector<Bgra> row(plain ? 0 : width);

    for (int i = 0; i < destination.height; ++i) {
        // Padding may be missing, pixels may not: 9 of 12 bytes are enough for three 24-bit
        // pixels.
        Require(m_reader.Read(stored) * 8 >= std::size_t{1} * width * m_bits);
        const PixelView target = destination.Crop({0, RowAt(i), width, 1});
        if (plain) {
            primitives::Convert({stored.data(), width, 1, std::ssize(stored), plainLayout}, target);
            if (plainLayout == Layout::Bgrx32)
                MakeOpaque(target);
            continue;
        }
        if (m_bits <= 8)
            ExpandIndices(stored.data(), m_bits, m_palette, row);
        // Indexed rows skip this loop, as ExpandIndices has filled them.
        for (int x = 0; m_bits > 8 && x < width; ++x) {
            const DWORD pixel = LoadNumber({stored.data() + x * pixelSize, pixelSize}, ByteOrder::Little);
            row[x] = {blue(pixel), green(pixel), red(pixel), alpha(pixel)};
        }
        StoreRow(row, target, 0);
    }
}

/// Pixels that the runs pass over have the palette's first colour, and runs that leave their row are cut.
void DibDecoder::DecodeRuns(PixelView destination)
{
    constexpr BYTE kEndOfRow = 0, kEndOfBitmap = 1, kJump = 2;
    Fill(destination, m_palette[0]);
    std::array<BYTE, 256> indices{};
    std::array<Bgra, 255> run;
    int x = 0;
    for (int row = 0; row < destination.height;) {
        const BYTE repeats = m_reader.U8();
        const BYTE code = m_reader.U8();
        // Only the marks that would follow the last pixel may be missing.
        Require(m_reader.Good() || (row == destination.height - 1 && x == destination.width));
        int length = 0;
        if (repeats != 0) {
            length = repeats;
            // With 4 bits the code holds two indices, which alternate along the run.
            std::fill_n(indices.data(), length, code);
        } else if (code == kEndOfRow) {
            x = 0;
            ++row;
        } else if (code == kEndOfBitmap) {
            return;
        } else if (code == kJump) {
            // A jump can leave the picture: x is clamped at the end of the loop, and a row beyond
            // the last ends it.
            x += m_reader.U8();
            row += m_reader.U8();
        } else {
            length = code;
            // Literal indices are padded to 16 bits: five of 4 bits take 4 bytes. The longest run,
            // 255 of 8 bits, takes 256 and just fits the array.
            m_reader.Read(std::span(indices).first((length * m_bits + 15) / 16 * 2));
            Require(m_reader.Good());
        }
        // Only marks, whose length is 0, change the row, so a run has a valid one here.
        if (length != 0 && x < destination.width) {
            ExpandIndices(indices.data(), m_bits, m_palette, std::span(run).first(length));
            StoreRow(std::span(run).first(length), destination, RowAt(row), x);
        }
        x = std::min(x + length, destination.width);
    }
}

/// The mask follows the colours. It counts for 32-bit pixels only when their alpha is all zero.
void DibDecoder::ApplyIconMask(PixelView destination)
{
    if (m_masks[3] != 0 && HasVisiblePixel(destination))
        return;
    std::vector<BYTE> mask(DibStride(destination.width, 1));
    // A set bit means transparent, the highest bit being leftmost: pixel 10 is bit 0x20 of byte 1.
    // When the mask ends early, the remaining rows keep their alpha.
    for (int i = 0; i < destination.height && m_reader.Read(mask) == mask.size(); ++i) {
        const std::span<Bgra> row = RowOf(destination, RowAt(i));
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x].alpha = mask[x / 8] & 0x80 >> x % 8 ? 0 : 255;
    }
}

} // namespace formats
