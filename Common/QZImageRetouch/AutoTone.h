// Finding the tone values that a picture needs, from its histogram.
#pragma once

#include "platform/primitives/Pixels.h"
#include "sdk/ImageRetouch.h"

namespace retouch {

/// Corrects only what falls outside the usual, so a well-exposed picture gets values near 0. One that is all of one
/// brightness gets 0. Fully transparent pixels do not count.
RetouchTone DetectTone(primitives::ConstPixelView picture);

} // namespace retouch
