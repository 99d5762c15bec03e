// The resampler's filters along one axis: which source pixels make a stretched pixel, and by what weights.
#pragma once

#include "platform/primitives/Resample.h"

namespace primitives {

/// The pixels from `begin` up to, but without, `end`.
struct Interval
{
    int begin = 0;
    int end = 0;

    int Count() const { return end - begin; }
};

class ResampleAxis
{
public:
    ResampleAxis(int sourceLength, int stretchedLength, Filter filter);

    /// Source pixels to a stretched one.
    double Scale() const { return m_scale; }

    /// The source pixels that count for a stretched one. Never empty; neither end falls as `index` grows.
    Interval Window(int index) const;

    /// No window holds more pixels than this.
    int MaxWindow() const;

    /// Writes the weights of `taps`, all or some of the window of `index`, scaled to add up to 1. Answers what
    /// they added up to before, which is their share in the window.
    double Weigh(int index, Interval taps, float* weights) const;

private:
    double Centre(int index) const { return (index + 0.5) * m_scale; }

    int m_sourceLength;
    double m_scale;
    double m_radius;
    double (*m_weight)(double distance, double scale);
};

} // namespace primitives
