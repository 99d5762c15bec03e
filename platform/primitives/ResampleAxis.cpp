#include "platform/primitives/ResampleAxis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace primitives {
namespace {

/// How much of a source pixel lies under a footprint that is `scale` wide and `distance` away.
double Coverage(double distance, double scale)
{
    return std::clamp((scale + 1) / 2 - distance, 0.0, std::min(scale, 1.0));
}

double Triangle(double x)
{
    return 1 - x;
}

double CatmullRom(double x)
{
    return x < 1 ? (1.5 * x - 2.5) * x * x + 1 : ((-0.5 * x + 2.5) * x - 4) * x + 2;
}

double Lanczos3(double x)
{
    const double angle = std::numbers::pi * x;
    return x < 1e-9 ? 1 : 3 * std::sin(angle) * std::sin(angle / 3) / (angle * angle);
}

template <double Curve(double)>
double Widened(double distance, double scale)
{
    return Curve(distance / std::max(scale, 1.0));
}

struct FilterShape
{
    double (*weight)(double distance, double scale); ///< asked only within the filter's reach
    double support;                                  ///< its reach, in the larger of the two kinds of pixel
    double margin;                                   ///< and what is added to that, in source pixels
};

/// In the order of Filter.
constexpr FilterShape kShapes[] = {
    {Coverage, 0.5, 0.5},
    {Widened<Triangle>, 1, 0},
    {Widened<CatmullRom>, 2, 0},
    {Widened<Lanczos3>, 3, 0},
};

} // namespace

ResampleAxis::ResampleAxis(int sourceLength, int stretchedLength, Filter filter)
    : m_sourceLength(sourceLength), m_scale(static_cast<double>(sourceLength) / stretchedLength)
{
    // At equal lengths every filter comes down to the pixel itself, which the narrowest finds soonest.
    const FilterShape& shape = kShapes[static_cast<int>(sourceLength == stretchedLength ? Filter::Area : filter)];
    m_radius = shape.support * std::max(m_scale, 1.0) + shape.margin;
    m_weight = shape.weight;
}

Interval ResampleAxis::Window(int index) const
{
    const double begin = std::max(std::floor(Centre(index) - m_radius + 0.5), 0.0);
    const double end = std::min<double>(std::ceil(Centre(index) + m_radius - 0.5), m_sourceLength);
    return {static_cast<int>(begin), static_cast<int>(end)};
}

int ResampleAxis::MaxWindow() const
{
    return static_cast<int>(std::min<double>(std::ceil(2 * m_radius) + 1, m_sourceLength));
}

double ResampleAxis::Weigh(int index, Interval taps, float* weights) const
{
    double total = 0;
    for (int i = 0; i < taps.Count(); ++i) {
        weights[i] = static_cast<float>(m_weight(std::abs(taps.begin + i + 0.5 - Centre(index)), m_scale));
        total += weights[i];
    }
    const double scale = total == 0 ? 0 : 1 / total;
    for (int i = 0; i < taps.Count(); ++i)
        weights[i] = static_cast<float>(weights[i] * scale);
    return total;
}

} // namespace primitives
