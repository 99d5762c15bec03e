/*
 * Brings palette indices and Bgra pixels into the rows of a caller's view. StoreRow wraps its
 * pixels as a view one row high and leaves the change of layout to Convert; Fill sends its colour
 * through StoreRow for each row.
 */
#include "platform/formats/Rows.h"

#include "platform/primitives/Convert.h"

#include <algorithm>
#include <vector>

namespace formats {

Palette GreyPalette()
{
    Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const auto grey = static_cast<BYTE>(i);
        palette[i] = {grey, grey, grey};
    }
    return palette;
}

void ExpandIndices(const BYTE* indices, int bits, const Palette& palette, std::span<Bgra> pixels)
{
    if (bits == 8) {
        for (Bgra& pixel : pixels)
            pixel = palette[*indices++];
        return;
    }
    std::size_t bit = 0;
    for (Bgra& pixel : pixels) {
        // With 2 bits, the third index starts at bit 4, so its byte is shifted right by 8 - 2 - 4
        // = 2 and masked with 3: 0x1B gives 2.
        pixel = palette[indices[bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1)];
        bit += bits;
    }
}

void StoreRow(std::span<const Bgra> pixels, primitives::PixelView destination, int y, int x)
{
    const auto width = static_cast<int>(std::min<std::size_t>(pixels.size(), destination.width - x));
    const primitives::ConstPixelView row{reinterpret_cast<const BYTE*>(pixels.data()), width, 1, std::ssize(pixels) * 4,
                                         primitives::Layout::Bgra32};
    primitives::Convert(row, destination.Crop({x, y, width, 1}));
}

void Fill(primitives::PixelView destination, Bgra colour)
{
    const std::vector<Bgra> row(destination.width, colour);
    for (int y = 0; y < destination.height; ++y)
        StoreRow(row, destination, y);
}

void MakeOpaque(primitives::PixelView pixels)
{
    // These pixels have no fourth byte, and RowOf would run past their row.
    if (pixels.layout == primitives::Layout::Bgr24)
        return;
    for (int y = 0; y < pixels.height; ++y) {
        for (Bgra& pixel : RowOf(pixels, y))
            pixel.alpha = 255;
    }
}

} // namespace formats
