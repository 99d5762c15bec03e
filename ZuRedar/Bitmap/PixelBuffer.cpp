/*
 * Implements the reference-counted pixel buffer and its re-entrant lock. A buffer starts with one
 * reference, gets its pixels from Allocate, and deletes itself when Release brings the count to 0.
 * Lock records a holder thread and a depth; the mutex guards only these records, not the time for
 * which the pixels stay locked.
 */
#include "ZuRedar/Bitmap/PixelBuffer.h"

#include <utility>

namespace {

constexpr UINT kSparePixels = 8;
constexpr std::size_t kAlignment = 16;

} // namespace

bool CImageBuffer::Allocate(UINT nWidth, UINT nHeight, UINT nBytesPerPixel)
{
    _aligned_free(std::exchange(m_pBits, nullptr));
    // The product is taken in 64 bits so that it cannot wrap. A 10 x 10 buffer of 4 bytes a pixel
    // gets (100 + 8) * 4 = 432 bytes.
    if (const auto nSize = platform::BlockSize(UINT64{nWidth} * nHeight + kSparePixels, nBytesPerPixel))
        m_pBits = _aligned_malloc(*nSize, kAlignment);
    m_nWidth = m_pBits ? nWidth : 0;
    m_nHeight = m_pBits ? nHeight : 0;
    m_nBytesPerPixel = m_pBits ? nBytesPerPixel : 0;
    return m_pBits != nullptr;
}

ULONG CImageBuffer::Release()
{
    // The count is kept in a local, because another thread may delete the object right after the
    // decrement.
    const LONG nRemaining = --m_nReferences;
    if (nRemaining > 0)
        return nRemaining;
    delete this;
    return 0;
}

bool CImageBuffer::Lock(void*& pBits, UINT& nWidth, UINT& nHeight)
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return m_nLockDepth == 0 || m_holder == std::this_thread::get_id(); });
    m_holder = std::this_thread::get_id();
    ++m_nLockDepth;
    pBits = m_pBits;
    nWidth = m_nWidth;
    nHeight = m_nHeight;
    return true;
}

bool CImageBuffer::Unlock()
{
    const std::lock_guard lock(m_mutex);
    if (m_nLockDepth > 0 && m_holder == std::this_thread::get_id() && --m_nLockDepth == 0)
        m_released.notify_one();
    return true;
}

IImageBuffer* CreateImageBuffer(UINT nWidth, UINT nHeight, UINT nBytesPerPixel)
{
    auto* pBuffer = new (std::nothrow) CImageBuffer;
    // Answers null too when the object itself could not be created.
    if (!pBuffer || pBuffer->Allocate(nWidth, nHeight, nBytesPerPixel))
        return pBuffer;
    pBuffer->Release();
    return nullptr;
}

void* aligned_malloc(int nSize, int nAlignment)
{
    return nSize >= 0 && nAlignment > 0 ? _aligned_malloc(nSize, nAlignment) : nullptr;
}

void aligned_free(void* pBlock)
{
    _aligned_free(pBlock);
}
