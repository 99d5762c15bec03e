#include "platform/formats/JpegSegments.h"

namespace formats {
namespace {

constexpr BYTE kEndOfImage = 0xD9;

/// A stuffed zero, a fill byte, or a marker that stands alone.
bool BeginsNoSegment(BYTE marker)
{
    return marker <= 0x01 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD8);
}

} // namespace

JpegSegments::JpegSegments(const Input& input) noexcept
    : m_reader(input, ByteOrder::Big), m_ended(!m_reader.Match("\xFF\xD8"))
{}

std::optional<JpegSegment> JpegSegments::Next() noexcept
{
    if (m_ended)
        return std::nullopt;
    m_reader.Seek(m_next);
    const BYTE marker = FindMarker().value_or(kEndOfImage);
    const std::size_t length = std::max<WORD>(m_reader.U16(), 2);
    const bool found = marker != kEndOfImage && m_reader.Good();
    m_ended = !found || marker == kJpegStartOfScan;
    if (!found)
        return std::nullopt;
    const JpegSegment segment{marker, m_reader.Position(), length - 2};
    m_next = segment.offset + segment.size;
    return segment;
}

std::optional<JpegSegment> JpegSegments::Next(const JpegSegmentKind& kind) noexcept
{
    while (const auto segment = Next()) {
        if (const auto content = Match(*segment, kind))
            return content;
    }
    return std::nullopt;
}

std::optional<JpegSegment> JpegSegments::Match(const JpegSegment& segment, const JpegSegmentKind& kind) noexcept
{
    const std::size_t length = kind.signature.size();
    if (segment.marker != kind.marker || segment.size < length || !Open(segment).Match(kind.signature))
        return std::nullopt;
    return JpegSegment{segment.marker, segment.offset + length, segment.size - length};
}

ByteReader& JpegSegments::Open(const JpegSegment& segment) noexcept
{
    m_reader.Seek(segment.offset);
    return m_reader;
}

/// Some cameras leave stray bytes between segments, so this searches.
std::optional<BYTE> JpegSegments::FindMarker() noexcept
{
    BYTE previous = 0;
    while (m_reader.Good() && m_patience-- > 0) {
        const BYTE current = m_reader.U8();
        if (previous == 0xFF && !BeginsNoSegment(current))
            return current;
        previous = current;
    }
    return std::nullopt;
}

} // namespace formats
