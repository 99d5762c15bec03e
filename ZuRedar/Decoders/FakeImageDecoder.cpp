/*
 * Keeps a copy of the caller's pixels and gives them back unchanged in the same format. The
 * constructor reports through `phr` whether the copy was made.
 */
#include "ZuRedar/Decoders/FakeImageDecoder.h"

QZFakeImageDecoder::QZFakeImageDecoder(QZIMG_PIXF eFormat, const void* pPixels, UINT nWidth, UINT nHeight, HRESULT* phr)
    : m_eFormat(eFormat), m_nWidth(nWidth), m_nHeight(nHeight)
{
    ReportResult(phr, CopyPixels(pPixels));
}

HRESULT QZFakeImageDecoder::CopyPixels(const void* pPixels)
{
    const UINT64 nHeldSize = GetImageBytes(m_eFormat, m_nWidth, m_nHeight);
    // A picture without pixels is valid even with a null pointer; it holds an empty block.
    if (nHeldSize == 0)
        return S_OK;
    if (!pPixels)
        return E_POINTER;
    PROPAGATE_FAILURE(QZImageUtils::AllocImageBuffer(m_pixels, nHeldSize));
    std::copy_n(static_cast<const BYTE*>(pPixels), m_pixels.size(), m_pixels.data());
    return S_OK;
}

HRESULT QZFakeImageDecoder::GetSize(UINT* pnWidth, UINT* pnHeight)
{
    PROPAGATE_FAILURE(StoreResult(pnWidth, m_nWidth));
    return StoreResult(pnHeight, m_nHeight);
}

HRESULT QZFakeImageDecoder::Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    if (eFormat != m_eFormat)
        return E_NOTIMPL;
    // The whole block is copied at once, padding included, so the destination must be at least as
    // large as the held one.
    if (dstBufferSize < m_pixels.size())
        return kDestinationTooSmall;
    if (!pDstBuffer)
        return E_POINTER;
    std::copy_n(m_pixels.data(), m_pixels.size(), pDstBuffer);
    return S_OK;
}
