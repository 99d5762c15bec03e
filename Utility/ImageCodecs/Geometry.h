// The arithmetic that picture sizes are scaled with.
#pragma once

#include "platform/primitives/Pixels.h"

#include <climits>

using primitives::Rect;
using primitives::Size;

/// Drops the fraction. What an int cannot hold becomes the nearest int, and what is not a number becomes 0; no
/// picture can be made in such a size, so the step that follows fails.
constexpr int Truncate(double fValue)
{
    if (fValue >= INT_MAX)
        return INT_MAX;
    if (fValue <= INT_MIN)
        return INT_MIN;
    return fValue > INT_MIN ? static_cast<int>(fValue) : 0;
}

/// a / b in single precision.
template <class Integer>
constexpr float Ratio(Integer a, Integer b)
{
    return static_cast<float>(a) / static_cast<float>(b);
}

/// nSide x nNumerator / nDenominator in single precision, the product first, truncated.
template <class Integer>
constexpr int ScaleSide(Integer nSide, Integer nNumerator, Integer nDenominator)
{
    return Truncate(static_cast<float>(nSide) * static_cast<float>(nNumerator) / static_cast<float>(nDenominator));
}

/// A side scaled by a percentage, truncated.
constexpr int ScaleSideByPercent(DWORD nSide, double fPercent)
{
    return Truncate(nSide * fPercent / 100.0);
}

/// The percentage that means "as it is".
inline constexpr double kUnscaled = 100.0;

/// A size from the unsigned sides that decoders and buffers speak of.
constexpr Size ToSize(UINT nWidth, UINT nHeight)
{
    return {static_cast<int>(nWidth), static_cast<int>(nHeight)};
}
