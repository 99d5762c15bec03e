// Resampling between any two layouts.
#pragma once

#include "platform/primitives/Resample.h"

namespace primitives {

/// Resample for views whose layouts may differ, with alpha treated as the layouts say. False when memory is short.
bool Draw(ConstPixelView source, PixelView destination, const Rect& placement, Filter filter) noexcept;

} // namespace primitives
