// The reference-counted pixel buffer that Python code holds, and aligned memory for it to use.
#pragma once

#include "platform/win32/Memory.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/// Rows without padding. The buffers that the module fills have 4 bytes a pixel: B, G, R, A.
class IImageBuffer
{
public:
    // Both answer the new count; the buffer ends when that is 0.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    /// Waits while another thread holds the buffer. The holder may lock it again, and unlocks as often.
    virtual bool Lock(void*& pBits, UINT& nWidth, UINT& nHeight) = 0;
    /// Does nothing on a thread that does not hold the buffer.
    virtual bool Unlock() = 0;

    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetBytesPerPixel() = 0;

protected:
    ~IImageBuffer() = default;
};

/// Born empty, with one reference.
class CImageBuffer final : public IImageBuffer
{
public:
    /// Replaces the pixels by new, uninitialised ones. A failure leaves the buffer empty.
    bool Allocate(UINT nWidth, UINT nHeight, UINT nBytesPerPixel = 4);

    ULONG AddRef() override { return ++m_nReferences; }
    ULONG Release() override;
    bool Lock(void*& pBits, UINT& nWidth, UINT& nHeight) override;
    bool Unlock() override;
    int GetWidth() override { return static_cast<int>(m_nWidth); }
    int GetHeight() override { return static_cast<int>(m_nHeight); }
    int GetBytesPerPixel() override { return static_cast<int>(m_nBytesPerPixel); }

private:
    ~CImageBuffer() { _aligned_free(m_pBits); }

    // A re-entrant lock that, unlike a recursive mutex, survives whatever order Python code calls it in. Not fork-safe,
    // as it is the buffer's own and held for a moment: a forked child finds it held only where a thread of the parent
    // was locking that very buffer at the fork, as it finds the buffer locked where one had it locked.
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_holder;
    UINT m_nLockDepth = 0;

    std::atomic<LONG> m_nReferences = 1;
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    UINT m_nBytesPerPixel = 0;
    void* m_pBits = nullptr;
};

/// A new buffer with uninitialised pixels, whose one reference is the caller's; or null.
IImageBuffer* CreateImageBuffer(UINT nWidth, UINT nHeight, UINT nBytesPerPixel = 4);

/// Null unless the alignment is a power of two and the size is not negative.
void* aligned_malloc(int nSize, int nAlignment);
void aligned_free(void* pBlock);

/// Holds a buffer's lock for a scope.
struct PixelBufferLock
{
    explicit PixelBufferLock(IImageBuffer& lockedBuffer)
        : buffer(lockedBuffer), bLocked(buffer.Lock(pBits, nWidth, nHeight))
    {}
    PixelBufferLock(const PixelBufferLock&) = delete;

    ~PixelBufferLock()
    {
        if (bLocked)
            buffer.Unlock();
    }

    BYTE* Bits() const { return static_cast<BYTE*>(pBits); }

    IImageBuffer& buffer;
    void* pBits = nullptr;
    UINT nWidth = 0;
    UINT nHeight = 0;
    const bool bLocked;
};

/// A new buffer of 4 bytes a pixel that `fill(lock)` has written; null when there is none or `fill` answers false.
template <class Fill>
IImageBuffer* CreateFilledImageBuffer(int nWidth, int nHeight, Fill fill)
{
    const auto release = [](IImageBuffer* pBuffer) { pBuffer->Release(); };
    std::unique_ptr<IImageBuffer, decltype(release)> spBuffer(
        nWidth >= 0 && nHeight >= 0 ? CreateImageBuffer(nWidth, nHeight) : nullptr, release);
    const bool bFilled = spBuffer && fill(PixelBufferLock(*spBuffer));
    return bFilled ? spBuffer.release() : nullptr;
}
