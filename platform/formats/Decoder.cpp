/*
 * Checks the sizes, counts and resolutions that headers claim: a bad size or count throws, while a
 * bad resolution only falls back to the default.
 */
#include "platform/formats/Decoder.h"

namespace formats {

primitives::Size CheckedSize(INT64 width, INT64 height)
{
    Require(width > 0 && height > 0);
    Require(platform::BlockSize(width, height, 4).has_value(), Status::OutOfMemory);
    return {static_cast<int>(width), static_cast<int>(height)};
}

void RequirePlausible(UINT64 count, UINT64 perByte, const Input& input)
{
    constexpr UINT64 kAlwaysBelieved = 52'000'000;
    Require(count <= kAlwaysBelieved || count / perByte <= input.Size());
}

Resolution ToResolution(double x, double y, double unitsPerInch)
{
    // A NaN or an infinity fails these comparisons too, and gives the default.
    const auto sensible = [](double dpi) { return dpi >= 0.5 && dpi <= 1e6; };
    x *= unitsPerInch;
    y *= unitsPerInch;
    return sensible(x) && sensible(y) ? Resolution{static_cast<float>(x), static_cast<float>(y)} : Resolution{};
}

} // namespace formats
