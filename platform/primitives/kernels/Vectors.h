// Vectors of eight pixels or floats, and how they are loaded and stored.
//
// Kernel code is static and calls no inline function of another header: the linker keeps one copy of such a
// function, which might be the one for an instruction set that the processor lacks.
#pragma once

#include "platform/primitives/kernels/Kernels.h"

#include <cstring>

#define KERNEL_INLINE __attribute__((always_inline))
#define KERNEL_HELPER static inline KERNEL_INLINE

namespace primitives::kernels {

using Pixels = UINT32 __attribute__((vector_size(32)));
using Ints = INT32 __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(32)));
using Words = WORD __attribute__((vector_size(32)));
using Bytes = BYTE __attribute__((vector_size(32)));
using HalfPixels = UINT32 __attribute__((vector_size(16)));
using HalfFloats = float __attribute__((vector_size(16)));

inline constexpr int kVectorBytes = sizeof(Pixels);
inline constexpr UINT32 kFourthByte = 0xFF000000;

/// Calls `step(start, count)` for every `unit` of `total`. In all calls but the last, the count is a constant.
template <class Step>
KERNEL_HELPER void InSteps(int total, int unit, Step step)
{
    std::ptrdiff_t start = 0;
    for (; start + unit <= total; start += unit)
        step(start, unit);
    if (start < total)
        step(start, static_cast<int>(total - start));
}

/// Only a hint, so the place may lie outside the pixels.
KERNEL_HELPER void Prefetch(const BYTE* base, std::ptrdiff_t offset)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + offset));
}

template <class Vector>
KERNEL_HELPER Vector Load(const void* from, std::size_t bytes = sizeof(Vector))
{
    Vector vector = {};
    std::memcpy(&vector, from, bytes);
    return vector;
}

template <class Vector>
KERNEL_HELPER void Store(void* to, Vector vector, std::size_t bytes = sizeof(Vector))
{
    std::memcpy(to, &vector, bytes);
}

KERNEL_HELPER Pixels LoadHalves(const void* low, const void* high)
{
    return __builtin_shufflevector(Load<HalfPixels>(low), Load<HalfPixels>(high), 0, 1, 2, 3, 4, 5, 6, 7);
}

KERNEL_HELPER void StoreHalves(void* low, void* high, Pixels vector)
{
    Store<HalfPixels>(low, __builtin_shufflevector(vector, vector, 0, 1, 2, 3));
    Store<HalfPixels>(high, __builtin_shufflevector(vector, vector, 4, 5, 6, 7));
}

KERNEL_HELPER int PixelBytes(Packing packing)
{
    return packing == Packing::Three ? 3 : 4;
}

/// A fourth byte that the row does not have is arbitrary.
KERNEL_HELPER Pixels LoadPixels(const BYTE* from, Packing packing, int count)
{
    if (packing != Packing::Three)
        return Load<Pixels>(from, count * 4);
    BYTE whole[kLanes * 3] = {};
    if (count < kLanes)
        from = static_cast<const BYTE*>(std::memcpy(whole, from, count * 3));
    const auto bytes = Bytes(LoadHalves(from, from + 8));
    return Pixels(__builtin_shufflevector(bytes, bytes, 0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11, //
                                          20, 21, 22, 22, 23, 24, 25, 25, 26, 27, 28, 28, 29, 30, 31, 31));
}

KERNEL_HELPER void StoreThreeBytePixels(BYTE* to, Pixels pixels, int count)
{
    const auto bytes = Bytes(pixels);
    const auto halves = Pixels(__builtin_shufflevector(bytes, bytes, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0,
                                                       16, 17, 18, 20, 21, 22, 24, 25, 26, 28, 29, 30, 16, 16, 16, 16));
    if (count == kLanes)
        StoreHalves(to, to + 8, __builtin_shufflevector(halves, halves, 0, 1, 2, 4, 2, 4, 5, 6));
    else
        Store(to, __builtin_shufflevector(halves, halves, 0, 1, 2, 4, 5, 6, 7, 7), count * 3);
}

KERNEL_HELPER void StorePixels(BYTE* to, Pixels pixels, Packing packing, int count)
{
    if (packing == Packing::Three)
        return StoreThreeBytePixels(to, pixels, count);
    if (packing == Packing::FourOpaque)
        pixels |= kFourthByte;
    if (packing == Packing::FourKept)
        pixels = (pixels & ~kFourthByte) | (Load<Pixels>(to, count * 4) & kFourthByte);
    Store(to, pixels, count * 4);
}

/// Transposes the 4 x 4 elements in the low halves of four vectors, and those in their high halves.
template <class Vector>
KERNEL_HELPER void TransposeHalves(Vector* rows)
{
    const Vector a = __builtin_shufflevector(rows[0], rows[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vector b = __builtin_shufflevector(rows[0], rows[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Vector c = __builtin_shufflevector(rows[2], rows[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const Vector d = __builtin_shufflevector(rows[2], rows[3], 2, 10, 3, 11, 6, 14, 7, 15);
    rows[0] = __builtin_shufflevector(a, c, 0, 1, 8, 9, 4, 5, 12, 13);
    rows[1] = __builtin_shufflevector(a, c, 2, 3, 10, 11, 6, 7, 14, 15);
    rows[2] = __builtin_shufflevector(b, d, 0, 1, 8, 9, 4, 5, 12, 13);
    rows[3] = __builtin_shufflevector(b, d, 2, 3, 10, 11, 6, 7, 14, 15);
}

KERNEL_HELPER Floats ToFloats(Pixels values)
{
    return __builtin_convertvector(Ints(values), Floats);
}

/// Rounds toward zero.
KERNEL_HELPER Pixels ToIntegers(Floats values)
{
    return Pixels(__builtin_convertvector(values, Ints));
}

} // namespace primitives::kernels
