/*
 * Turns bare pointers, strides and sizes into pixel views and hands the work to the shared
 * routines for copying, resampling and reorienting. Resizing, rotating and mirroring in place each
 * have one internal function, and the exported variants differ only in the Flavour they pass.
 * Unusable geometry shows up as an invalid view, so views and other arguments are tested before
 * any pixel is written. A resize takes two steps: GetResizeBufferSize tells how large the work
 * block must be, then the resize runs with the same rectangles and interpolation.
 */
#include "platform/primitives/Ipp.h"

#include "platform/primitives/Convert.h"
#include "platform/primitives/Reorient.h"
#include "platform/primitives/Resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ipp {
namespace {

using namespace primitives;

/// The variants of an operation.
struct Flavour
{
    Layout layout;
    // Whether byte 3 of the destination stays as it was; it has no bearing on 3-byte pixels.
    bool keepsAlpha;
};
constexpr Flavour k24 = {Layout::Bgr24, false};
constexpr Flavour k32 = {Layout::Bgra32, false};
constexpr Flavour k32KeepAlpha = {Layout::Bgra32, true};

// Checks nothing itself; callers test IsValid before they use the view. A const `Byte` gives a
// read-only view.
template <class Byte>
BasicPixelView<Byte> View(Byte* bits, int stride, Size size, Flavour flavour)
{
    return {bits, size.width, size.height, stride, flavour.layout};
}

/// A part of a picture; not valid unless the picture is, and contains it.
ConstPixelView SourcePart(const BYTE* bits, int stride, Size size, const Rect& area, Flavour flavour)
{
    const ConstPixelView whole = View(bits, stride, size, flavour);
    return whole.IsValid() && whole.Contains(area) ? whole.Crop(area) : ConstPixelView{};
}

/// The same for a picture of which only the stride is known.
PixelView DestinationPart(BYTE* bits, int stride, const Rect& area, Flavour flavour)
{
    // The width comes from the stride: 400 bytes hold 100 pixels of 4 bytes. The height is unknown
    // and set to the maximum, so the caller must make sure that the rows of `area` exist.
    const PixelView whole = View(bits, stride, {stride / BytesPerPixel(flavour.layout), INT32_MAX}, flavour);
    return whole.IsValid() && whole.Contains(area) ? whole.Crop(area) : PixelView{};
}

// Allows for rounding in computed factors. The tolerance is 1e-9 for values of `b` up to 1000 and
// grows in proportion beyond. A NaN compares false and is therefore never near.
bool Near(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(b), 1e3);
}

// Goes through CopyColours rather than Convert, so a fourth byte in the destination survives.
Status Copy(ConstPixelView source, PixelView destination)
{
    if (!source.IsValid() || !destination.IsValid())
        return kBadArgument;
    CopyColours(source, destination);
    return kNoError;
}

// Nothing for an unknown mode, which callers report as a bad argument.
std::optional<Filter> FilterFor(int interpolation, const Rect& from, const Rect& to)
{
    if (interpolation == kLinear)
        return Filter::Linear;
    if (interpolation >= kCubic && interpolation < kSuperSampling)
        return Filter::Cubic;
    // Equal sizes are allowed. If either side grows, this mode matches no later test either and
    // yields nothing.
    if (interpolation == kSuperSampling && to.width <= from.width && to.height <= from.height)
        return Filter::Area;
    if (interpolation == kLanczos)
        return Filter::Lanczos;
    return std::nullopt;
}

Status Resize(Flavour flavour, const BYTE* src, Size srcSize, int srcStride, Rect srcRect, BYTE* dst, int dstStride,
              Rect dstRect, double xFactor, double yFactor, double xShift, double yShift, int interpolation, BYTE* work)
{
    const ConstPixelView source = SourcePart(src, srcStride, srcSize, srcRect, flavour);
    const PixelView destination = DestinationPart(dst, dstStride, dstRect, flavour);
    const auto filter = FilterFor(interpolation, srcRect, dstRect);
    // The factors add no information but must agree with the rectangles: a source 200 wide with a
    // factor of 0.5 needs a destination 100 wide. The size of `work` cannot be checked here.
    if (!source.IsValid() || !destination.IsValid() || !filter || !work || xShift != 0 || yShift != 0 ||
        !Near(xFactor * source.width, destination.width) || !Near(yFactor * source.height, destination.height))
        return kBadArgument;
    // The scratch space is the caller's block, so nothing is reported about memory from here.
    ResampleWith(work, source, destination, *filter, flavour.keepsAlpha ? FourthByte::Kept : FourthByte::Resampled);
    return kNoError;
}

struct Point
{
    double x;
    double y;
};

/// The clockwise quarter turns, 0 to 3, that a counter-clockwise angle comes to.
std::optional<int> QuarterTurns(double angle)
{
    // The remainder of an infinite or NaN angle is NaN, which differs from 0, so such angles are
    // refused here too.
    if (std::fmod(angle, 90) != 0)
        return std::nullopt;
    // Subtracting from 4 reverses the direction and keeps negative angles in range: 90 gives 3,
    // -90 gives 5 and so 1, 450 gives 3, and 0 gives 4 and so 0.
    return (4 - static_cast<int>(std::fmod(angle, 360) / 90)) % 4;
}

/// Counter-clockwise about the origin, with y running down; exact for quarter turns.
Point Turned(Point point, double angle)
{
    const double radians = std::fmod(angle, 360) * std::numbers::pi / 180;
    const bool exact = QuarterTurns(angle).has_value();
    // The cosine of 90 degrees comes out as a tiny number instead of 0; rounding restores the
    // exact 0, 1 or -1.
    const double cosine = exact ? std::round(std::cos(radians)) : std::cos(radians);
    const double sine = exact ? std::round(std::sin(radians)) : std::sin(radians);
    // With y running down, (1, 0) turned by 90 degrees becomes (0, -1), which is upwards.
    return {point.x * cosine + point.y * sine, point.y * cosine - point.x * sine};
}

// In coordinates of pixel edges, so an area from x = 2 with a width of 5 has its centre at 4.5.
Point Centre(const Rect& area)
{
    return {area.x + area.width * 0.5, area.y + area.height * 0.5};
}

Status Rotate(Flavour flavour, const BYTE* src, Size srcSize, int srcStride, Rect srcRect, BYTE* dst, int dstStride,
              Rect dstRect, double angle, double xShift, double yShift, int interpolation)
{
    const ConstPixelView source = SourcePart(src, srcStride, srcSize, srcRect, flavour);
    const PixelView destination = DestinationPart(dst, dstStride, dstRect, flavour);
    const auto turns = QuarterTurns(angle);
    // The interpolation only has to be a known mode. Passing the same rectangle twice lets
    // kSuperSampling through as well.
    if (!source.IsValid() || !destination.IsValid() || !turns || !FilterFor(interpolation, srcRect, srcRect))
        return kBadArgument;

    const Orientation orientation = {*turns};
    // Size and centre together fix a rectangle, so comparing them shows that the turned source
    // lands on `dstRect`. A 4 by 2 source at the origin has its centre at (2, 1); 90 degrees take
    // it to (1, -2), and shifts of 0 and 4 bring it to (1, 2), the centre of a 2 by 4 area at the
    // origin.
    const Point centre = Turned(Centre(srcRect), angle);
    if (orientation.Apply(source.GetSize()) != destination.GetSize() || !Near(centre.x + xShift, Centre(dstRect).x) ||
        !Near(centre.y + yShift, Centre(dstRect).y))
        return kBadArgument;
    Reorient(source, destination, orientation, flavour.keepsAlpha);
    return kNoError;
}

std::optional<Orientation> OrientationFor(int flip)
{
    // Indexed by the flip constants, so the order must follow theirs. Each entry holds quarter
    // turns and a left-to-right mirror: a half turn plus that mirror swaps top and bottom, and a
    // half turn alone flips both ways.
    constexpr Orientation kFlips[] = {{2, true}, {0, true}, {2}};
    if (flip < kFlipRows || flip > kFlipBoth)
        return std::nullopt;
    return kFlips[flip];
}

Status Mirror(ConstPixelView source, PixelView destination, int flip)
{
    const auto orientation = OrientationFor(flip);
    if (!source.IsValid() || !destination.IsValid() || !orientation)
        return kBadArgument;
    Reorient(source, destination, *orientation);
    return kNoError;
}

// Source and destination are one view, so the size cannot change; the flips use no odd number of
// quarter turns.
Status MirrorInPlace(Flavour flavour, BYTE* bits, int stride, Size size, int flip)
{
    const PixelView pixels = View(bits, stride, size, flavour);
    const auto orientation = OrientationFor(flip);
    if (!pixels.IsValid() || !orientation)
        return kBadArgument;
    ReorientInPlace(pixels, *orientation, flavour.keepsAlpha);
    return kNoError;
}

} // namespace

void* MallocAligned32(int byteCount)
{
    // A negative count must be stopped here, since it would become a huge unsigned size.
    return byteCount > 0 ? _aligned_malloc(byteCount, 32) : nullptr;
}

void FreeAligned(void* block)
{
    // Memory from _aligned_malloc must be released by _aligned_free, not by free. Null is allowed.
    _aligned_free(block);
}

Status Copy24To32KeepAlpha(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size)
{
    return Copy(View(src, srcStride, size, k24), View(dst, dstStride, size, k32));
}

Status Copy32To24(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size)
{
    return Copy(View(src, srcStride, size, k32), View(dst, dstStride, size, k24));
}

Status SetChannel32(BYTE value, BYTE* dst, int dstStride, Size size)
{
    // The view starts at the chosen byte rather than at a pixel, so step 4 * x meets the same
    // channel in each pixel. To set byte 3, the caller passes the address of the first pixel plus
    // 3.
    const PixelView channel = View(dst, dstStride, size, k32);
    if (!channel.IsValid())
        return kBadArgument;
    for (int y = 0; y < size.height; ++y) {
        BYTE* row = channel.Row(y);
        for (int x = 0; x < size.width; ++x)
            row[4 * x] = value;
    }
    return kNoError;
}

Status PremultiplyInPlace32(BYTE* bits, int stride, Size size)
{
    const PixelView pixels = View(bits, stride, size, k32);
    if (!pixels.IsValid())
        return kBadArgument;
    Premultiply(pixels);
    return kNoError;
}

Status GetResizeBufferSize(Rect srcRect, Rect dstRect, int channels, int interpolation, int* byteCount)
{
    const auto filter = FilterFor(interpolation, srcRect, dstRect);
    // FilterFor applies the same rules as in Resize, so a mode refused there gets no size here.
    // `channels` is checked but does not affect the result.
    if (std::min({srcRect.width, srcRect.height, dstRect.width, dstRect.height}) < 1 ||
        (channels != 3 && channels != 4) || !filter || !byteCount)
        return kBadArgument;
    *byteCount = ResampleWorkSize({srcRect.width, srcRect.height}, {dstRect.width, dstRect.height}, *filter);
    return kNoError;
}

// Stamps out functions of the type ResizeFunction that differ in nothing but the flavour.
#define DEFINE_RESIZE(name, flavour)                                                                                   \
    Status name(const BYTE* src, Size srcSize, int srcStride, Rect srcRect, BYTE* dst, int dstStride, Rect dstRect,    \
                double xFactor, double yFactor, double xShift, double yShift, int interpolation, BYTE* work)           \
    {                                                                                                                  \
        return Resize(flavour, src, srcSize, srcStride, srcRect, dst, dstStride, dstRect, xFactor, yFactor, xShift,    \
                      yShift, interpolation, work);                                                                    \
    }
DEFINE_RESIZE(ResizeSquarePixel24, k24)
DEFINE_RESIZE(ResizeSquarePixel32, k32)
DEFINE_RESIZE(ResizeSquarePixel32KeepAlpha, k32KeepAlpha)

Status GetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift)
{
    // Any finite angle will do here, although Rotate itself takes only multiples of 90.
    if (!xShift || !yShift || !std::isfinite(angle))
        return kBadArgument;
    // Turning about a centre equals turning about the origin and moving the centre back to its
    // place. For the centre (2, 1) and 90 degrees, the turned point is (1, -2), so the shifts are
    // 1 and 3.
    const Point turned = Turned({xCenter, yCenter}, angle);
    *xShift = xCenter - turned.x;
    *yShift = yCenter - turned.y;
    return kNoError;
}

// The same scheme for RotateFunction, with the flavour deciding layout and treatment of byte 3.
#define DEFINE_ROTATE(name, flavour)                                                                                   \
    Status name(const BYTE* src, Size srcSize, int srcStride, Rect srcRect, BYTE* dst, int dstStride, Rect dstRect,    \
                double angle, double xShift, double yShift, int interpolation)                                         \
    {                                                                                                                  \
        return Rotate(flavour, src, srcSize, srcStride, srcRect, dst, dstStride, dstRect, angle, xShift, yShift,       \
                      interpolation);                                                                                  \
    }
DEFINE_ROTATE(Rotate24, k24)
DEFINE_ROTATE(Rotate32, k32)
DEFINE_ROTATE(Rotate32KeepAlpha, k32KeepAlpha)

Status Mirror24(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size, int flip)
{
    return Mirror(View(src, srcStride, size, k24), View(dst, dstStride, size, k24), flip);
}

Status Mirror32(const BYTE* src, int srcStride, BYTE* dst, int dstStride, Size size, int flip)
{
    return Mirror(View(src, srcStride, size, k32), View(dst, dstStride, size, k32), flip);
}

Status MirrorInPlace24(BYTE* bits, int stride, Size size, int flip)
{
    return MirrorInPlace(k24, bits, stride, size, flip);
}

Status MirrorInPlace32(BYTE* bits, int stride, Size size, int flip)
{
    return MirrorInPlace(k32, bits, stride, size, flip);
}

// The colours change places while each byte 3 stays where it is.
Status MirrorInPlace32KeepAlpha(BYTE* bits, int stride, Size size, int flip)
{
    return MirrorInPlace(k32KeepAlpha, bits, stride, size, flip);
}

} // namespace Ipp
