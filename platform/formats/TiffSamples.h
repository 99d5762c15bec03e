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

    /// The first 8-bit sample of each channel of a row: the colours, then alpha.
    using Channels = std::array<const BYTE*, 5>;

    Colours colours = Colours::Rgb;
    Alpha alpha = Alpha::None;
    int step = 1;    ///< samples from one pixel to the next
    Palette palette; ///< by 8-bit sample

    int ColourCount() const { return colours == Colours::Indexed ? 1 : colours == Colours::Rgb ? 3 : 4; }
    int ChannelCount() const { return ColourCount() + (alpha != Alpha::None); }

    void ToPixels(const Channels& channels, std::span<Bgra> pixels) const;
};

/// Makes `samples` of 8 bits from stored ones of 1 to 16 bits, or of 32. Shorter ones are spread over 0 to 255, and
/// longer ones keep their highest bits.
void ToEightBits(const BYTE* stored, int bits, std::span<BYTE> samples);

} // namespace formats
