// Quarter turns and mirrors, which move pixels exactly.
#pragma once

#include "platform/primitives/Pixels.h"

namespace primitives {

/// A turn, and then possibly a mirror from left to right.
struct Orientation
{
    int quarterTurns = 0; ///< clockwise, 0 to 3
    bool mirrored = false;

    constexpr bool SwapsSides() const { return quarterTurns % 2 != 0; }
    constexpr Size Apply(Size size) const { return SwapsSides() ? Size{size.height, size.width} : size; }

    /// What makes a picture upright that is stored in an EXIF orientation; nothing for a value outside 2 to 8.
    static constexpr Orientation FromExif(unsigned exif)
    {
        constexpr Orientation kUpright[] = {{}, {}, {0, true}, {2}, {2, true}, {1, true}, {1}, {3, true}, {3}};
        return exif <= 8 ? kUpright[exif] : Orientation{};
    }
};

/// `destination` has the turned size and the source's bytes per pixel, and does not overlap the source.
/// With `keepFourthByte` only the colours move.
void Reorient(ConstPixelView source, PixelView destination, Orientation orientation,
              bool keepFourthByte = false) noexcept;

/// For the orientations that do not swap the sides.
void ReorientInPlace(PixelView pixels, Orientation orientation, bool keepFourthByte = false) noexcept;

} // namespace primitives
