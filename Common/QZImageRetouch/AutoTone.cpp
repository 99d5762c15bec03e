#include "Common/QZImageRetouch/AutoTone.h"

#include "Common/QZImageRetouch/ToneCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace retouch {
namespace {

/// The share of the pixels that may be given up at either end of the scale.
constexpr double kTail = 0.003;
/// A wider stretch would show the steps between levels, and the noise.
constexpr double kMaxGain = 3;

// What is usual in a well-exposed photo, on the scale from 0 to 1.
constexpr double kUsualBlack = 0.03;
constexpr double kUsualWhite = 0.94;
constexpr double kUsualMedian = 0.42;
constexpr double kLowestMedian = 0.30;
constexpr double kHighestMedian = 0.68;
constexpr double kLowestShadows = 0.11;     ///< the lower quartile
constexpr double kHighestHighlights = 0.88; ///< the upper quartile
constexpr double kLeastMiddleSpread = 0.22; ///< between the two

class Histogram
{
public:
    void Add(int level) { ++m_counts[level], ++m_total; }

    /// The level, 0 to 1, that `share` of the values do not exceed.
    double Quantile(double share) const
    {
        int level = 0;
        for (double below = m_counts[0]; below < share * m_total && level < 255;)
            below += m_counts[++level];
        return level / 255.0;
    }

private:
    std::array<UINT, 256> m_counts = {};
    UINT m_total = 0;
};

struct Histograms
{
    Histogram luma;
    Histogram darkestChannel;
    Histogram brightestChannel;
};

/// Of a large picture, every few rows tell as much as all.
Histograms Measure(primitives::ConstPixelView picture)
{
    const int pixelBytes = BytesPerPixel(picture.layout);
    const int rowStep = picture.height / 512 + 1;
    Histograms histograms;
    for (int y = 0; y < picture.height; y += rowStep) {
        const BYTE* pixel = picture.Row(y);
        for (int x = 0; x < picture.width; ++x, pixel += pixelBytes) {
            if (pixelBytes == 4 && pixel[3] == 0)
                continue;
            histograms.luma.Add((29 * pixel[0] + 150 * pixel[1] + 77 * pixel[2] + 128) >> 8);
            histograms.darkestChannel.Add(std::min({pixel[0], pixel[1], pixel[2]}));
            histograms.brightestChannel.Add(std::max({pixel[0], pixel[1], pixel[2]}));
        }
    }
    return histograms;
}

int ToValue(double amount, int lowest, int highest)
{
    return static_cast<int>(std::lround(std::clamp<double>(amount, lowest, highest)));
}

/// Stretches the levels in use over the scale. Exposure brings as much of the gain as the median is short of.
void DetectRange(const Histograms& histograms, double strength, RetouchTone& tone)
{
    const double darkest = histograms.darkestChannel.Quantile(kTail);
    const double brightest = histograms.brightestChannel.Quantile(1 - kTail);
    const double black = (darkest - kUsualBlack) * strength;
    tone.Blacks = -ToValue(100 * black / kEndTravel, 0, 100);

    const auto gainFor = [&](double level, double target, double most) {
        return std::clamp(target / std::max(ToneLevel(tone, level), 0.01), 1.0, most);
    };
    const double blackGain = 1 / (1 + tone.Blacks * kEndTravel / 100);
    const double gain = std::pow(gainFor(brightest, kUsualWhite, kMaxGain / blackGain), strength);
    const double exposureGain =
        std::max(gainFor(histograms.luma.Quantile(0.5), kUsualMedian, gain), gain * (1 - kEndTravel));
    tone.Exposure = kGamma * std::log2(exposureGain);
    tone.Whites = ToValue(100 * (1 - exposureGain / gain) / kEndTravel, 0, 100);
}

/// Each value answers what the ones before it have left, and goes only part of the way: a night scene stays one.
void DetectShape(const Histogram& luma, double strength, RetouchTone& tone)
{
    const auto toned = [&](double share) { return ToneLevel(tone, luma.Quantile(share)); };
    const auto logOdds = [](double level) { return std::log2(level / (1 - level)); };

    // Plain black or white around a drawing says nothing about its exposure.
    if (toned(0.5) < 0.01 || toned(0.5) > 0.98)
        return;
    const double doublings = logOdds(std::clamp(toned(0.5), kLowestMedian, kHighestMedian)) - logOdds(toned(0.5));
    tone.Brightness = ToValue(0.8 * doublings * kBrightnessPerDoubling * strength, -25, 70);
    tone.FillLight = ToValue(500 * (kLowestShadows - toned(0.25)) * strength, 0, 50);
    tone.Recovery = ToValue(400 * (toned(0.75) - kHighestHighlights) * strength, 0, 40);
    tone.Contrast = ToValue(200 * (kLeastMiddleSpread - (toned(0.75) - toned(0.25))) * strength, 0, 25);
}

} // namespace

RetouchTone DetectTone(primitives::ConstPixelView picture)
{
    const Histograms histograms = Measure(picture);

    // The correction fades out as the picture nears a single brightness, where it could only bring out noise.
    const double spread = histograms.luma.Quantile(1 - kTail) - histograms.luma.Quantile(kTail);
    const double strength = std::clamp((spread - 0.04) / 0.08, 0.0, 1.0);

    RetouchTone tone;
    DetectRange(histograms, strength, tone);
    DetectShape(histograms.luma, strength, tone);
    return tone;
}

} // namespace retouch
