// The kernels of the resampler.
#pragma once

#include "platform/primitives/kernels/Vectors.h"

namespace primitives::kernels {

/// Adds the weighted bytes of eight pixels to one vector for each channel. Bytes 1 and 2 are masked where they lie,
/// which saves two shifts; StoreInterleaved scales their sums back.
template <bool kByAlpha>
KERNEL_HELPER void AddWeighted(Floats* planes, Pixels pixels, float weight)
{
    // With kByAlpha, colours are weighted by alpha as well, so a fully transparent pixel adds
    // nothing to them. StoreSums later divides by the summed alpha.
    const Floats fourth = ToFloats(pixels >> 24) * weight;
    const auto weighted = [=](UINT32 mask) KERNEL_INLINE {
        // ToFloats converts signed integers. The largest masked value, 0xFF0000, is still positive
        // and is exact in a float.
        return kByAlpha ? ToFloats(pixels & mask) * fourth : ToFloats(pixels & mask) * weight;
    };
    planes[0] += weighted(0xFF);
    planes[1] += weighted(0xFF00);
    planes[2] += weighted(0xFF0000);
    planes[3] += fourth;
}

// Turns four channel vectors into eight pixels of four floats each, and changes `planes` on the
// way.
KERNEL_HELPER void StoreInterleaved(float* to, Floats* planes)
{
    planes[1] *= 0x1p-8F;
    planes[2] *= 0x1p-16F;
    TransposeHalves(planes);
    // After the transposition, planes[i] holds pixel i in its low half and pixel i + 4 in its high
    // half, hence the distance of 16 floats.
    for (int i = 0; i < 4; ++i)
        StoreHalves(to + 4 * i, to + 4 * i + 16, Pixels(planes[i]));
}

/// Rows are read a few at a time, which keeps them in the cache at any stride; in between, `line` holds planes.
template <bool kByAlpha>
KERNEL_HELPER void SumRowsInGroups(RowTaps taps, int bytes, float* line)
{
    constexpr int kGroup = 8;
    constexpr int kBytesAhead = 1024;
    for (int begin = 0; begin < taps.count; begin += kGroup) {
        const int end = begin + kGroup < taps.count ? begin + kGroup : taps.count;
        // Each source byte becomes one float, so `at` is both a byte offset into the row and an
        // index into `line`. A short last step still writes 32 floats, so `line` needs room for a
        // multiple of 32.
        InSteps(bytes, kVectorBytes, [=](std::ptrdiff_t at, int count) KERNEL_INLINE {
            Floats planes[4];
            // The first group starts from zero; later ones resume from the sums left in `line`.
            // With 20 rows, the groups of rows 0 to 7 and 8 to 15 leave planes there, and rows 16
            // to 19 replace them with interleaved pixels.
            for (int i = 0; i < 4; ++i)
                planes[i] = begin == 0 ? Floats{} : Load<Floats>(line + at + i * kLanes);
            for (int row = begin; row < end; ++row) {
                const BYTE* pixels = taps.first + row * taps.stride + at;
                Prefetch(pixels, kBytesAhead);
                AddWeighted<kByAlpha>(planes, Load<Pixels>(pixels, count), taps.weights[row]);
            }
            if (end == taps.count)
                return StoreInterleaved(line + at, planes);
            for (int i = 0; i < 4; ++i)
                Store(line + at + i * kLanes, planes[i]);
        });
    }
}

// Picks the template instance once, which keeps the test of `byAlpha` out of the loops.
static void SumRows(const RowTaps& taps, int bytes, bool byAlpha, float* line)
{
    if (byAlpha)
        SumRowsInGroups<true>(taps, bytes, line);
    else
        SumRowsInGroups<false>(taps, bytes, line);
}

static void SumColumns(const float* line, const ColumnTaps& columnTaps, int width, float* sums)
{
    const ColumnTaps taps = columnTaps; // which no store can change
    // Works on whole groups of eight pixels. A width of 10 reads the starts and weights of 16
    // pixels and writes 64 floats, so the tables and `sums` must extend that far.
    for (int first = 0; first < width; first += kLanes) {
        for (int x = first; x < first + kLanes; x += 4) {
            const float* weights = taps.weights + x * taps.pitch;
            HalfFloats pixels[4] = {};
            for (std::ptrdiff_t tap = 0; tap < taps.count; ++tap) {
                const float* neighbours = line + tap * taps.channels;
                // `starts` counts floats, not pixels. Each output pixel has its own run of
                // weights, `pitch` floats after the previous one.
                for (int i = 0; i < 4; ++i)
                    pixels[i] += Load<HalfFloats>(neighbours + taps.starts[x + i]) * weights[i * taps.pitch + tap];
            }
            for (int i = 0; i < 4; ++i)
                Store(sums + 4 * (x + i), pixels[i]);
        }
    }
}

// Blends `count` lines of interleaved pixels, each by its own weight. Lines and `sums` are
// accessed in blocks of 32 floats, so both need room for the width rounded up to eight pixels.
static void SumLines(const float* const* lines, const float* weights, int count, int width, float* sums)
{
    for (int at = 0; at < 4 * width; at += 4 * kLanes) {
        Floats parts[4] = {};
        for (int line = 0; line < count; ++line) {
            for (int i = 0; i < 4; ++i)
                parts[i] += Load<Floats>(lines[line] + at + i * kLanes) * weights[line];
        }
        for (int i = 0; i < 4; ++i)
            Store(sums + at + i * kLanes, parts[i]);
    }
}

KERNEL_HELPER Pixels RoundToBytes(Floats values)
{
    // Adding a half before the truncation rounds to nearest: 99.6 becomes 100. Sums outside the
    // byte range are then clamped, so 260.2 gives 255 and -3 gives 0.
    auto rounded = Ints(ToIntegers(values + 0.5F));
    rounded = rounded < 0 ? 0 : rounded;
    return Pixels(rounded > 255 ? 255 : rounded);
}

static void StoreSums(const float* sums, bool byAlpha, BYTE* destination, Packing packing, int width)
{
    InSteps(width, kLanes, [=](std::ptrdiff_t x, int count) KERNEL_INLINE {
        Floats planes[4];
        // Undoes the layout of StoreInterleaved: pixels i and i + 4 share a vector, and the
        // transposition makes channels of them again. All 32 floats are read even if `count` is
        // smaller.
        for (int i = 0; i < 4; ++i)
            planes[i] = Floats(LoadHalves(sums + 4 * (x + i), sums + 4 * (x + i) + 16));
        TransposeHalves(planes);
        if (byAlpha) {
            // The comparison gives a mask of all ones or zeros, which also discards the infinity
            // from a division by zero. If colour 200 at alpha 128 is blended half and half with a
            // transparent pixel, the sums are 12800 and 64, and dividing restores 200.
            const auto scale = Floats(Ints(1.0F / planes[3]) & (planes[3] >= 0.5F)); // what is hidden turns black
            for (int i = 0; i < 3; ++i)
                planes[i] *= scale;
        }
        Pixels pixels = {};
        for (int i = 0; i < 4; ++i)
            pixels |= RoundToBytes(planes[i]) << (8 * i);
        StorePixels(destination + x * PixelBytes(packing), pixels, packing, count);
    });
}

} // namespace primitives::kernels
