// Buffered, bounds-checked reading from an Input.
#pragma once

#include "platform/formats/Bytes.h"
#include "platform/formats/Source.h"

#include <memory>

namespace formats {

/// What lies beyond the end reads as zeros and marks the reader as overrun, so a run of fields needs one check.
class ByteReader
{
public:
    explicit ByteReader(const Input& input, ByteOrder order = ByteOrder::Little) : m_input(input), m_order(order) {}

    UINT64 Size() const { return m_input.Size(); }
    UINT64 Position() const { return m_position; }
    ByteOrder Order() const { return m_order; }
    void SetOrder(ByteOrder order) { m_order = order; }

    /// Whether no read since the last Seek went beyond the end.
    bool Good() const { return !m_overrun; }

    void Seek(UINT64 position) noexcept;
    void Skip(UINT64 count) noexcept { m_position += count; }

    /// Answers the number of bytes that there were.
    std::size_t Read(std::span<BYTE> bytes) noexcept;

    BYTE U8() noexcept { return static_cast<BYTE>(Number(1)); }
    WORD U16() noexcept { return static_cast<WORD>(Number(2)); }
    DWORD U32() noexcept { return Number(4); }
    /// An unsigned number of up to four bytes.
    DWORD Number(std::size_t size) noexcept;

    /// Reads as many bytes as `signature` has, and answers whether they are those.
    bool Match(std::string_view signature) noexcept;

private:
    static constexpr std::size_t kBufferSize = 4096;

    std::size_t ReadBuffered(std::span<BYTE> bytes) noexcept;
    /// Whether there is a buffer; without one, each read goes to the input.
    bool HasBuffer() noexcept;

    const Input& m_input;
    ByteOrder m_order;
    UINT64 m_position = 0;
    bool m_overrun = false;
    UINT64 m_bufferStart = 0;
    std::size_t m_bufferSize = 0;
    /// On the heap, since readers live on the stack of threads that may have little of it; taken at the first read
    /// that needs it.
    std::unique_ptr<BYTE[]> m_buffer;
};

} // namespace formats
