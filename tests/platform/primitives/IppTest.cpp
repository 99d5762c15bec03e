// The face that the module calls: its conventions and its refusals.
#include "platform/primitives/Ipp.h"
#include "platform/primitives/Reorient.h"
#include "platform/primitives/Resample.h"
#include "tests/platform/primitives/Canvas.h"

#include <gtest/gtest.h>

namespace {

using namespace primitives;
using test::Canvas;

// Calls the resize, rotate, mirror and copy functions through raw pointers, strides and
// rectangles, and compares their output with Resample, Reorient or values worked out by hand. Two
// helpers derive the factors and shifts from a pair of canvases, and a table of flavours runs the
// same checks over the pixel formats. Expected canvases start as copies of the destination, so
// comparing all bytes also shows that the gaps between rows and any kept fourth bytes were left
// alone.
Rect Whole(const Canvas& canvas)
{
    return {0, 0, canvas.size.width, canvas.size.height};
}

// Asks for the work size first and returns that status if it is an error, so a refusal may come
// from either call. `xError` is added to the horizontal factor only, to make it disagree with the
// rectangles.
Ipp::Status Resize(Ipp::ResizeFunction* resize, Canvas& from, Canvas& to, int interpolation, double xError = 0)
{
    int size = 0;
    if (const auto status = Ipp::GetResizeBufferSize(Whole(from), Whole(to), from.channels, interpolation, &size))
        return status;
    // The extra byte lets the work memory start at an odd offset and still hold `size` bytes. A
    // function that relied on alignment or on cleared memory would show it here.
    test::Bytes work(size + 1, 0xFF); // misaligned, and not a number wherever it is read as floats
    return resize(from.At(0, 0), from.size, from.stride, Whole(from), to.At(0, 0), to.stride, Whole(to),
                  1.0 * to.size.width / from.size.width + xError, 1.0 * to.size.height / from.size.height, 0, 0,
                  interpolation, work.data() + 1);
}

/// Turns about the centre, and brings that onto the centre of the destination.
Ipp::Status Rotate(Ipp::RotateFunction* rotate, Canvas& from, Canvas& to, double angle, double xError = 0)
{
    double x = 0, y = 0;
    // The shift is for a turn that leaves the source's centre where it was. Half the difference of
    // the sizes then moves it: from 5 x 2 to 2 x 5, x changes by -1.5 and y by +1.5.
    EXPECT_EQ(Ipp::GetRotateShift(from.size.width * 0.5, from.size.height * 0.5, angle, &x, &y), Ipp::kNoError);
    return rotate(from.At(0, 0), from.size, from.stride, Whole(from), to.At(0, 0), to.stride, Whole(to), angle,
                  x + (to.size.width - from.size.width) * 0.5 + xError, y + (to.size.height - from.size.height) * 0.5,
                  Ipp::kCubic);
}

// One row for each pixel format and treatment of the fourth byte. `mirror` is null where there is
// no copying version that keeps alpha, so test it before calling.
const struct
{
    Layout layout;
    bool keepsAlpha;
    Ipp::ResizeFunction* resize;
    Ipp::RotateFunction* rotate;
    Ipp::MirrorFunction* mirror;
    Ipp::MirrorInPlaceFunction* mirrorInPlace;
} kFlavours[] = {
    {Layout::Bgr24, false, Ipp::ResizeSquarePixel24, Ipp::Rotate24, Ipp::Mirror24, Ipp::MirrorInPlace24},
    {Layout::Bgra32, false, Ipp::ResizeSquarePixel32, Ipp::Rotate32, Ipp::Mirror32, Ipp::MirrorInPlace32},
    {Layout::Bgra32, true, Ipp::ResizeSquarePixel32KeepAlpha, Ipp::Rotate32KeepAlpha, nullptr,
     Ipp::MirrorInPlace32KeepAlpha},
};

TEST(Ipp, ResizesInTheCallersWorkMemory)
{
    const std::tuple<int, Filter, Size> cases[] = {{8, Filter::Area, {11, 7}},   {8, Filter::Area, {31, 20}},
                                                   {2, Filter::Linear, {40, 9}}, {4, Filter::Cubic, {9, 45}},
                                                   {7, Filter::Cubic, {12, 12}}, {16, Filter::Lanczos, {70, 50}}};
    for (const auto& flavour : kFlavours) {
        for (const auto& [interpolation, filter, size] : cases) {
            // `actual` has a seed of its own, so its noise differs from the source's. `expected`
            // is copied from it before either is written, which lets a kept fourth byte be
            // compared with the destination's old value.
            Canvas source({31, 20}, flavour.layout), actual(size, flavour.layout, 2), expected = actual;
            Resample(source.View(), expected.View(), filter,
                     flavour.keepsAlpha ? FourthByte::Kept : FourthByte::Resampled);
            EXPECT_EQ(Resize(flavour.resize, source, actual, interpolation), Ipp::kNoError);
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
}

TEST(Ipp, NegativeAnglesTurnClockwise)
{
    for (const auto& flavour : kFlavours) {
        // A quarter turn is -90 degrees, so 90 equals three turns, and -450 is a full turn and one
        // more. The 5 x 2 source becomes 2 x 5 at odd turns, which would expose swapped sides.
        for (const auto& [angle, turns] : {std::pair{0, 0}, {-90, 1}, {-180, 2}, {-270, 3}, {90, 3}, {-450, 1}}) {
            const Orientation orientation = {turns};
            Canvas source({5, 2}, flavour.layout), actual(orientation.Apply(source.size), flavour.layout, 2),
                expected = actual;
            Reorient(source.View(), expected.View(), orientation, flavour.keepsAlpha);
            EXPECT_EQ(Rotate(flavour.rotate, source, actual, angle), Ipp::kNoError);
            EXPECT_EQ(actual.bytes, expected.bytes) << angle;
        }
    }
}

TEST(Ipp, MirrorsByFlipCode)
{
    for (const auto& flavour : kFlavours) {
        for (const int flip : {Ipp::kFlipRows, Ipp::kFlipColumns, Ipp::kFlipBoth}) {
            Canvas source({5, 3}, flavour.layout), expected = source, copy = source;
            expected.ForEach([&](int x, int y, BYTE* pixel) {
                // The last column is 4 and the last row 2. Flipping rows keeps x and takes row 2 -
                // y; flipping columns keeps y and takes column 4 - x; both do both.
                const BYTE* from = source.At(flip == Ipp::kFlipRows ? x : 4 - x, flip == Ipp::kFlipColumns ? y : 2 - y);
                std::copy_n(from, flavour.keepsAlpha ? 3 : source.channels, pixel);
            });
            // The copying version has to run first, because the in-place one overwrites the source
            // that both start from.
            if (flavour.mirror) {
                EXPECT_EQ(flavour.mirror(source.At(0, 0), source.stride, copy.At(0, 0), copy.stride, copy.size, flip),
                          0);
                EXPECT_EQ(copy.bytes, expected.bytes);
            }
            EXPECT_EQ(flavour.mirrorInPlace(source.At(0, 0), source.stride, source.size, flip), Ipp::kNoError);
            EXPECT_EQ(source.bytes, expected.bytes);
        }
    }
}

TEST(Ipp, WidensSetsAlphaPremultipliesAndNarrows)
{
    test::Bytes narrow = {10, 20, 30, 100, 200, 255}, wide(8, 7);
    // One column of two rows, with strides of 3 and 4 bytes. The fourth bytes keep their 7. The
    // later calls read the same eight bytes as one row of two pixels.
    EXPECT_EQ(Ipp::Copy24To32KeepAlpha(narrow.data(), 3, wide.data(), 4, {1, 2}), Ipp::kNoError);
    EXPECT_EQ(wide, (test::Bytes{10, 20, 30, 7, 100, 200, 255, 7}));
    // Starting at byte 3 makes the channel the alpha. 51 is a fifth of 255, so premultiplying
    // turns 10 into 2 and 255 into 51.
    EXPECT_EQ(Ipp::SetChannel32(51, wide.data() + 3, 8, {2, 1}), Ipp::kNoError);
    EXPECT_EQ(Ipp::PremultiplyInPlace32(wide.data(), 8, {2, 1}), Ipp::kNoError);
    EXPECT_EQ(Ipp::Copy32To24(wide.data(), 8, narrow.data(), 6, {2, 1}), Ipp::kNoError);
    EXPECT_EQ(narrow, (test::Bytes{2, 4, 6, 20, 40, 51}));
}

TEST(Ipp, RefusesWhatItCannotDoAndWritesNothing)
{
    Canvas from({6, 4}, Layout::Bgra32), to({4, 6}, Layout::Bgra32, 2);
    const test::Bytes before = to.bytes;
    BYTE* const src = from.At(0, 0);
    BYTE* const dst = to.At(0, 0);
    // Among the refusals are area averaging that would enlarge the height from 4 to 6, a factor
    // that does not match the sizes, null work memory, a half turn into swapped sides, a source
    // rectangle past the edge, and a stride of 15 for four 4-byte pixels. All calls run before the
    // first check, so only the index in the message, counted from 0, tells which one failed.
    const Ipp::Status statuses[] = {
        Resize(Ipp::ResizeSquarePixel32, from, to, Ipp::kSuperSampling),
        Resize(Ipp::ResizeSquarePixel32, from, to, 3),
        Resize(Ipp::ResizeSquarePixel32, from, to, Ipp::kCubic, 0.1),
        Ipp::ResizeSquarePixel32(src, {4, 4}, 16, {0, 0, 4, 4}, dst, 16, {0, 0, 2, 2}, 0.5, 0.5, 0, 0, 8, nullptr),
        Rotate(Ipp::Rotate32, from, to, 45),
        Rotate(Ipp::Rotate32, from, to, 180),
        Rotate(Ipp::Rotate32, from, to, 90, 1),
        Ipp::Rotate32(src, {4, 4}, 16, {1, 0, 4, 4}, dst, 16, {0, 0, 4, 4}, 0, -1, 0, Ipp::kCubic),
        Ipp::Rotate32(src, {4, 4}, 16, {0, 0, 4, 4}, dst, 15, {0, 0, 4, 4}, 0, 0, 0, Ipp::kCubic),
        Ipp::Mirror32(src, 16, dst, 16, {4, 4}, 3),
        Ipp::MirrorInPlace32(dst, -16, {4, 4}, Ipp::kFlipRows),
        Ipp::Copy32To24(nullptr, 16, dst, 16, {4, 4}),
        Ipp::SetChannel32(0, dst, 16, {4, 0}),
        Ipp::PremultiplyInPlace32(dst, 15, {4, 4}),
    };
    for (const Ipp::Status& status : statuses)
        EXPECT_EQ(status, Ipp::kBadArgument) << "call " << &status - statuses;
    EXPECT_EQ(to.bytes, before);
    EXPECT_EQ(Ipp::MallocAligned32(0), nullptr);
}

} // namespace
