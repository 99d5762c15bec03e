#include "platform/formats/ByteReader.h"

#include <array>
#include <new>

namespace formats {

void ByteReader::Seek(UINT64 position) noexcept
{
    m_position = position;
    m_overrun = false;
}

std::size_t ByteReader::Read(std::span<BYTE> bytes) noexcept
{
    std::size_t count = ReadBuffered(bytes);
    const std::span<BYTE> rest = bytes.subspan(count);
    if (rest.size() >= kBufferSize || (!rest.empty() && !HasBuffer())) {
        const std::size_t direct = m_input.ReadAt(m_position, rest);
        m_position += direct;
        count += direct;
    } else if (!rest.empty()) {
        m_bufferStart = m_position;
        m_bufferSize = m_input.ReadAt(m_position, {m_buffer.get(), kBufferSize});
        count += ReadBuffered(rest);
    }
    if (count < bytes.size()) {
        std::ranges::fill(bytes.subspan(count), 0);
        m_overrun = true;
    }
    return count;
}

DWORD ByteReader::Number(std::size_t size) noexcept
{
    std::array<BYTE, 4> storage{};
    const auto bytes = std::span(storage).first(size);
    Read(bytes);
    return LoadNumber(bytes, m_order);
}

bool ByteReader::Match(std::string_view signature) noexcept
{
    bool same = true;
    for (const char wanted : signature)
        same &= U8() == static_cast<BYTE>(wanted);
    return same && Good();
}

std::size_t ByteReader::ReadBuffered(std::span<BYTE> bytes) noexcept
{
    if (m_position < m_bufferStart || m_position - m_bufferStart >= m_bufferSize)
        return 0;
    const std::size_t start = m_position - m_bufferStart;
    const std::size_t count = std::min(bytes.size(), m_bufferSize - start);
    std::copy_n(m_buffer.get() + start, count, bytes.data());
    m_position += count;
    return count;
}

bool ByteReader::HasBuffer() noexcept
{
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) BYTE[kBufferSize]);
    return m_buffer != nullptr;
}

} // namespace formats
