// The inner loops of the primitives. They are written once, over vectors of eight pixels, and compiled for each
// instruction set, so all sets give the same bytes. None touches a byte outside the pixels that it is given.
#pragma once

#include "platform/primitives/Pixels.h"

#include <span>

namespace primitives::kernels {

/// Pixels in a vector. Lines of floats are read and written in whole vectors, and need room for that.
inline constexpr int kLanes = 8;

/// How pixels lie in a row, and what a write does to their fourth byte.
enum class Packing
{
    Three,
    Four,
    FourOpaque, ///< it becomes 255
    FourKept,   ///< it stays as it was
};

constexpr Packing PackingOf(Layout layout, bool keepFourthByte = false)
{
    if (layout == Layout::Bgr24)
        return Packing::Three;
    return keepFourthByte ? Packing::FourKept : Packing::Four;
}

/// Source rows, each with a weight.
struct RowTaps
{
    const BYTE* first;
    std::ptrdiff_t stride;
    const float* weights;
    int count;
};

/// Pixel x is made of `count` neighbours that start at float `starts[x]` of a line, by the weights that start at
/// `weights[x * pitch]`. Both tables are filled up to a whole vector of pixels.
struct ColumnTaps
{
    const int* starts;
    const float* weights;
    int pitch;
    int count;
    int channels;
};

struct Kernels
{
    const char* name;

    void (*copyRow)(const BYTE* source, Packing from, BYTE* destination, Packing to, int width);
    void (*reverseRow)(const BYTE* source, BYTE* destination, Packing packing, int width);
    /// Rows become columns. The size is the destination's; a stride may be negative.
    void (*transpose)(const BYTE* source, std::ptrdiff_t sourceStride, BYTE* destination,
                      std::ptrdiff_t destinationStride, Packing packing, int width, int height);
    void (*premultiplyRow)(BYTE* pixels, int width);

    /// One float for each of `bytes` bytes. With `byAlpha`, colours are also multiplied by their alpha.
    void (*sumRows)(const RowTaps& taps, int bytes, bool byAlpha, float* line);
    /// Four floats for each of `width` pixels.
    void (*sumColumns)(const float* line, const ColumnTaps& taps, int width, float* sums);
    /// The weighted sum of `count` results of sumColumns.
    void (*sumLines)(const float* const* lines, const float* weights, int count, int width, float* sums);
    /// Rounds sums to pixels. With `byAlpha`, colours are first divided by their alpha.
    void (*storeSums)(const float* sums, bool byAlpha, BYTE* destination, Packing packing, int width);

    /// See Blur.h.
    void (*clearHidden)(const BYTE* source, BYTE* destination, int width);
    void (*blurRow)(const BYTE* const* taps, const int* weights, int radius, BYTE* destination, int width);
};

/// The sets that this processor runs, from the portable one to the fastest.
std::span<const Kernels* const> Supported() noexcept;

/// The set in use: the fastest, until another is selected in order to compare them.
const Kernels& Active() noexcept;
void Select(const Kernels& kernels) noexcept;

} // namespace primitives::kernels
