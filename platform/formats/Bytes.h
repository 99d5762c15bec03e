// Numbers and signatures in byte strings.
#pragma once

#include "platform/win32/Errors.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace formats {

enum class ByteOrder
{
    Little,
    Big,
};

/// The unsigned number that up to four bytes hold.
inline DWORD LoadNumber(std::span<const BYTE> bytes, ByteOrder order)
{
    DWORD number = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        number = number << 8 | bytes[order == ByteOrder::Big ? i : bytes.size() - 1 - i];
    return number;
}

/// Appends the low `size` (up to four) bytes of a number.
inline void AppendNumber(std::vector<BYTE>& bytes, DWORD number, int size, ByteOrder order = ByteOrder::Little)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<BYTE>(number >> 8 * (order == ByteOrder::Big ? size - 1 - i : i)));
}

/// For callbacks of C libraries: answers false when memory is short.
inline bool TryAppend(std::vector<BYTE>& bytes, std::span<const BYTE> more) noexcept
{
    return CatchAs(false, [&] {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return true;
    });
}

inline bool HasSignature(std::span<const BYTE> bytes, std::string_view signature, std::size_t offset = 0)
{
    return bytes.size() >= offset + signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.data() + offset,
                      [](char wanted, BYTE found) { return static_cast<BYTE>(wanted) == found; });
}

} // namespace formats
