// Turning the decompressed samples of a TIFF picture into pixels.
#pragma once

#include "platform/formats/Rows.h"

namespace formats {

struct TiffSamples
{
    enum class Colours
    {
        Indexed, ///< grey too
        Rgb,
        Inks,
    };

    enum class Alpha
    {
        None,
        Straight,
        Premultiplied,
    };

    /// The first sample of each channel of a row: the colours, then alpha.
    using Channels = std::array<const BYTE*, 5>;

    Colours colours = Colours::Rgb;
    Alpha alpha = Alpha::None;
    int bits = 8; ///< 8 or 16, in the machine's byte order; or 1, 2 or 4 for indices without alpha
    int step = 0; ///< bytes from one sample of a channel to the next
    Palette palette;

    int ColourCount() const { return colours == Colours::Indexed ? 1 : colours == Colours::Rgb ? 3 : 4; }
    int ChannelCount() const { return ColourCount() + (alpha != Alpha::None); }

    void ToPixels(const Channels& channels, std::span<Bgra> pixels) const;
};

} // namespace formats
