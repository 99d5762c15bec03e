// Pixel buffers. There are two families, distinct types over one implementation: the encoders and the pixel utilities
// work on QZImageLib::IQZImageBuffer, while the factory and the decoders hand out the global IQZImageBuffer.
#pragma once

#include "Utility/ImageCodecs/AllocImageBuffer.h"
#include "Utility/ImageCodecs/ImageTypes.h"
#include "Utility/ImageCodecs/LockableBytes.h"
#include "Utility/Objects.h"

template <class Family>
class ImageBufferInterface
{
public:
    /// E_ACCESSDENIED while it is locked already. `pSize` may be null; it receives stride x height.
    virtual HRESULT LockBuffer(void** ppData, DWORD* pSize) = 0;
    virtual HRESULT UnlockBuffer(void* pData) = 0;
    virtual HRESULT GetSize(DWORD* pWidth, DWORD* pHeight) = 0;
    virtual HRESULT GetStride(DWORD* pStride) = 0;
    virtual HRESULT GetPixelFormat(QZIMG_PIXF* pFormat) = 0;
    virtual ~ImageBufferInterface() = default;
};

template <class Interface>
class BasicImageBuffer : public Interface
{
public:
    static constexpr DWORD ComputeStride(QZIMG_PIXF eFormat, DWORD nWidth) { return GetImageStride(eFormat, nWidth); }

    HRESULT LockBuffer(void** ppData, DWORD* pSize) override { return m_bytes.Lock(ppData, pSize); }
    HRESULT UnlockBuffer(void* pData) override { return m_bytes.Unlock(pData); }
    HRESULT GetStride(DWORD* pStride) override { return StoreResult(pStride, m_nStride); }
    HRESULT GetPixelFormat(QZIMG_PIXF* pFormat) override { return StoreResult(pFormat, m_eFormat); }

    HRESULT GetSize(DWORD* pWidth, DWORD* pHeight) override
    {
        if (!pWidth || !pHeight)
            return E_POINTER;
        *pWidth = m_nWidth;
        *pHeight = m_nHeight;
        return S_OK;
    }

protected:
    BasicImageBuffer(QZIMG_PIXF eFormat, DWORD nWidth, DWORD nHeight, DWORD nStride)
        : m_nWidth(nWidth), m_nHeight(nHeight), m_nStride(nStride), m_eFormat(eFormat)
    {}

    HRESULT Allocate(DWORD nExtraBytes)
    {
        PROPAGATE_FAILURE(QZImageUtils::AllocImageBuffer(m_storage, UINT64{m_nStride} * m_nHeight + nExtraBytes));
        m_bytes = {m_storage.data(), m_storage.size() - nExtraBytes};
        return S_OK;
    }

    HRESULT Wrap(void* pData)
    {
        const auto nSize = platform::BlockSize(m_nStride, m_nHeight);
        if (!nSize)
            return E_OUTOFMEMORY;
        m_bytes = {static_cast<BYTE*>(pData), *nSize};
        return pData && m_nWidth != 0 && *nSize != 0 ? S_OK : E_POINTER;
    }

private:
    platform::PixelBlock m_storage;
    DWORD m_nWidth;
    DWORD m_nHeight;
    DWORD m_nStride;
    QZIMG_PIXF m_eFormat;
    LockableBytes m_bytes;
};

namespace QZImageLib {

using IQZImageBuffer = ImageBufferInterface<struct EncoderSide>;

class QZImageBuffer final : public BasicImageBuffer<IQZImageBuffer>
{
public:
    /// Wraps memory that the caller keeps alive.
    QZImageBuffer(QZIMG_PIXF eFormat, DWORD nWidth, DWORD nHeight, DWORD nStride, void* pData, HRESULT* phr)
        : BasicImageBuffer(eFormat, nWidth, nHeight, nStride)
    {
        ReportResult(phr, Wrap(pData));
    }

    /// Allocates zeroed pixels.
    QZImageBuffer(QZIMG_PIXF eFormat, DWORD nWidth, DWORD nHeight, HRESULT* phr)
        : BasicImageBuffer(eFormat, nWidth, nHeight, ComputeStride(eFormat, nWidth))
    {
        ReportResult(phr, Allocate(0));
    }
};

} // namespace QZImageLib

using IQZImageBuffer = ImageBufferInterface<struct DecoderSide>;

class QZImageBuffer final : public BasicImageBuffer<IQZImageBuffer>
{
public:
    /// Allocates zeroed pixels, and spare bytes after the last row that the locked size does not count.
    QZImageBuffer(QZIMG_PIXF eFormat, DWORD nWidth, DWORD nHeight, DWORD nExtraBytes, HRESULT* phr)
        : BasicImageBuffer(eFormat, nWidth, nHeight, ComputeStride(eFormat, nWidth))
    {
        ReportResult(phr, Allocate(nExtraBytes));
    }
};

/// Makes a `Buffer` from the arguments that precede its constructor's HRESULT*. Only success sets `spBuffer`.
template <class Buffer, class Interface, class... Arguments>
HRESULT MakeImageBuffer(std::shared_ptr<Interface>& spBuffer, Arguments... arguments)
{
    HRESULT hr = E_OUTOFMEMORY;
    auto spNew = MakeShared<Buffer>(arguments..., &hr);
    if (SUCCEEDED(hr))
        spBuffer = std::move(spNew);
    return hr;
}

/// Keeps a pixel buffer of either family alive and locked for a scope. A lock that failed unlocks nothing.
template <class Interface>
class ScopedImageBufferLock
{
public:
    ScopedImageBufferLock(const std::shared_ptr<Interface>& spBuffer, void** ppData, DWORD* pSize, HRESULT* phr)
        : m_spBuffer(spBuffer)
    {
        ReportResult(phr, m_spBuffer ? m_spBuffer->LockBuffer(&m_pData, pSize) : E_POINTER);
        if (ppData)
            *ppData = m_pData;
    }
    ScopedImageBufferLock(const ScopedImageBufferLock&) = delete;
    ScopedImageBufferLock& operator=(const ScopedImageBufferLock&) = delete;

    ~ScopedImageBufferLock()
    {
        if (m_pData)
            m_spBuffer->UnlockBuffer(m_pData);
    }

    BYTE* Data() const { return static_cast<BYTE*>(m_pData); }

private:
    std::shared_ptr<Interface> m_spBuffer;
    void* m_pData = nullptr;
};

/// Where the pixels of a picture are, and how they lie.
struct ImageBits
{
    QZIMG_PIXF eFormat = QZIMG_PIXF_24BPP_RGB;
    DWORD nWidth = 0;
    DWORD nHeight = 0;
    DWORD nStride = 0;
    BYTE* pBits = nullptr;
    DWORD nSize = 0;
};

/// A locked buffer with everything that there is to ask about it. The fields count only when `hr` is a success.
template <class Interface>
class LockedImage : public ImageBits
{
public:
    explicit LockedImage(const std::shared_ptr<Interface>& spBuffer) : m_lock(spBuffer, nullptr, &nSize, &hr)
    {
        pBits = m_lock.Data();
        if (SUCCEEDED(hr))
            hr = Describe(*spBuffer);
    }

    HRESULT hr = S_OK;

private:
    HRESULT Describe(Interface& buffer)
    {
        PROPAGATE_FAILURE(buffer.GetSize(&nWidth, &nHeight));
        PROPAGATE_FAILURE(buffer.GetStride(&nStride));
        return buffer.GetPixelFormat(&eFormat);
    }

    ScopedImageBufferLock<Interface> m_lock;
};
