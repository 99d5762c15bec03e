/*
 * Moves whole rows or transposes, and leaves the bytes to the active kernels. Reorient turns a
 * vertical flip into a view with negative stride, so that a copy, a reversal or a transposition
 * does the rest. ReorientInPlace has no second view and swaps rows, or the halves of a row,
 * through a stack buffer.
 */
#include "platform/primitives/Reorient.h"

#include "platform/primitives/kernels/Kernels.h"

#include <algorithm>

namespace primitives {
namespace {

using kernels::Packing;

template <class View>
View UpsideDown(View view)
{
    // IsValid would refuse the result, whose stride is negative.
    view.data = view.Row(view.height - 1);
    view.stride = -view.stride;
    return view;
}

bool ReversesEachRow(Orientation orientation)
{
    // A half turn flips both ways and the mirror undoes its left-to-right part, so a mirrored half
    // turn only exchanges rows.
    return (orientation.quarterTurns == 2) != orientation.mirrored;
}

void MoveRow(const BYTE* source, BYTE* destination, Packing packing, int width, bool reversed)
{
    if (reversed)
        kernels::Active().reverseRow(source, destination, packing, width);
    else
        kernels::Active().copyRow(source, packing, destination, packing, width);
}

/// Exchanges two runs of pixels that do not overlap.
void Exchange(BYTE* first, BYTE* second, Packing packing, int width, bool reversed)
{
    constexpr int kPiece = 512;
    const std::ptrdiff_t size = packing == Packing::Three ? 3 : 4;
    BYTE held[kPiece * 4];
    for (int x = 0, count = 0; x < width; x += count) {
        count = std::min(kPiece, width - x);
        BYTE* one = first + x * size;
        // Of 600 reversed pixels, the first 512 trade with those from 88 on, then the last 88 with
        // those from 0 on.
        BYTE* other = second + (reversed ? width - x - count : x) * size;
        std::copy_n(one, count * size, held);
        MoveRow(other, one, packing, count, reversed);
        MoveRow(held, other, packing, count, reversed);
    }
}

/// In bands of destination rows, so that a fresh page is filled while its zeros are still in the cache.
void Transpose(ConstPixelView source, PixelView destination, Packing packing)
{
    constexpr int kBand = 64;
    for (int y = 0, rows = 0; y < destination.height; y += rows) {
        rows = std::min(kBand, destination.height - y);
        kernels::Active().transpose(source.Crop({y, 0, rows, source.height}).data, source.stride, destination.Row(y),
                                    destination.stride, packing, destination.width, rows);
    }
}

} // namespace

void Reorient(ConstPixelView source, PixelView destination, Orientation orientation, bool keepFourthByte) noexcept
{
    const Packing packing = kernels::PackingOf(destination.layout, keepFourthByte);
    if (orientation.quarterTurns >= 2)
        destination = UpsideDown(destination);
    if (orientation.SwapsSides()) {
        // One clockwise turn makes the source's bottom row the left column, so the transposition
        // has to read from the bottom up.
        const bool lastRowFirst = (orientation.quarterTurns == 1) != orientation.mirrored;
        return Transpose(lastRowFirst ? UpsideDown(source) : source, destination, packing);
    }
    for (int y = 0; y < source.height; ++y)
        MoveRow(source.Row(y), destination.Row(y), packing, source.width, ReversesEachRow(orientation));
}

void ReorientInPlace(PixelView pixels, Orientation orientation, bool keepFourthByte) noexcept
{
    const Packing packing = kernels::PackingOf(pixels.layout, keepFourthByte);
    const bool reversed = ReversesEachRow(orientation);
    // Of 5 columns, the first 2 trade with the 2 from column 3 on, and the middle one stays.
    const int half = pixels.width / 2;
    for (int y = 0; y < pixels.height; ++y) {
        const int partner = orientation.quarterTurns == 2 ? pixels.height - 1 - y : y;
        // A partner above has been exchanged already, and a second exchange would undo it.
        if (partner > y)
            Exchange(pixels.Row(y), pixels.Row(partner), packing, pixels.width, reversed);
        else if (partner == y && reversed)
            Exchange(pixels.Row(y), pixels.Crop({pixels.width - half, y, half, 1}).data, packing, half, true);
    }
}

} // namespace primitives
