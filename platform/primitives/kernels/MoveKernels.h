// The kernels that copy, mirror, transpose and premultiply.
#pragma once

#include "platform/primitives/kernels/Vectors.h"

namespace primitives::kernels {

static void CopyRow(const BYTE* source, Packing from, BYTE* destination, Packing to, int width)
{
    // Source and destination offsets are scaled separately because the packings may differ in
    // pixel size: pixel 8 starts at byte 24 of a three-byte row but at byte 32 of a four-byte one.
    InSteps(width, kLanes, [=](std::ptrdiff_t x, int count) KERNEL_INLINE {
        const Pixels pixels = LoadPixels(source + x * PixelBytes(from), from, count);
        // LoadPixels leaves a copy of the third byte in the fourth when the source has three bytes
        // per pixel, so `to` must be Packing::FourOpaque if that byte is to become 0xFF.
        StorePixels(destination + x * PixelBytes(to), pixels, to, count);
    });
}

// Walks the destination from the left and the source from the right. At a width of 10, the first
// step moves source pixels 2 to 9 and the second moves pixels 0 and 1. The two rows must not be
// the same: the first step would overwrite pixels 0 and 1 before they are read.
static void ReverseRow(const BYTE* source, BYTE* destination, Packing packing, int width)
{
    const int size = PixelBytes(packing);
    InSteps(width, kLanes, [=](std::ptrdiff_t x, int count) KERNEL_INLINE {
        const Pixels pixels = LoadPixels(source + (width - x - count) * size, packing, count);
        Pixels reversed = __builtin_shufflevector(pixels, pixels, 7, 6, 5, 4, 3, 2, 1, 0);
        // The full shuffle moves the valid pixels of a short step to the top lanes, while
        // StorePixels writes the lowest ones. With a count of 2, lanes 0 and 1 would end up in 7
        // and 6, so they are swapped one by one instead.
        if (count < kLanes) {
            for (int i = 0; i < count; ++i)
                reversed[i] = pixels[count - 1 - i];
        }
        StorePixels(destination + x * size, reversed, packing, count);
    });
}

/// At most 8 x 8 pixels.
KERNEL_HELPER void TransposeTile(const BYTE* source, std::ptrdiff_t sourceStride, BYTE* destination,
                                 std::ptrdiff_t destinationStride, Packing packing, int width, int height)
{
    Pixels rows[kLanes];
#pragma GCC unroll 8
    // `width` and `height` are those of the destination, so `width` source rows of `height` pixels
    // are read. Rows beyond that become zero vectors and are not read from memory.
    for (int i = 0; i < kLanes; ++i)
        rows[i] = i < width ? LoadPixels(source + i * sourceStride, packing, height) : Pixels{};
    // Each call transposes two 4 x 4 quarters in place. Afterwards rows[i] holds pixel i of source
    // rows 0 to 3 in its low half and pixel i + 4 in its high half; rows[i + 4] holds the same for
    // source rows 4 to 7.
    TransposeHalves(rows);
    TransposeHalves(rows + 4);
#pragma GCC unroll 8
    for (int i = 0; i < height; ++i) {
        // Joins matching halves into a whole column. For i = 5, it takes the high halves of
        // rows[1] and rows[5], which are pixel 5 of all eight source rows.
        const Pixels column = i < 4 ? __builtin_shufflevector(rows[i], rows[i + 4], 0, 1, 2, 3, 8, 9, 10, 11)
                                    : __builtin_shufflevector(rows[i - 4], rows[i], 4, 5, 6, 7, 12, 13, 14, 15);
        StorePixels(destination + i * destinationStride, column, packing, width);
    }
}

/// Where the vectors are wider than the registers, they are kept in memory, and each tile that Transpose inlines takes
/// stack space of its own: over 10 KB in all. There a tile is a call, with its size fixed where it can be.
#ifdef __AVX__
static constexpr bool kInlineTiles = true;
#else
static constexpr bool kInlineTiles = false;
#endif

__attribute__((noinline)) static inline void TransposeWholeTile(const BYTE* source, std::ptrdiff_t sourceStride,
                                                                BYTE* destination, std::ptrdiff_t destinationStride,
                                                                Packing packing)
{
    TransposeTile(source, sourceStride, destination, destinationStride, packing, kLanes, kLanes);
}

__attribute__((noinline)) static inline void TransposeEdgeTile(const BYTE* source, std::ptrdiff_t sourceStride,
                                                               BYTE* destination, std::ptrdiff_t destinationStride,
                                                               Packing packing, int width, int height)
{
    TransposeTile(source, sourceStride, destination, destinationStride, packing, width, height);
}

/// Works in blocks that fill whole cache lines of the destination: at a stride that is a power of two, a line that is
/// left half written is gone before its turn comes again.
static void Transpose(const BYTE* source, std::ptrdiff_t sourceStride, BYTE* destination,
                      std::ptrdiff_t destinationStride, Packing packing, int width, int height)
{
    // 64 pixels take 256 bytes at four bytes each and 192 at three, both multiples of the 64-byte
    // line.
    constexpr int kBlock = 64;
    constexpr int kCacheLine = 64;
    const int size = PixelBytes(packing);
    InSteps(width, kBlock, [=](std::ptrdiff_t left, int blockWidth) KERNEL_INLINE {
        // Fetches the source rows of the next block while this one is being worked on. In the last
        // block these rows lie past the picture, which a hint allows.
        for (std::ptrdiff_t row = left + kBlock; row < left + 2 * kBlock; ++row) {
            // The extra 63 bytes reach the last line of a row that does not start on a line
            // boundary. A row of 100 bytes that starts 60 bytes into a line touches three lines,
            // and the offsets 0, 64 and 128 hit them all.
            for (int at = 0; at < height * size + kCacheLine - 1; at += kCacheLine)
                Prefetch(source, row * sourceStride + at);
        }
        InSteps(height, kLanes, [=](std::ptrdiff_t y, int rows) KERNEL_INLINE {
            // The axes swap here: `left` counts source rows but destination pixels, and `y` counts
            // source pixels but destination rows.
            const BYTE* from = source + left * sourceStride + y * size;
            BYTE* to = destination + y * destinationStride + left * size;
            InSteps(blockWidth, kLanes, [=](std::ptrdiff_t x, int columns) KERNEL_INLINE {
                const BYTE* const tileSource = from + x * sourceStride;
                BYTE* const tileDestination = to + x * size;
                if constexpr (kInlineTiles)
                    TransposeTile(tileSource, sourceStride, tileDestination, destinationStride, packing, columns, rows);
                else if (columns == kLanes && rows == kLanes)
                    TransposeWholeTile(tileSource, sourceStride, tileDestination, destinationStride, packing);
                else
                    TransposeEdgeTile(tileSource, sourceStride, tileDestination, destinationStride, packing, columns,
                                      rows);
            });
        });
    });
}

static void PremultiplyRow(BYTE* pixels, int width)
{
    InSteps(width, kLanes, [=](std::ptrdiff_t x, int count) KERNEL_INLINE {
        const Pixels straight = LoadPixels(pixels + x * 4, Packing::Four, count);
        // Puts the alpha into both 16-bit words of its pixel, so an alpha of 0x80 gives 0x00800080
        // and one multiplication scales two channels.
        const auto alpha = Words(straight >> 24 | straight >> 24 << 16);
        const auto scaled = [=](Words colours) KERNEL_INLINE {
            const Words product = colours * alpha;
            // The sum stays within 16 bits: the largest product is 65025, and 65025 + 1 + 254 is
            // 65280. For colour 200 at alpha 128, the product 25600 gives 25701 >> 8, which is
            // 100.
            return (product + 1 + (product >> 8)) >> 8; // product / 255
        };
        // Bytes 0 and 2 are scaled in one pass, bytes 1 and 3 in the other. This also scales the
        // alpha by itself, so the store uses FourKept, which takes the fourth byte from the row,
        // where it is still unchanged.
        const auto colours = Pixels(scaled(Words(straight) & 0xFF) | scaled(Words(straight) >> 8) << 8);
        StorePixels(pixels + x * 4, colours, Packing::FourKept, count);
    });
}

} // namespace primitives::kernels
