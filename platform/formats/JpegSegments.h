// Walking the marker segments of a JPEG file, without reading their content.
#pragma once

#include "platform/formats/ByteReader.h"

#include <optional>

namespace formats {

inline constexpr BYTE kJpegStartOfScan = 0xDA;

/// An application segment, told from others with its marker by the signature that it begins with.
struct JpegSegmentKind
{
    BYTE marker;
    std::string_view signature;
};

inline constexpr JpegSegmentKind kExifSegment{0xE1, {"Exif\0\0", 6}};
inline constexpr JpegSegmentKind kProfileSegment{0xE2, {"ICC_PROFILE\0", 12}};

/// The most bytes that a segment holds after its length field.
inline constexpr std::size_t kMaxJpegSegmentSize = 65533;

struct JpegSegment
{
    BYTE marker = 0;
    UINT64 offset = 0;    ///< of the content
    std::size_t size = 0; ///< as declared; the file may end earlier
};

class JpegSegments
{
public:
    /// An input that is no JPEG has no segments.
    explicit JpegSegments(const Input& input) noexcept;

    /// The next segment, up to and including the header of the first scan.
    std::optional<JpegSegment> Next() noexcept;

    /// What follows the signature in the next segment of a kind.
    std::optional<JpegSegment> Next(const JpegSegmentKind& kind) noexcept;

    /// What follows the signature in `segment`, when it is of that kind.
    std::optional<JpegSegment> Match(const JpegSegment& segment, const JpegSegmentKind& kind) noexcept;

    /// A big-endian reader at the start of a segment's content, for use until the next call.
    ByteReader& Open(const JpegSegment& segment) noexcept;

private:
    std::optional<BYTE> FindMarker() noexcept;

    ByteReader m_reader;
    UINT64 m_next = 2;
    bool m_ended;
    int m_patience = 1 << 20; ///< bytes that may still be looked at for markers
};

/// The scans of the first picture in `input`, counted up to one more than `limit`; nothing when memory ran out. A file
/// that is cut short has the scans whose headers it holds whole.
std::optional<std::size_t> CountJpegScans(const Input& input, std::size_t limit) noexcept;

} // namespace formats
