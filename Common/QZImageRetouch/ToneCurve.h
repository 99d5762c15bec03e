// The one curve that the seven tone values make.
#pragma once

#include "platform/primitives/Pixels.h"
#include "sdk/ImageRetouch.h"

#include <array>

namespace retouch {

/// How far Blacks and Whites of 100 move their end of the scale, which runs from 0 to 1.
inline constexpr double kEndTravel = 0.4;

/// Levels are light to the power of 1 / kGamma.
inline constexpr double kGamma = 2.2;

/// The Brightness that doubles the ratio of a level's distances from black and from white.
inline constexpr double kBrightnessPerDoubling = 50;

/// Where a level from 0 to 1 goes. Never falls as the level rises; a value beyond its range counts as the range's end.
double ToneLevel(const RetouchTone& tone, double level);

/// A table for the colour bytes; the identity at first.
class ToneCurve
{
public:
    ToneCurve();

    /// Applies `tone` after what the curve does already.
    void Append(const RetouchTone& tone);

    /// The views have one size and layout. A fourth byte is copied.
    void Apply(primitives::ConstPixelView source, primitives::PixelView destination) const;

private:
    std::array<BYTE, 256> m_table;
};

} // namespace retouch
