// The resampler, against the definitions of its filters.
#include "platform/primitives/Resample.h"
#include "tests/platform/primitives/Canvas.h"
#include "tests/support/KernelSets.h"

#include <array>
#include <climits>
#include <cmath>

namespace {

using namespace primitives;
using test::Canvas;

// Compares the resampler with a slow floating-point model built from the filters' formulas.
// AxisTaps lists, for one axis, which source pixels feed each destination pixel and how strongly;
// ExactPixel combines a column list and a row list into one exact value; CheckShape runs the
// resampler under each supported kernel set and holds the result against that. Further tests cover
// flat colours, transparent pixels and the size of the work memory.
constexpr Filter kFilters[] = {Filter::Area, Filter::Linear, Filter::Cubic, Filter::Lanczos};

// `scale` is source pixels per destination pixel, and `stretched` counts destination pixels from
// the start of the placement. Weights need not add up to 1, as ExactPixel divides by their sum.
double Weight(Filter filter, int source, double stretched, double scale)
{
    // The length of the source pixel that the destination pixel covers: at scale 2.5 the first one
    // spans 0 to 2.5 and weighs its sources 1, 1 and 0.5.
    if (filter == Filter::Area)
        return std::max(0.0,
                        std::min(source + 1.0, (stretched + 1) * scale) - std::max(source + 0.0, stretched * scale));
    // The distance between the two centres. When shrinking it is divided by the scale, which
    // widens the filter so that no source pixel is skipped; when enlarging the filter keeps its
    // own width.
    const double x = std::abs(source + 0.5 - (stretched + 0.5) * scale) / std::max(scale, 1.0);
    if (filter == Filter::Linear)
        return std::max(0.0, 1 - x);
    if (filter == Filter::Cubic)
        return x < 1 ? 1 - 2.5 * x * x + 1.5 * x * x * x : x < 2 ? -0.5 * (x - 1) * (x - 2) * (x - 2) : 0;
    const auto sinc = [](double t) { return t == 0 ? 1 : std::sin(M_PI * t) / (M_PI * t); };
    return x < 3 ? sinc(x) * sinc(x / 3) : 0;
}

using Taps = std::vector<std::pair<int, double>>;

/// For each of `count` destination pixels; none for one outside the placement.
std::vector<Taps> AxisTaps(Filter filter, int sourceLength, double start, int length, int count)
{
    std::vector<Taps> axis(count);
    const double scale = 1.0 * sourceLength / length;
    // `start` is a double so that `i - start` cannot overflow near INT_MIN. A zero or negative
    // length ends the loop at once, so the odd scale computed from it is never used.
    for (int i = std::max(start, 0.0); i < count && i - start < length; ++i) {
        // Wider than any filter needs: Lanczos ends at 3, and half a pixel comes on top because
        // `centre` is really the near edge. Superfluous pixels weigh 0 and are dropped below.
        const double reach = 5 * std::max(scale, 1.0);
        const double centre = (i - start) * scale;
        for (int at = std::max(centre - reach, 0.0); at < sourceLength && at < centre + reach; ++at) {
            if (const double weight = Weight(filter, at, i - start, scale); weight != 0)
                axis[i].emplace_back(at, weight);
        }
    }
    return axis;
}

std::array<double, 4> ExactPixel(Canvas& source, const Taps& columns, const Taps& rows, bool byAlpha)
{
    std::array<double, 4> sums = {}, totals = {};
    for (const auto& [y, rowWeight] : rows) {
        for (const auto& [x, columnWeight] : columns) {
            const BYTE* pixel = source.At(x, y);
            for (int i = 0; i < source.channels; ++i) {
                // Colours count by their alpha, while alpha itself is averaged plainly. An opaque
                // 200 beside a fully transparent 0 at equal weights gives 200, not 100.
                const double weight = rowWeight * columnWeight * (byAlpha && i < 3 ? pixel[3] : 1);
                sums[i] += weight * pixel[i];
                totals[i] += weight;
            }
        }
    }
    for (int i = 0; i < source.channels; ++i)
        sums[i] = std::clamp(sums[i] / totals[i], 0.0, 255.0);
    return sums;
}

struct Shape
{
    Size source;
    Size destination;
    // Its default reads `destination`, which therefore has to be declared before it.
    Rect placement = {0, 0, destination.width, destination.height};
};

// A third entry places the picture somewhere other than over the whole destination. With x at
// INT_MIN + 6 and a width of INT_MAX the right edge is 5, so only columns 0 to 4 are drawn.
const Shape kShapes[] = {
    {{97, 61}, {35, 22}},
    {{64, 48}, {16, 24}},
    {{13, 9}, {41, 50}},
    {{1, 1}, {9, 3}},
    {{50, 7}, {11, 30}},
    {{7, 150}, {30, 4}},
    {{40, 30}, {40, 11}},
    {{40, 30}, {17, 30}},
    {{19, 5}, {19, 5}},
    // several strips
    {{9001, 3}, {4500, 2}},
    {{300, 2}, {4200, 3}},
    // windows in pieces
    {{30000, 2}, {1, 1}},
    {{30000, 2}, {3, 5}},
    {{3, 30000}, {2, 1}},
    // clipped
    {{60, 40}, {20, 20}, {-5, 3, 30, 12}},
    {{19, 15}, {12, 12}, {4, -6, 19, 15}},
    {{9, 8}, {10, 10}, {3, -250'000'000, 1, 500'000'000}},
    {{9, 8}, {10, 10}, {INT_MIN + 6, INT_MIN + 9, INT_MAX, INT_MAX}},
    {{9, 8}, {10, 10}, {2, 3, INT_MAX, INT_MAX}},
    // out of sight
    {{9, 8}, {10, 10}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}},
    {{9, 8}, {10, 10}, {INT_MIN, 0, INT_MAX, 5}},
    {{9, 8}, {10, 10}, {5, 5, -3, 0}},
};

void CheckShape(const Shape& shape, Filter filter, Layout layout, FourthByte fourthByte)
{
    Canvas source(shape.source, layout), before(shape.destination, layout, 2);
    // A slope under the noise, so that long windows do not all average to grey.
    source.ForEach([&](int x, int y, BYTE* pixel) {
        // At a width of 97 the last column gets 255 * 96 / 97 = 252. The other channels stay
        // noise.
        pixel[0] = 255 * x / shape.source.width, pixel[1] = 255 * y / shape.source.height;
    });
    const Rect& place = shape.placement;

    std::vector<Canvas> results;
    for (const kernels::Kernels* set : kernels::Supported()) {
        kernels::Select(*set);
        // Every set starts from the same noise, so equal bytes mean equal pixels and equally
        // untouched surroundings. The set chosen last stays selected after the loop.
        ASSERT_TRUE(Resample(source.View(), results.emplace_back(before).View(), place, filter, fourthByte));
        ASSERT_EQ(results.back().bytes, results.front().bytes) << set->name;
    }

    const auto columns = AxisTaps(filter, shape.source.width, place.x, place.width, shape.destination.width);
    const auto rows = AxisTaps(filter, shape.source.height, place.y, place.height, shape.destination.height);
    const bool byAlpha = fourthByte == FourthByte::Weighting && source.channels == 4;
    double worst = 0;
    results[0].ForEach([&](int x, int y, BYTE* pixel) {
        if (columns[x].empty() || rows[y].empty())
            return;
        const auto exact = ExactPixel(source, columns[x], rows[y], byAlpha);
        for (int i = 0; i < (fourthByte == FourthByte::Kept ? 3 : source.channels); ++i) {
            // Where the resulting alpha is 0 the weighted colours mean nothing, and the model may
            // have divided by a total of 0, so they are not compared.
            if (!byAlpha || i == 3 || pixel[3] != 0)
                worst = std::max(worst, std::abs(pixel[i] - exact[i]));
            // Each byte that may change is carried into `before`. Whatever still differs at the
            // end was written outside the placement, in a gap or in a kept fourth byte.
            before.At(x, y)[i] = pixel[i];
        }
    });
    // Rounding to a whole byte alone can cost 0.5, which leaves 0.1 for the resampler's
    // arithmetic.
    EXPECT_LT(worst, 0.6);
    EXPECT_EQ(results[0].bytes, before.bytes) << "wrote where it should not";
}

TEST(Resample, FollowsItsFiltersAndAgreesOnEveryInstructionSet)
{
    for (const Shape& shape : kShapes) {
        for (const Filter filter : kFilters) {
            SCOPED_TRACE(testing::Message() << "shape " << &shape - kShapes << ", filter " << static_cast<int>(filter));
            CheckShape(shape, filter, Layout::Bgr24, FourthByte::Weighting);
            for (const FourthByte fourthByte : {FourthByte::Resampled, FourthByte::Weighting, FourthByte::Kept})
                CheckShape(shape, filter, Layout::Bgra32, fourthByte);
        }
    }
}

TEST(Resample, KeepsFlatColoursExactly)
{
    const Shape shapes[] = {{{97, 61}, {35, 22}}, {{5, 4}, {33, 47}}, {{4000, 20}, {1, 1}}, {{1, 1'000'000}, {2, 1}}};
    for (const Shape& shape : shapes) {
        // Alpha 1 is the hard case: 129 premultiplied into a byte would be 0 and could not be
        // recovered, yet the colour has to come back exactly.
        for (const BYTE alpha : {1, 255}) {
            const BYTE colour[] = {255, 1, 129, alpha};
            const auto paint = [&](int, int, BYTE* pixel) { std::copy_n(colour, 4, pixel); };
            Canvas source(shape.source, Layout::Bgra32), expected(shape.destination, Layout::Bgra32);
            source.ForEach(paint);
            expected.ForEach(paint);
            for (const Filter filter : kFilters) {
                Canvas actual(shape.destination, Layout::Bgra32);
                ASSERT_TRUE(Resample(source.View(), actual.View(), filter, FourthByte::Weighting));
                EXPECT_EQ(actual.bytes, expected.bytes);
            }
        }
    }
}

TEST(Resample, HiddenColoursDoNotBleed)
{
    Canvas source({40, 4}, Layout::Bgra32), result({15, 9}, Layout::Bgra32);
    // The right half is blue but wholly transparent. Result pixels near the border draw on both
    // halves and would pick up some of the 255 if alpha did not weight it.
    source.ForEach([](int x, int, BYTE* pixel) { pixel[0] = x < 20 ? 0 : 255, pixel[3] = x < 20 ? 255 : 0; });
    ASSERT_TRUE(Resample(source.View(), result.View(), Filter::Lanczos, FourthByte::Weighting));
    result.ForEach([](int, int, const BYTE* pixel) { EXPECT_EQ(pixel[0], 0); });
}

TEST(Resample, WorkMemoryIsSmallForAnyShape)
{
    constexpr int kSides[] = {1, 600, 4000, 4097, 30000, 500'000'000};
    for (const int from : kSides) {
        for (const int to : kSides) {
            // Opposite sides make one axis shrink while the other grows; the next call scales both
            // alike. Only sizes are computed, so sides of 500 million need no pixels, and the
            // limit is 1 MiB.
            EXPECT_LT(ResampleWorkSize({from, to}, {to, from}, Filter::Lanczos), 1 << 20);
            EXPECT_LT(ResampleWorkSize({from, from}, {to, to}, Filter::Lanczos), 1 << 20);
        }
    }
}

} // namespace
