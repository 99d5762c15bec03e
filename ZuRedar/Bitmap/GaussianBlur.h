// The Gaussian blur of 32-bit pixels.
#pragma once

#include "platform/win32/Types.h"

/// Blurs packed rows of B, G, R, A pixels in place. Colours are averaged over the pixels that are not fully
/// transparent, alpha over all; what lies outside counts as transparent, so alpha fades toward the borders.
/// A degree of 0 or less changes nothing. False, with the pixels untouched, when there are none, when the degree is
/// not a number or exceeds a side, or when memory is short.
bool GaussianBlurARGB32(BYTE* pBits, int nWidth, int nHeight, float fDegree) noexcept;
