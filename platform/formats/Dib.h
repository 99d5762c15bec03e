// The device-independent bitmap, which BMP and ICO files hold.
#pragma once

#include "platform/formats/ByteReader.h"
#include "platform/formats/Decoder.h"
#include "platform/formats/Rows.h"

namespace formats {

inline constexpr DWORD kDibInfoHeaderSize = 40;

/// The bytes of a row, which is padded to a multiple of 4.
constexpr UINT64 DibStride(UINT64 width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

class DibDecoder final : public Decoder
{
public:
    /// The bitmap's header lies at `start`, and its pixels at `pixelOffset` or, when that points into the header,
    /// after its palette. That of an icon counts the rows of a mask into its height.
    DibDecoder(Format format, const Input& input, UINT64 start, UINT64 pixelOffset);

    void Decode(primitives::PixelView destination) override;

private:
    enum class Compression : DWORD
    {
        None = 0,
        Rle8 = 1,
        Rle4 = 2,
        BitFields = 3,
        AlphaBitFields = 6,
    };

    bool IsRunLength() const { return m_compression == Compression::Rle8 || m_compression == Compression::Rle4; }
    /// The picture's row for the file's `index`th.
    int RowAt(int index) const { return m_topDown ? index : m_header.size.height - 1 - index; }

    DWORD ReadInfo(DWORD headerSize);
    void ReadMasks(UINT64 start, DWORD headerSize);
    void ReadPalette(DWORD count, int entrySize);

    void DecodeRows(primitives::PixelView destination);
    void DecodeRuns(primitives::PixelView destination);
    void ApplyIconMask(primitives::PixelView destination);

    ByteReader m_reader;
    int m_bits = 0;
    Compression m_compression = Compression::None;
    bool m_topDown = false;
    std::array<DWORD, 4> m_masks{}; ///< red, green, blue, alpha
    Palette m_palette;
    UINT64 m_pixelOffset = 0;
};

} // namespace formats
