#include "ZuRedar/Bitmap/GaussianBlur.h"

#include "platform/primitives/Blur.h"
#include "platform/primitives/Pixels.h"
#include "platform/win32/Errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// The degree rounded up, but no more than lets the whole kernel fit the picture.
int BlurRadius(float fDegree, int nSmallerSide)
{
    const int nLargest = (nSmallerSide - 1) / 2;
    return static_cast<int>(std::min<double>(std::ceil(fDegree), nLargest));
}

/// The 2r + 1 weights, in 15-bit fixed point.
std::vector<int> BlurWeights(float fDegree, int nRadius)
{
    const double dVariance = (fDegree + 1) * (fDegree + 1) / 8.23272F;
    const double dSigma = static_cast<float>(std::sqrt(dVariance));

    std::vector<double> kernel(nRadius + 1);
    double dSum = 0;
    for (int i = 0; i <= nRadius; ++i) {
        kernel[i] = std::exp(-(1.0 * i * i) / (2 * dSigma * dSigma)) / (std::sqrt(2 * std::numbers::pi) * dSigma);
        dSum += i == 0 ? kernel[i] : 2 * kernel[i];
    }

    std::vector<int> weights(2 * nRadius + 1);
    for (int i = 0; i <= nRadius; ++i)
        weights[nRadius - i] = weights[nRadius + i] = static_cast<int>(std::floor(kernel[i] * 32768 / dSum + 0.5));
    return weights;
}

/// Rows are blurred across into a ring, r rows ahead of the one that is blurred down from the ring. So a row has
/// been read before it is overwritten, and no second picture is needed.
bool Blur(const primitives::PixelView& picture, const std::vector<int>& weights)
{
    const int nTaps = static_cast<int>(weights.size());
    const int nRadius = nTaps / 2;

    // The ring, and one more row in which a picture row lies between transparent margins. An odd number of cache
    // lines to a row keeps the rows from competing for one place in the cache.
    const UINT64 nStride = ((UINT64{4} * picture.width + UINT64{8} * nRadius + 63) / 64 | 1) * 64;
    const auto work = platform::PixelBlock::Allocate(platform::BlockSize(nStride, nTaps + 1).value_or(0));
    if (!work)
        return false;
    BYTE* pPadded = work.data() + nTaps * nStride;
    std::vector<BYTE*> ring(nTaps);
    std::vector<const BYTE*> neighbours(nTaps);
    for (int i = 0; i < nTaps; ++i) {
        ring[i] = work.data() + i * nStride;
        neighbours[i] = pPadded + 4 * i;
    }

    for (int y = -nRadius; y < picture.height; ++y) {
        std::rotate(ring.begin(), ring.begin() + 1, ring.end());
        BYTE* pNewest = ring.back();
        if (y < picture.height - nRadius) {
            primitives::ClearHiddenPixels(picture.Row(y + nRadius), pPadded + 4 * nRadius, picture.width);
            primitives::BlurRow(neighbours.data(), weights, pNewest, picture.width);
            primitives::ClearHiddenPixels(pNewest, pNewest, picture.width);
        } else {
            std::fill_n(pNewest, picture.RowBytes(), 0);
        }
        if (y >= 0)
            primitives::BlurRow(ring.data(), weights, picture.Row(y), picture.width);
    }
    return true;
}

} // namespace

bool GaussianBlurARGB32(BYTE* pBits, int nWidth, int nHeight, float fDegree) noexcept
{
    const int nSmallerSide = std::min(nWidth, nHeight);
    if (!pBits || nSmallerSide <= 0 || std::isnan(fDegree) || fDegree > static_cast<float>(nSmallerSide))
        return false;
    if (fDegree <= 0)
        return true;

    const primitives::PixelView picture = {pBits, nWidth, nHeight, std::ptrdiff_t{4} * nWidth};
    return CatchAs(false, [&] { return Blur(picture, BlurWeights(fDegree, BlurRadius(fDegree, nSmallerSide))); });
}
