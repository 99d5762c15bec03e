/*
 * Passes both row operations on to the active set of kernels, without checking any argument.
 */
#include "platform/primitives/Blur.h"

#include "platform/primitives/kernels/Kernels.h"

namespace primitives {

void ClearHiddenPixels(const BYTE* source, BYTE* destination, int width) noexcept
{
    kernels::Active().clearHidden(source, destination, width);
}

// The kernel gets half the number of weights, rounded down: 5 weights give 2.
void BlurRow(const BYTE* const* taps, std::span<const int> weights, BYTE* destination, int width) noexcept
{
    kernels::Active().blurRow(taps, weights.data(), static_cast<int>(weights.size() / 2), destination, width);
}

} // namespace primitives
