/*
 * Copies and premultiplies pixels row by row, mostly through the active kernels. The packing given
 * to the kernel decides what becomes of a fourth byte. The loops follow the source's size and
 * check nothing, so the caller must pass a destination at least as large.
 */
#include "platform/primitives/Convert.h"

#include "platform/primitives/kernels/Kernels.h"

#include <cstring>

namespace primitives {
namespace {

using kernels::Packing;
using kernels::PackingOf;

void CopyRows(ConstPixelView source, PixelView destination, Packing to)
{
    const auto copyRow = kernels::Active().copyRow;
    for (int y = 0; y < source.height; ++y)
        copyRow(source.Row(y), PackingOf(source.layout), destination.Row(y), to, source.width);
}

} // namespace

void Convert(ConstPixelView source, PixelView destination) noexcept
{
    if (source.layout != destination.layout)
        return CopyRows(source, destination,
                        destination.layout == Layout::Bgr24 ? Packing::Three : Packing::FourOpaque);
    // Equal layouts need no kernel, and memmove allows source and destination rows to overlap.
    for (int y = 0; y < source.height; ++y)
        std::memmove(destination.Row(y), source.Row(y), source.RowBytes());
}

void CopyColours(ConstPixelView source, PixelView destination) noexcept
{
    // This packing makes the kernel skip the destination's fourth byte, where Convert would set it
    // to 255.
    CopyRows(source, destination, PackingOf(destination.layout, true));
}

void Premultiply(PixelView pixels) noexcept
{
    const auto premultiplyRow = kernels::Active().premultiplyRow;
    for (int y = 0; y < pixels.height; ++y)
        premultiplyRow(pixels.Row(y), pixels.width);
}

} // namespace primitives
