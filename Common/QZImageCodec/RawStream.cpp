#include "Common/QZImageCodec/RawStream.h"

#include "platform/formats/JpegLibrary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <malloc.h>

namespace codec {
namespace {

constexpr std::size_t kBufferSize = 16 << 10;

// Each is many times what the header of a real file takes.
constexpr INT64 kHeaderBytes = 512 << 20;
constexpr std::uintptr_t kHeaderStack = 192 << 10;

/// What a call costs besides its bytes.
constexpr std::size_t kBytesPerCall = 64;

constexpr std::string_view kParallelDecoders[] = {"fuji_compressed_load_raw()", "crxLoadRaw()"};

/// In a sound file, they read a little ahead at the end of each strip.
constexpr INT64 kMaxPaddedReads = 256;

std::uintptr_t CurrentFrame()
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

} // namespace

int RawStream::OpenIn(LibRaw& raw)
{
    m_allowance = Allowance{kHeaderBytes, CurrentFrame() - kHeaderStack};
    const int code = raw.open_datastream(this);
    m_allowance.reset();
    return code;
}

int RawStream::UnpackIn(LibRaw& raw)
{
    if (std::ranges::count(kParallelDecoders, std::string_view(raw.unpack_function_name())) != 0)
        m_paddedReads = 0;
    // Those that allocate their own buffer do it as they decode, and fill it whole.
    libraw_decoder_info_t decoder{};
    raw.get_decoder_info(&decoder);
    m_unpacking = (decoder.decoder_flags & LIBRAW_DECODER_OWNALLOC) == 0 ? &raw : nullptr;
    const int code = raw.unpack();
    m_unpacking = nullptr;
    return m_paddedReads > kMaxPaddedReads ? LIBRAW_IO_ERROR : code;
}

void RawStream::ClearSensorBuffer()
{
    // Allocated with malloc and not cleared, and the decoders of several formats leave what they cannot read
    // unwritten: without this, a damaged file would show what the heap held before. The buffers that LibRaw calloc's
    // are set here only after their decoder has run, with no seek after it.
    void* buffer = m_unpacking->imgdata.rawdata.raw_alloc;
    if (!buffer)
        return;
    m_unpacking = nullptr;
    std::memset(buffer, 0, malloc_usable_size(buffer));
}

void RawStream::Spend(std::size_t bytes)
{
    if (!m_allowance)
        return;
    m_allowance->bytes -= static_cast<INT64>(kBytesPerCall + bytes);
    if (m_allowance->bytes < 0 || CurrentFrame() < m_allowance->lowestFrame)
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
}

std::span<const BYTE> RawStream::Buffered()
{
    if (m_position >= size())
        return {};
    if (m_position < m_bufferStart || m_position >= m_bufferStart + std::ssize(m_buffer)) {
        Spend(kBufferSize);
        m_bufferStart = m_position;
        m_buffer.resize(kBufferSize);
        m_buffer.resize(m_file.ReadAt(m_position, m_buffer));
    }
    return std::span(m_buffer).subspan(m_position - m_bufferStart);
}

int RawStream::read(void* destination, std::size_t elementSize, std::size_t count)
{
    const auto left = static_cast<std::size_t>(std::max<INT64>(size() - m_position, 0));
    const std::span bytes(static_cast<BYTE*>(destination), std::min(elementSize * count, left));
    Spend(bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::span<const BYTE> part = Buffered();
        const std::size_t size = std::min(part.size(), bytes.size() - done);
        if (size == 0)
            break;
        std::copy_n(part.data(), size, bytes.data() + done);
        done += size;
        m_position += static_cast<INT64>(size);
    }
    // What the file does not hold reads as zeros: the decoders leave their buffers as the heap had them, and take
    // the bytes past a short read as data.
    std::fill(static_cast<BYTE*>(destination) + done, static_cast<BYTE*>(destination) + elementSize * count, BYTE{0});
    if (done == 0 && m_paddedReads) {
        // Even when nothing was asked for: these decoders do that at the end of a strip, into a buffer of 64 KB.
        ++*m_paddedReads;
        *static_cast<BYTE*>(destination) = 0xFF;
        return 1;
    }
    return done == 0 ? 0 : static_cast<int>(done / elementSize);
}

int RawStream::seek(RawOffset offset, int origin)
{
    Spend(0);
    if (m_unpacking)
        ClearSensorBuffer();
    const INT64 base = origin == SEEK_CUR ? m_position : origin == SEEK_END ? size() : 0;
    if (offset < -base)
        return -1;
    m_position = base + std::min(offset, size() - base);
    return 0;
}

int RawStream::get_char()
{
    Spend(0);
    const std::span<const BYTE> bytes = Buffered();
    if (bytes.empty())
        return EOF;
    ++m_position;
    return bytes[0];
}

char* RawStream::gets(char* line, int capacity)
{
    if (capacity < 1)
        return nullptr;
    int length = 0;
    for (int c = 0; length < capacity - 1 && c != '\n' && (c = get_char()) != EOF;)
        line[length++] = static_cast<char>(c);
    line[length] = 0;
    return length > 0 ? line : nullptr;
}

/// LibRaw asks for "%d" and "%f" only.
int RawStream::scanf_one(const char* format, void* value)
{
    int c = get_char();
    while (std::isspace(c))
        c = get_char();
    std::string word;
    for (; c > ' ' && word.size() < 32; c = get_char())
        word += static_cast<char>(c);
    const char* end = word.data() + word.size();
    const auto result = std::string_view(format) == "%d"
                            ? std::from_chars(word.data(), end, *static_cast<int*>(value))
                            : std::from_chars(word.data(), end, *static_cast<float*>(value));
    return result.ec == std::errc();
}

/// For sensor data that is JPEG. Left alone, the JPEG library prints its complaints and may end the process.
int RawStream::jpeg_src(void* decompression)
{
    jpeg_error_mgr& errors = *static_cast<j_decompress_ptr>(decompression)->err;
    errors.output_message = [](j_common_ptr) {};
    errors.error_exit = [](j_common_ptr) { throw LIBRAW_EXCEPTION_DECODE_JPEG; };
    return LibRaw_abstract_datastream::jpeg_src(decompression);
}

} // namespace codec
