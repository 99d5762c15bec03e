// Size arithmetic and the allocator of pixel memory.
#pragma once

#include "platform/win32/Types.h"

#include <optional>

namespace platform {

/// As in a 32-bit process, no block reaches 2 GiB; so every block size fits a UINT, and an int.
inline constexpr UINT64 kMaxBlockSize = 0x7FFFFFFF;

/// a x b x c, or nothing when that is more than a block can hold. The one place where sizes are multiplied.
constexpr std::optional<UINT> BlockSize(UINT64 a, UINT64 b = 1, UINT64 c = 1)
{
    UINT64 size = 0;
    if (__builtin_mul_overflow(a, b, &size) || __builtin_mul_overflow(size, c, &size) || size > kMaxBlockSize)
        return std::nullopt;
    return static_cast<UINT>(size);
}

/// Whether `rows` rows of `stride` bytes fit into `capacity` bytes.
constexpr bool RowsFit(UINT64 stride, UINT64 rows, UINT64 capacity)
{
    const auto size = BlockSize(stride, rows);
    return size && *size <= capacity;
}

/// An owned block of zero bytes for pixels. Touching fresh memory costs more than decoding into it, so large
/// blocks are mapped on huge pages, and are not cleared a second time.
class PixelBlock
{
public:
    PixelBlock() = default;
    PixelBlock(PixelBlock&& other) noexcept;
    PixelBlock& operator=(PixelBlock&& other) noexcept;
    ~PixelBlock();

    /// A block of `size` bytes; an empty one when the size is 0 or above kMaxBlockSize, or memory is short.
    static PixelBlock Allocate(UINT64 size) noexcept;

    BYTE* data() const { return m_data; }
    UINT size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    BYTE* m_data = nullptr;
    UINT m_size = 0;
};

/// Asks for huge pages under a large, still untouched block that another allocator made.
void AdviseHugePages(void* block, std::size_t size) noexcept;

} // namespace platform

/// Null when the alignment is no power of two, the size is above kMaxBlockSize, or memory is short.
void* _aligned_malloc(std::size_t size, std::size_t alignment) noexcept;
void _aligned_free(void* block) noexcept;
