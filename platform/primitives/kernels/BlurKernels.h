// The kernels of the blur. Their whole numbers are held in floats, which multiply and divide faster, and lose nothing:
// every sum is below 2^24, and a quotient below 256 by at most 2^16 is never rounded up to the next whole number.
#pragma once

#include "platform/primitives/kernels/Vectors.h"

namespace primitives::kernels {

static void ClearHidden(const BYTE* source, BYTE* destination, int width)
{
    InSteps(width, kLanes, [=](std::ptrdiff_t x, int count) KERNEL_INLINE {
        const Pixels pixels = LoadPixels(source + x * 4, Packing::Four, count);
        StorePixels(destination + x * 4, pixels & ~Pixels(pixels >> 24 == 0), Packing::Four, count);
    });
}

struct BlurSums
{
    Floats channels[4];
    Floats visibleWeight;
};

/// Two taps of one weight are added up first, two channels at a time.
KERNEL_HELPER void AddTaps(BlurSums& sums, Pixels one, Pixels other, float weight)
{
    const auto even = Pixels((Words(one) & 0xFF) + (Words(other) & 0xFF));
    const auto odd = Pixels((Words(one) >> 8) + (Words(other) >> 8));
    sums.channels[0] += ToFloats(even & 0xFFFF) * weight;
    sums.channels[1] += ToFloats(odd & 0xFFFF) * weight;
    sums.channels[2] += ToFloats(even >> 16) * weight;
    sums.channels[3] += ToFloats(odd >> 16) * weight;
    sums.visibleWeight += ToFloats(Pixels(2 + (one == 0) + (other == 0))) * weight; // true is -1
}

static void BlurRow(const BYTE* const* taps, const int* weights, int radius, BYTE* destination, int width)
{
    int wholeWeight = weights[radius];
    for (int i = 0; i < radius; ++i)
        wholeWeight += 2 * weights[i];

    InSteps(width, kLanes, [=](std::ptrdiff_t x, int count) KERNEL_INLINE {
        const auto tap = [=](int i) KERNEL_INLINE { return LoadPixels(taps[i] + x * 4, Packing::Four, count); };
        BlurSums sums = {};
        AddTaps(sums, tap(radius), Pixels{}, static_cast<float>(weights[radius]));
        for (int i = 0; i < radius; ++i)
            AddTaps(sums, tap(i), tap(2 * radius - i), static_cast<float>(weights[i]));

        // Without weight the sums are 0, and any divisor will do.
        const Floats divisor = sums.visibleWeight > 0 ? sums.visibleWeight : 1.0F;
        Pixels pixels = ToIntegers(sums.channels[3] / static_cast<float>(wholeWeight > 0 ? wholeWeight : 1)) << 24;
        for (int i = 0; i < 3; ++i)
            pixels |= ToIntegers(sums.channels[i] / divisor) << (8 * i);
        StorePixels(destination + x * 4, pixels, Packing::Four, count);
    });
}

} // namespace primitives::kernels
