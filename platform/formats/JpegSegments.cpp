#include "platform/formats/JpegSegments.h"

#include <cstring>
#include <memory>
#include <new>

namespace formats {
namespace {

constexpr BYTE kEndOfImage = 0xD9;

/// A stuffed zero, a fill byte, or a marker that stands alone.
bool BeginsNoSegment(BYTE marker)
{
    return marker <= 0x01 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD8);
}

/// What the library passes over when it looks for a marker at a restart, and refuses anywhere else.
bool IsReservedMarker(BYTE marker)
{
    return marker >= 0x02 && marker < 0xC0;
}

/// Reads an input from the front to the back, a chunk at a time. The chunk is on the heap, since a decoder may run on a
/// thread of a small stack.
class ForwardReader
{
public:
    explicit ForwardReader(const Input& input) noexcept : m_input(input), m_chunk(new (std::nothrow) BYTE[kChunkSize])
    {}

    /// Whether the chunk could be had; without it there are no bytes.
    bool Good() const noexcept { return m_chunk != nullptr; }

    /// Moves past the next byte of this value; false when there is none.
    bool SkipPast(BYTE value) noexcept
    {
        while (Fill()) {
            const BYTE* const start = m_chunk.get() + (m_position - m_chunkStart);
            const std::size_t count = m_chunkSize - (m_position - m_chunkStart);
            if (const void* found = std::memchr(start, value, count)) {
                m_position += static_cast<const BYTE*>(found) - start + 1;
                return true;
            }
            m_position += count;
        }
        return false;
    }

    std::optional<BYTE> Next() noexcept
    {
        if (!Fill())
            return std::nullopt;
        return m_chunk[m_position++ - m_chunkStart];
    }

    void Skip(std::size_t count) noexcept { m_position += count; }

private:
    static constexpr std::size_t kChunkSize = 32 << 10;

    /// Whether there is a byte at the position.
    bool Fill() noexcept
    {
        if (m_position - m_chunkStart < m_chunkSize)
            return true;
        if (!m_chunk)
            return false;
        m_chunkStart = m_position;
        m_chunkSize = m_input.ReadAt(m_position, {m_chunk.get(), kChunkSize});
        return m_chunkSize != 0;
    }

    const Input& m_input;
    std::unique_ptr<BYTE[]> m_chunk;
    UINT64 m_position = 0;
    UINT64 m_chunkStart = 0;
    std::size_t m_chunkSize = 0;
};

} // namespace

std::optional<std::size_t> CountJpegScans(const Input& input, std::size_t limit) noexcept
{
    // As the library does, this passes over segments by their length, and over the coded data of a scan, in which a
    // marker is a 0xFF that neither a zero nor another 0xFF follows.
    ForwardReader reader(input);
    if (!reader.Good())
        return std::nullopt;
    std::size_t scans = 0;
    while (scans <= limit && reader.SkipPast(0xFF)) {
        std::optional<BYTE> marker = reader.Next();
        while (marker == 0xFF)
            marker = reader.Next();
        if (!marker || *marker == kEndOfImage)
            break; // what follows the end of the first picture belongs to another
        if (BeginsNoSegment(*marker) || IsReservedMarker(*marker))
            continue;
        const std::optional<BYTE> high = reader.Next(), low = reader.Next();
        if (!high || !low)
            break;
        const std::size_t content = std::max(*high << 8 | *low, 2) - 2;
        if (*marker == kJpegStartOfScan && content > 0) {
            // The library counts a scan once it has read the whole of its header.
            reader.Skip(content - 1);
            scans += reader.Next().has_value();
        } else {
            reader.Skip(content);
        }
    }
    return scans;
}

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
