/*
 * Hands out zeroed pixel blocks and aligned heap blocks, and asks the kernel for huge pages under
 * large ones. Outside sanitized builds, PixelBlock maps blocks of 2 MiB and more itself and leaves
 * smaller ones to calloc. It keeps only the requested size, from which its destructor works out
 * again how to release the block and how much to unmap, so both sides must use the same IsMapped
 * and rounding.
 */
#include "platform/win32/Memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kPageSize = 4 << 10;
constexpr std::size_t kHugePageSize = 2 << 20;

constexpr std::size_t RoundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

bool IsMapped([[maybe_unused]] std::size_t size)
{
#ifdef QZ_SANITIZED
    return false; // the sanitizers watch the ends of heap blocks only
#else
    return size >= kHugePageSize;
#endif
}

/// Maps whole huge pages, by mapping one too many and cutting off both ends.
void* MapHugePages(std::size_t size)
{
    // For 3 MiB, length is 4 MiB and 6 MiB are mapped. If that starts 1 MiB past a 2 MiB boundary,
    // 1 MiB is cut off at each end. The lead is always below 2 MiB, so the tail is never empty; an
    // empty lead is skipped, as munmap rejects a length of 0.
    const std::size_t length = RoundUp(size, kHugePageSize);
    void* mapping = mmap(nullptr, length + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;

    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    const std::size_t lead = RoundUp(address, kHugePageSize) - address;
    BYTE* block = static_cast<BYTE*>(mapping) + lead;
    if (lead != 0)
        munmap(mapping, lead);
    munmap(block + length, kHugePageSize - lead);
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

} // namespace

PixelBlock::PixelBlock(PixelBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept
{
    // The old block ends up in `taken` and is released on return; a block moved into itself stays
    // intact.
    PixelBlock taken(std::move(other));
    std::swap(m_data, taken.m_data);
    std::swap(m_size, taken.m_size);
    return *this;
}

PixelBlock::~PixelBlock()
{
    if (IsMapped(m_size))
        munmap(m_data, RoundUp(m_size, kHugePageSize));
    else
        std::free(m_data);
}

PixelBlock PixelBlock::Allocate(UINT64 size) noexcept
{
    PixelBlock block;
    if (size == 0 || size > kMaxBlockSize)
        return block;
    block.m_data = static_cast<BYTE*>(IsMapped(size) ? MapHugePages(size) : std::calloc(size, 1));
    block.m_size = block.m_data ? static_cast<UINT>(size) : 0;
    return block;
}

void AdviseHugePages(void* block, std::size_t size) noexcept
{
    if (size < 2 * kHugePageSize)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // madvise needs a page-aligned start, so the partial pages at both ends are left out.
    const std::size_t lead = RoundUp(address, kPageSize) - address;
    madvise(static_cast<BYTE*>(block) + lead, (size - lead) / kPageSize * kPageSize, MADV_HUGEPAGE);
}

} // namespace platform

void* _aligned_malloc(std::size_t size, std::size_t alignment) noexcept
{
    void* block = nullptr;
    // posix_memalign also demands a multiple of the pointer size, so smaller alignments are raised
    // to it.
    if (!std::has_single_bit(alignment) || size > platform::kMaxBlockSize ||
        posix_memalign(&block, std::max(alignment, sizeof(void*)), size) != 0)
        return nullptr;
    platform::AdviseHugePages(block, size);
    return block;
}

void _aligned_free(void* block) noexcept
{
    std::free(block);
}
