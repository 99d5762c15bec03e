// The imaging primitives as the module calls them: one function per operation and pixel size, on bare pointers and
// strides, with a status for an answer. "KeepAlpha" leaves byte 3 of each destination pixel as it was.
#pragma once

#include "platform/primitives/Pixels.h"

namespace Ipp {

using primitives::Rect;
using primitives::Size;

/// 0 is success, a negative value an error.
using Status = int;
inline constexpr Status kNoError = 0;
inline constexpr Status kBadArgument = -5;
inline constexpr Status kOutOfMemory = -9;

/// The values 4 to 7 are all cubic.
inline constexpr int kLinear = 2;
inline constexpr int kCubic = 4;
inline constexpr int kSuperSampling = 8; ///< for reduction only
inline constexpr int kLanczos = 16;

inline constexpr int kFlipRows = 0;    ///< top to bottom
inline constexpr int kFlipColumns = 1; ///< left to right
inline constexpr int kFlipBoth = 2;

/// A block aligned to 32 bytes; null for a count below 1 or when memory is short.
void* MallocAligned32(int byteCount);
void FreeAligned(void* block);

Status Copy24To32KeepAlpha(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size);
Status Copy32To24(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size);
/// Sets one byte of every 4-byte pixel; `dst` is that byte of the first pixel.
Status SetChannel32(BYTE value, BYTE* dst, int dstStride, Size size);
/// Each of bytes 0 to 2 becomes floor(byte * byte 3 / 255).
Status PremultiplyInPlace32(BYTE* bits, int stride, Size size);

Status GetResizeBufferSize(Rect srcRect, Rect dstRect, int channels, int interpolation, int* byteCount);

/// Resamples `srcRect` into `dstRect`. The factors must be the ratios of the two and the shifts 0; `work` has the
/// size that GetResizeBufferSize gave.
using ResizeFunction = Status(const BYTE* src, Size srcSize, int srcStride, Rect srcRect, BYTE* dst, int dstStride,
                              Rect dstRect, double xFactor, double yFactor, double xShift, double yShift,
                              int interpolation, BYTE* work);
ResizeFunction ResizeSquarePixel24, ResizeSquarePixel32, ResizeSquarePixel32KeepAlpha;

/// The shifts that make a rotation by `angle` degrees turn about the given centre.
Status GetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift);

/// Turns `srcRect` counter-clockwise about the origin and shifts it. Coordinates are those of pixel edges. The angle
/// must be a multiple of 90 degrees and the result must be `dstRect` exactly, so pixels move without interpolation.
using RotateFunction = Status(const BYTE* src, Size srcSize, int srcStride, Rect srcRect, BYTE* dst, int dstStride,
                              Rect dstRect, double angle, double xShift, double yShift, int interpolation);
RotateFunction Rotate24, Rotate32, Rotate32KeepAlpha;

using MirrorFunction = Status(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size, int flip);
MirrorFunction Mirror24, Mirror32;

using MirrorInPlaceFunction = Status(BYTE* bits, int stride, Size size, int flip);
MirrorInPlaceFunction MirrorInPlace24, MirrorInPlace32, MirrorInPlace32KeepAlpha;

} // namespace Ipp
