#include "Common/QZImageRetouch/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace retouch {
namespace {

using Levels = std::array<double, 256>;

/// -1 to 1.
double Amount(int value)
{
    return std::clamp(value, -100, 100) / 100.0;
}

/// Rounds off the corners where the curve meets black and white. It is continued past each end by its own point
/// reflection, so the ends and straight stretches stay where they are.
double SmoothedAt(const Levels& levels, int at)
{
    constexpr int kRadius = 5;
    const auto continued = [&](int position) {
        const int end = std::clamp(position, 0, 255);
        return 2 * levels[end] - levels[2 * end - position];
    };
    double smoothed = 0;
    for (int offset = -kRadius; offset <= kRadius; ++offset)
        smoothed += continued(at + offset) / (2 * kRadius + 1);
    return smoothed;
}

template <int kPixelBytes>
void MapRow(const BYTE* table, const BYTE* source, BYTE* destination, int width)
{
    for (int x = 0; x < width; ++x, source += kPixelBytes, destination += kPixelBytes) {
        for (int i = 0; i < kPixelBytes; ++i)
            destination[i] = i < 3 ? table[source[i]] : source[i];
    }
}

} // namespace

double ToneLevel(const RetouchTone& tone, double level)
{
    const double black = -Amount(tone.Blacks) * kEndTravel;
    const double white = 1 - Amount(tone.Whites) * kEndTravel;
    const double gain = std::exp2(std::clamp(tone.Exposure, -5.0, 5.0) / kGamma);
    double x = std::clamp((level - black) / (1 - black) * gain / white, 0.0, 1.0);

    // Each of these keeps black and white, and rises all the way for any amount.
    const double lift = std::exp2(Amount(tone.Brightness) * 100 / kBrightnessPerDoubling);
    x = x * lift / (1 + (lift - 1) * x);
    x += Amount(tone.FillLight) * x * std::pow(1 - x, 3);
    x -= Amount(tone.Recovery) * (1 - x) * std::pow(x, 3);
    x += Amount(tone.Contrast) * x * (1 - x) * (2 * x - 1);
    return x;
}

ToneCurve::ToneCurve()
{
    std::iota(m_table.begin(), m_table.end(), 0);
}

void ToneCurve::Append(const RetouchTone& tone)
{
    Levels levels;
    for (int at = 0; at < 256; ++at)
        levels[at] = 255 * ToneLevel(tone, at / 255.0);
    for (BYTE& entry : m_table)
        entry = static_cast<BYTE>(std::lround(SmoothedAt(levels, entry)));
}

void ToneCurve::Apply(primitives::ConstPixelView source, primitives::PixelView destination) const
{
    const auto mapRow = BytesPerPixel(source.layout) == 3 ? MapRow<3> : MapRow<4>;
    for (int y = 0; y < source.height; ++y)
        mapRow(m_table.data(), source.Row(y), destination.Row(y), source.width);
}

} // namespace retouch
