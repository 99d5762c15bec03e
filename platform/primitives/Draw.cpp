#include "platform/primitives/Draw.h"

#include "platform/primitives/Convert.h"

#include <algorithm>

namespace primitives {
namespace {

/// The part of `area` that lies inside a picture; its sides are 0 when there is none.
Rect Clip(const Rect& area, Size picture)
{
    const auto clamp = [](INT64 edge, int side) { return static_cast<int>(std::clamp<INT64>(edge, 0, side)); };
    const int left = clamp(area.x, picture.width);
    const int top = clamp(area.y, picture.height);
    return {left, top, clamp(INT64{area.x} + area.width, picture.width) - left,
            clamp(INT64{area.y} + area.height, picture.height) - top};
}

} // namespace

bool Draw(ConstPixelView source, PixelView destination, const Rect& placement, Filter filter) noexcept
{
    const Rect visible = Clip(placement, destination.GetSize());
    if (visible.width <= 0 || visible.height <= 0)
        return true;
    const PixelView target = destination.Crop(visible);
    const Rect shifted = {placement.x - visible.x, placement.y - visible.y, placement.width, placement.height};

    if (source.GetSize() == Size{placement.width, placement.height}) {
        Convert(source.Crop({-shifted.x, -shifted.y, visible.width, visible.height}), target);
        return true;
    }

    const FourthByte fourthByte = source.layout == Layout::Bgra32 ? FourthByte::Weighting : FourthByte::Resampled;
    if (source.layout == target.layout)
        return Resample(source, target, shifted, filter, fourthByte);

    const Picture resampled = Picture::Allocate(target.GetSize(), source.layout);
    if (!resampled || !Resample(source, resampled.View(), shifted, filter, fourthByte))
        return false;
    Convert(resampled.View(), target);
    return true;
}

} // namespace primitives
