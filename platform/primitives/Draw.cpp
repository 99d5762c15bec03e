/*
 * Clips the placement to the destination and then takes the shortest way: a plain conversion at
 * equal size, resampling straight into the target at equal layout, or else resampling into a
 * temporary picture that is converted afterwards.
 */
#include "platform/primitives/Draw.h"

#include "platform/primitives/Convert.h"

namespace primitives {

bool Draw(ConstPixelView source, PixelView destination, const Rect& placement, Filter filter) noexcept
{
    const Rect visible = destination.Clip(placement);
    // Nothing visible is a success, not an error.
    if (visible.width <= 0 || visible.height <= 0)
        return true;
    const PixelView target = destination.Crop(visible);
    // The placement as seen from the cropped target. A placement at x = -10 stays at -10, and the
    // unscaled copy then starts at source column 10.
    const Rect shifted = {placement.x - visible.x, placement.y - visible.y, placement.width, placement.height};

    if (source.GetSize() == Size{placement.width, placement.height}) {
        Convert(source.Crop({-shifted.x, -shifted.y, visible.width, visible.height}), target);
        return true;
    }

    const FourthByte fourthByte = source.layout == Layout::Bgra32 ? FourthByte::Weighting : FourthByte::Resampled;
    if (source.layout == target.layout)
        return Resample(source, target, shifted, filter, fourthByte);

    // Only the visible part is allocated, however large the placement is.
    const Picture resampled = Picture::Allocate(target.GetSize(), source.layout);
    if (!resampled || !Resample(source, resampled.View(), shifted, filter, fourthByte))
        return false;
    Convert(resampled.View(), target);
    return true;
}

} // namespace primitives
