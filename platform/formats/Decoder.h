// What each format implements, and the rules that their headers share. All of it fails by throwing a Failure.
#pragma once

#include "platform/formats/Failure.h"
#include "platform/formats/Formats.h"

namespace formats {

/// A picture whose header has been read. It must not outlive its input.
class Decoder
{
public:
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    virtual ~Decoder() = default;

    const Header& GetHeader() const { return m_header; }

    /// As ReadPixels, for a valid view of the header's size. Called at most once.
    virtual void Decode(primitives::PixelView destination) = 0;

protected:
    Header m_header;
};

/// The size of a picture that has pixels, and no more of them than a block can hold.
primitives::Size CheckedSize(INT64 width, INT64 height);

/// Refuses a header that claims `count` pixels or samples where a byte of the file can stand for `perByte` at most.
/// What an ordinary photo has is always believed, since that may have been cut short.
void RequirePlausible(UINT64 count, UINT64 perByte, const Input& input);

inline constexpr double kCentimetresPerInch = 2.54;
inline constexpr double kMetresPerInch = 0.0254;

/// From dots per unit; the default unless both are sensible.
Resolution ToResolution(double x, double y, double unitsPerInch = 1);

} // namespace formats
