// The resampler.
#pragma once

#include "platform/primitives/Pixels.h"

namespace primitives {

/// When shrinking, every filter widens to the whole footprint of a destination pixel, so none of them aliases.
enum class Filter
{
    Area, ///< the exact average of the covered source area
    Linear,
    Cubic,
    Lanczos,
};

/// What happens to the fourth byte of 4-byte pixels.
enum class FourthByte
{
    Resampled, ///< like the other three
    Weighting, ///< it is straight alpha: resampled, and the colours count by it, so hidden ones do not bleed
    Kept,      ///< the destination keeps its own
};

/// Stretches the whole of `source` over `placement`, a rectangle in the coordinates of `destination` that may reach
/// past it. Only the pixels inside both are computed and written. At the source's edges the filter is renormalised,
/// so they neither darken nor fade; at equal size the pixels are copied exactly. Both views have the same bytes per
/// pixel and do not overlap. False when work memory is short.
bool Resample(ConstPixelView source, PixelView destination, const Rect& placement, Filter filter,
              FourthByte fourthByte) noexcept;

/// Stretches the source over the whole destination.
inline bool Resample(ConstPixelView source, PixelView destination, Filter filter, FourthByte fourthByte) noexcept
{
    return Resample(source, destination, {0, 0, destination.width, destination.height}, filter, fourthByte);
}

/// The bytes of work memory for stretching a source over a whole destination: about a megabyte at most.
int ResampleWorkSize(Size source, Size destination, Filter filter) noexcept;

/// Stretches the source over the whole destination in the caller's work memory, which need not be aligned or cleared.
void ResampleWith(BYTE* work, ConstPixelView source, PixelView destination, Filter filter,
                  FourthByte fourthByte) noexcept;

} // namespace primitives
