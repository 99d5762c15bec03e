// Copies, turns, mirrors and premultiplication.
#include "platform/primitives/Convert.h"
#include "platform/primitives/Reorient.h"
#include "tests/platform/primitives/Canvas.h"
#include "tests/support/KernelSets.h"

namespace {

using namespace primitives;
using test::Canvas;

using Move = test::OnEveryKernelSet;
// Checks conversion, premultiplication and reorientation byte for byte against plain loops over
// single pixels, as tests parameterised by kernel set. Each expected canvas is a copy of the
// destination or source taken before the call, so its gaps and untouched channels take part in the
// comparison.
RUN_ON_EVERY_KERNEL_SET(Move);

TEST_P(Move, ConvertsBetweenAllLayouts)
{
    constexpr Layout kLayouts[] = {Layout::Bgr24, Layout::Bgra32, Layout::Bgrx32};
    for (const Layout from : kLayouts) {
        for (const Layout to : kLayouts) {
            for (const int width : {1, 7, 8, 29}) {
                Canvas source({width, 3}, from), actual({width, 3}, to, 2), expected = actual;
                expected.ForEach([&](int x, int y, BYTE* pixel) { std::copy_n(source.At(x, y), 3, pixel); });
                // Colours only: a fourth byte in the destination must keep its noise.
                CopyColours(source.View(), actual.View());
                EXPECT_EQ(actual.bytes, expected.bytes);

                // Convert does fill the fourth byte: it is copied between equal layouts, Bgrx32
                // included, and set to 255 for any other source.
                if (to != Layout::Bgr24)
                    expected.ForEach(
                        [&](int x, int y, BYTE* pixel) { pixel[3] = from == to ? source.At(x, y)[3] : 255; });
                // The same seed restores the noise, so colours left by the first call cannot pass
                // for Convert's work.
                actual = Canvas({width, 3}, to, 2);
                Convert(source.View(), actual.View());
                EXPECT_EQ(actual.bytes, expected.bytes);
            }
        }
    }
}

TEST_P(Move, PremultipliesEveryColourByEveryAlpha)
{
    Canvas actual({259, 256}, Layout::Bgra32);
    // Rows run through the alphas and columns through the colours; columns 256 to 258 wrap to 0 to
    // 2 and make the width no multiple of 8.
    actual.ForEach([](int x, int y, BYTE* pixel) { pixel[0] = x, pixel[1] = ~x, pixel[3] = y; });
    Canvas expected = actual;
    expected.ForEach([](int, int, BYTE* pixel) {
        // The division truncates: 155 at alpha 128 is 77.8 and must give 77.
        for (int i = 0; i < 3; ++i)
            pixel[i] = pixel[i] * pixel[3] / 255;
    });
    Premultiply(actual.View());
    EXPECT_EQ(actual.bytes, expected.bytes);
}

/// Moves the first `channels` bytes of each pixel to where an EXIF orientation wants it.
void MakeUpright(Canvas& source, Canvas& destination, unsigned exif, int channels)
{
    source.ForEach([&](int x, int y, const BYTE* pixel) {
        const int right = source.size.width - 1 - x;
        const int below = source.size.height - 1 - y;
        // Indexed by `exif` - 1, so `exif` must be 1 to 8. The last four swap the sides: with 6,
        // pixel (0, 0) of a 4 x 2 source goes to (1, 0), the top right of the 2 x 4 result.
        const int places[][2] = {{x, y}, {right, y}, {right, below}, {x, below},
                                 {y, x}, {below, x}, {below, right}, {y, right}};
        std::copy_n(pixel, channels, destination.At(places[exif - 1][0], places[exif - 1][1]));
    });
}

void CheckOrientation(Size size, unsigned exif, Layout layout, bool keepFourthByte)
{
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", orientation " << exif);
    const auto orientation = Orientation::FromExif(exif);
    Canvas source(size, layout), actual(orientation.Apply(size), layout, 2), expected = actual;
    const int channels = keepFourthByte ? 3 : source.channels;
    MakeUpright(source, expected, exif, channels);
    Reorient(source.View(), actual.View(), orientation, keepFourthByte);
    EXPECT_EQ(actual.bytes, expected.bytes);
    // Swapped sides would not fit the source's own width and stride, so the in-place check covers
    // only the other orientations.
    if (orientation.SwapsSides())
        return;

    expected = source;
    // This has to precede the in-place call, which destroys the pixels it reads.
    MakeUpright(source, expected, exif, channels);
    ReorientInPlace(source.View(), orientation, keepFourthByte);
    EXPECT_EQ(source.bytes, expected.bytes);
}

TEST_P(Move, ReorientsExactly)
{
    for (const Size size : {Size{1, 1}, {1, 9}, {4, 2}, {16, 8}, {141, 267}, {1101, 3}, {3, 1101}}) {
        for (unsigned exif = 1; exif <= 8; ++exif) {
            CheckOrientation(size, exif, Layout::Bgr24, false);
            CheckOrientation(size, exif, Layout::Bgra32, false);
            CheckOrientation(size, exif, Layout::Bgra32, true);
        }
    }
}

} // namespace
