// One row of a separable blur of 4-byte pixels with straight alpha, in exact whole-number arithmetic.
#pragma once

#include "platform/win32/Types.h"

#include <span>

namespace primitives {

/// Copies a row, which may be onto itself; pixels whose alpha is 0 become 0 in all four bytes.
void ClearHiddenPixels(const BYTE* source, BYTE* destination, int width) noexcept;

/// Each pixel becomes the weighted average of the pixels at its place in the rows `taps`, rounded down: alpha over
/// all of them, colours over those that are not hidden (0 when those have no weight). The rows have been through
/// ClearHiddenPixels. There is a weight for each; they are odd in number, symmetric, and add up to at most 65536.
void BlurRow(const BYTE* const* taps, std::span<const int> weights, BYTE* destination, int width) noexcept;

} // namespace primitives
