#include "platform/formats/TiffSamples.h"

#include <algorithm>
#include <bit>

namespace formats {
namespace {

Bgra Unpremultiply(Bgra pixel)
{
    const int alpha = pixel.alpha;
    const auto restore = [alpha](int colour) {
        return static_cast<BYTE>(alpha ? std::min(colour * 255 / alpha, 255) : 0);
    };
    return {restore(pixel.blue), restore(pixel.green), restore(pixel.red), pixel.alpha};
}

} // namespace

void TiffSamples::ToPixels(const Channels& channels, std::span<Bgra> pixels) const
{
    if (bits < 8)
        return ExpandIndices(channels[0], bits, palette, pixels);

    // Calls `update` with each pixel and the place of the highest byte of its samples.
    const auto forEach = [&](auto update) {
        const std::size_t distance = step;
        std::size_t at = bits == 16 && std::endian::native == std::endian::little ? 1 : 0;
        for (Bgra& pixel : pixels) {
            update(pixel, at);
            at += distance;
        }
    };
    const BYTE *first = channels[0], *second = channels[1], *third = channels[2], *fourth = channels[3];
    if (colours == Colours::Indexed)
        forEach([&](Bgra& pixel, std::size_t at) { pixel = palette[first[at]]; });
    else if (colours == Colours::Rgb)
        forEach([&](Bgra& pixel, std::size_t at) { pixel = {third[at], second[at], first[at]}; });
    else
        forEach([&](Bgra& pixel, std::size_t at) { pixel = FromInks(first[at], second[at], third[at], fourth[at]); });

    if (alpha != Alpha::None)
        forEach([opacity = channels[ColourCount()]](Bgra& pixel, std::size_t at) { pixel.alpha = opacity[at]; });
    if (alpha == Alpha::Premultiplied)
        std::ranges::transform(pixels, pixels.begin(), Unpremultiply);
}

} // namespace formats
