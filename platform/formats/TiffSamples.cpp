/*
 * Turns rows of decompressed samples into Bgra pixels. ToEightBits brings samples of other depths
 * to bytes, and ToPixels reads bytes through one pointer per channel and a common step, which
 * suits interleaved and separate channels alike.
 */
#include "platform/formats/TiffSamples.h"

#include <algorithm>
#include <bit>

namespace formats {
namespace {

// Divides the colour by alpha, rounding down: 64 at alpha 128 gives 64 * 255 / 128 = 127. The cap
// catches colours above their alpha, and alpha 0 gives black.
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
    // Calls `update` with each pixel and the place of its samples.
    const auto forEach = [&](auto update) {
        const std::size_t distance = step;
        std::size_t at = 0;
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

    // Alpha follows the colours, at channel 1, 3 or 4. It is set after them because the branches
    // above assign whole pixels.
    if (alpha != Alpha::None)
        forEach([opacity = channels[ColourCount()]](Bgra& pixel, std::size_t at) { pixel.alpha = opacity[at]; });
    if (alpha == Alpha::Premultiplied)
        std::ranges::transform(pixels, pixels.begin(), Unpremultiply);
}

void ToEightBits(const BYTE* stored, int bits, std::span<BYTE> samples)
{
    if (bits == 8) {
        std::copy_n(stored, samples.size(), samples.data());
        return;
    }
    if (bits % 8 == 0) { // the library has put these into the machine's byte order
        const std::size_t size = bits / 8;
        const std::size_t highest = std::endian::native == std::endian::little ? size - 1 : 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = stored[i * size + highest];
        return;
    }
    const DWORD mask = (1U << bits) - 1;
    // Spreads short samples evenly: 4 bits give 0xFFFF / 15 = 4369, so 15 becomes 65535 >> 8 = 255
    // and 8 becomes 34952 >> 8 = 136.
    const DWORD scale = bits < 8 ? 0xFFFF / mask : 0;
    // Each call starts on a byte boundary, so rows padded to whole bytes need a call each.
    DWORD pending = 0;
    int pendingBits = 0;
    for (BYTE& sample : samples) {
        for (; pendingBits < bits; pendingBits += 8)
            pending = pending << 8 | *stored++;
        pendingBits -= bits;
        // Bits already used stay above the wanted ones, and the mask drops them.
        const DWORD value = pending >> pendingBits & mask;
        sample = static_cast<BYTE>(bits < 8 ? value * scale >> 8 : value >> (bits - 8));
    }
}

} // namespace formats
