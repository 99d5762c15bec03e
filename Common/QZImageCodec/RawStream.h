// The stream through which LibRaw reads a file, and the limits that it puts on LibRaw's parsers.
#pragma once

#include "platform/formats/Source.h"

// LibRaw defines these two names as other types than the platform does.
#define INT64 RawOffset
#define UINT64 UnsignedRawOffset
#include <libraw/libraw.h>
#undef UINT64
#undef INT64

#include <optional>
#include <vector>

namespace codec {

class RawStream final : public LibRaw_abstract_datastream
{
public:
    explicit RawStream(const formats::Input& file) : m_file(file) {}

    /// Has LibRaw parse the header, and answers its code. A hostile file can send those parsers into endless loops and
    /// recursions; since they read as they go, the stream can stop them.
    int OpenIn(LibRaw& raw);

    /// Has LibRaw read the sensor data, and answers its code. Some decoders read past the end of their data, and would
    /// throw there in the middle of their work; so for them the stream has no end, and fails afterwards instead. Of a
    /// damaged or cut file a decoder writes part of its buffer, so the buffer is cleared before the decoder begins.
    int UnpackIn(LibRaw& raw);

    int valid() override { return 1; }
    int read(void* destination, std::size_t elementSize, std::size_t count) override;
    int seek(RawOffset offset, int origin) override;
    RawOffset tell() override { return m_position; }
    RawOffset size() override { return static_cast<RawOffset>(m_file.Size()); }
    int get_char() override;
    char* gets(char* line, int capacity) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override { return !m_paddedReads && m_position >= size(); }
    void* make_jas_stream() override { return nullptr; }
    int jpeg_src(void* decompression) override;

private:
    struct Allowance
    {
        INT64 bytes;
        std::uintptr_t lowestFrame;
    };

    void Spend(std::size_t bytes);
    /// What the buffer has from the position on, after filling it if need be; empty at the end of the file.
    std::span<const BYTE> Buffered();

    /// Clears the sensor buffer once LibRaw has allocated it; it does so just before it seeks to the data.
    void ClearSensorBuffer();

    const formats::Input& m_file;
    INT64 m_position = 0;
    std::vector<BYTE> m_buffer;
    INT64 m_bufferStart = 0;
    std::optional<Allowance> m_allowance; ///< while the header is parsed
    std::optional<INT64> m_paddedReads;   ///< while the stream has no end
    LibRaw* m_unpacking = nullptr;        ///< until its sensor buffer is cleared
};

} // namespace codec
