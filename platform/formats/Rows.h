// Rows of pixels on their way from a file's own representation into the caller's.
#pragma once

#include "platform/primitives/Pixels.h"

#include <array>
#include <span>

namespace formats {

struct Bgra
{
    BYTE blue = 0;
    BYTE green = 0;
    BYTE red = 0;
    BYTE alpha = 255;
};

using Palette = std::array<Bgra, 256>;

/// A row of a view that has 4-byte pixels.
inline std::span<Bgra> RowOf(primitives::PixelView pixels, int y)
{
    return {reinterpret_cast<Bgra*>(pixels.Row(y)), static_cast<std::size_t>(pixels.width)};
}

/// From black to white.
Palette GreyPalette();

/// The colour of four inks on white paper, where 255 is full cover.
constexpr Bgra FromInks(int cyan, int magenta, int yellow, int black)
{
    const auto light = [black](int ink) { return static_cast<BYTE>(((255 - ink) * (255 - black) + 127) / 255); };
    return {light(yellow), light(magenta), light(cyan)};
}

/// Looks up one index for each of `pixels`. They have 1, 2, 4 or 8 bits, and the first is in the highest.
void ExpandIndices(const BYTE* indices, int bits, const Palette& palette, std::span<Bgra> pixels);

/// Puts pixels into row `y` of `destination` from column `x` on, as far as the row goes.
void StoreRow(std::span<const Bgra> pixels, primitives::PixelView destination, int y, int x = 0);

void Fill(primitives::PixelView destination, Bgra colour);

/// Sets the fourth byte of 4-byte pixels to 255.
void MakeOpaque(primitives::PixelView pixels);

} // namespace formats
