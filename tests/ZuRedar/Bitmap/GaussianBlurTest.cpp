// The blur, against its definition and against known figures.
#include "ZuRedar/Bitmap/GaussianBlur.h"
#include "tests/support/KernelSets.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <cmath>
#include <numeric>

namespace {

using test::Bytes;
using Pixel = std::array<int, 4>;

std::vector<int> PlainWeights(float degree, int smallerSide)
{
    // Rounds the degree up to a whole radius, then cuts it until the kernel fits the smaller side.
    // Degree 8 on 12 x 8 pixels would need 17 taps, so the radius becomes 3, with 7 taps. Sigma
    // still comes from the uncut degree.
    int r = static_cast<int>(degree);
    r += degree > static_cast<float>(r);
    if (2 * r + 1 > smallerSide)
        r = (smallerSide - 1) / 2;
    const double sigma = std::sqrt((degree + 1) * (degree + 1) / 8.23272F);
    std::vector<double> kernel;
    for (int i = -r; i <= r; ++i)
        kernel.push_back(std::exp(-(i * i) / (2 * sigma * sigma)) / (std::sqrt(2 * M_PI) * sigma));
    const double sum = std::accumulate(kernel.begin(), kernel.end(), 0.0);
    std::vector<int> weights(kernel.size());
    // Scales the weights to a sum near 32768, but each is rounded by itself. For degree 2 they add
    // up to 32769, so users have to divide by the actual sum.
    std::transform(kernel.begin(), kernel.end(), weights.begin(),
                   [&](double k) { return std::lround(k * 32768 / sum); });
    return weights;
}

/// One pass in the direction (dx, dy), a tap at a time and in integers.
Bytes PlainPass(const Bytes& pixels, int width, int height, const std::vector<int>& weights, int dx, int dy)
{
    const int r = static_cast<int>(weights.size() / 2);
    // The sum of the whole kernel, including taps that fall outside the picture. It serves as the
    // divisor for alpha only.
    const int weightSum = std::accumulate(weights.begin(), weights.end(), 0);
    Bytes result(pixels.size());
    for (int at = 0; at < width * height; ++at) {
        Pixel sums = {};
        int total = 0;
        for (int j = -r; j <= r; ++j) {
            const int x = at % width + j * dx;
            const int y = at / width + j * dy;
            // Taps outside the picture or on a fully transparent pixel count for nothing, so
            // colours hidden under an alpha of 0 do not bleed into their neighbours.
            if (x < 0 || x >= width || y < 0 || y >= height || pixels[4 * (y * width + x) + 3] == 0)
                continue;
            for (int i = 0; i < 4; ++i)
                sums[i] += pixels[4 * (y * width + x) + i] * weights[r + j];
            total += weights[r + j];
        }
        // Colours are divided by the weights actually used and keep their strength, while alpha is
        // divided by the full sum and fades where taps are missing. At a border with degree 1, an
        // alpha of 255 becomes 255 * 25939 / 32768, or 201. With no usable tap the pixel stays all
        // zero.
        for (int i = 0; i < 4 && total > 0; ++i)
            result[4 * at + i] = sums[i] / (i == 3 ? weightSum : total);
    }
    return result;
}

Bytes Square(int side, const Pixel& colour)
{
    Bytes pixels;
    for (int i = 0; i < side * side; ++i)
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    return pixels;
}

Pixel PixelAt(const Bytes& pixels, int side, int x, int y)
{
    const BYTE* pixel = &pixels[4 * (y * side + x)];
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

using GaussianBlur = test::OnEveryKernelSet;
RUN_ON_EVERY_KERNEL_SET(GaussianBlur);

TEST_P(GaussianBlur, EqualsThePlainDefinition)
{
    // Holds the reference itself to fixed figures before the blur is measured against it.
    ASSERT_EQ(PlainWeights(1, 99), (std::vector{6829, 19110, 6829}));
    ASSERT_EQ(PlainWeights(2, 99), (std::vector{2033, 8018, 12667, 8018, 2033}));

    // Includes a degree equal to the smaller side, the largest accepted, and pictures 1 or 2
    // pixels across, where the radius is cut to 0 and a single tap remains.
    const std::tuple<int, int, float> cases[] = {{37, 29, 10}, {64, 9, 0.01F}, {21, 50, 2.5F}, {12, 8, 8},
                                                 {7, 7, 3},    {1, 9, 1},      {19, 2, 1.5F},  {131, 127, 60}};
    int (*const alphas[])(int noise) = {
        [](int) { return 255; },
        [](int noise) { return noise; },
        [](int noise) { return noise < 128 ? 0 : 255; },
        [](int noise) { return noise < 240 ? 0 : noise; },
        [](int noise) { return noise % 3; }, // the first pass leaves colours under an alpha of 0
    };
    for (const auto& [width, height, degree] : cases) {
        const std::vector<int> weights = PlainWeights(degree, std::min(width, height));
        for (const auto& alpha : alphas) {
            Bytes pixels = test::Noise(4 * width * height);
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                pixels[i] |= 254; // the largest sums, and quotients just short of a whole number
                pixels[i + 3] = alpha(pixels[i + 3]);
            }
            // Worked out before the call, because the blur overwrites its input. The order, across
            // and then down, matters to the byte: each pass truncates, and the second skips pixels
            // whose alpha the first left at 0.
            const Bytes expected =
                PlainPass(PlainPass(pixels, width, height, weights, 1, 0), width, height, weights, 0, 1);
            ASSERT_TRUE(GaussianBlurARGB32(pixels.data(), width, height, degree));
            EXPECT_EQ(pixels, expected) << width << " x " << height << ", alpha pattern " << &alpha - alphas;
        }
    }
}

TEST_P(GaussianBlur, FadesAlphaTowardTheBordersAndKeepsColours)
{
    // The corner fades once in each pass. With degree 1, the 201 of an edge becomes 201 * 25939 /
    // 32768, or 159.
    for (const auto& [side, degree, edge, corner] : {std::array{30, 10, 140, 77}, {5, 1, 201, 159}}) {
        Bytes pixels = Square(side, {0, 0, 255, 255});
        ASSERT_TRUE(GaussianBlurARGB32(pixels.data(), side, side, degree));
        EXPECT_EQ(PixelAt(pixels, side, side / 2, side / 2), (Pixel{0, 0, 255, 255}));
        EXPECT_EQ(PixelAt(pixels, side, 0, side / 2), (Pixel{0, 0, 255, edge}));
        EXPECT_EQ(PixelAt(pixels, side, side / 2, side - 1), (Pixel{0, 0, 255, edge}));
        EXPECT_EQ(PixelAt(pixels, side, side - 1, 0), (Pixel{0, 0, 255, corner}));
    }

    Bytes holed = Square(5, {0, 0, 255, 255});
    // Pixel 12 is the centre of the 5 x 5 square. The first pass gives it an alpha of 106 from its
    // two neighbours, and the second makes (106 * 19110 + 255 * 13658) / 32768, or 168. Its colour
    // comes entirely from the neighbours, since the hole's own black is skipped.
    std::fill_n(&holed[4 * 12], 4, 0);
    ASSERT_TRUE(GaussianBlurARGB32(holed.data(), 5, 5, 1));
    EXPECT_EQ(PixelAt(holed, 5, 2, 2), (Pixel{0, 0, 255, 168}));
}

TEST(GaussianBlurArguments, RefusalsAndEmptyDegreesLeaveThePixels)
{
    // A degree of 0 or less succeeds without doing anything, but only for a valid size: an empty
    // or negative side is refused even then. A degree above the smaller side is refused whichever
    // side that is. The last case passes these limits with a buffer of just 96 bytes, so it has to
    // fail before it touches a pixel.
    const std::tuple<int, int, float, bool> cases[] = {
        {6, 4, 0, true},    {6, 4, -INFINITY, true}, {6, 4, 4.01F, false}, {4, 6, 4.01F, false},
        {6, 4, NAN, false}, {0, 4, 0, false},        {6, -1, -2, false},   {30000, 30000, 20000, false}, // no memory
    };
    const Bytes before = test::Noise(4 * 6 * 4);
    for (const auto& [width, height, degree, answer] : cases) {
        Bytes pixels = before;
        EXPECT_EQ(GaussianBlurARGB32(pixels.data(), width, height, degree), answer) << degree;
        EXPECT_EQ(pixels, before);
    }
    EXPECT_FALSE(GaussianBlurARGB32(nullptr, 6, 4, 1));
}

} // namespace
