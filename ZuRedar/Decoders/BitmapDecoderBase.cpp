/*
 * Holds an opened GDI+ bitmap, tells its size and reads its pixels into a caller's block. A
 * derived decoder opens the bitmap and passes it to HoldPicture; until that succeeds there is no
 * picture, and GetSize answers E_POINTER.
 */
#include "ZuRedar/Decoders/BitmapDecoderBase.h"

HRESULT BitmapDecoderBase::GetSize(UINT* pnWidth, UINT* pnHeight)
{
    if (!m_spPicture || !pnWidth || !pnHeight)
        return E_POINTER;
    *pnWidth = m_spPicture->GetWidth();
    *pnHeight = m_spPicture->GetHeight();
    return S_OK;
}

HRESULT BitmapDecoderBase::HoldPicture(const BitmapPtr& spBitmap)
{
    if (!spBitmap)
        return E_OUTOFMEMORY;
    // GDI+ constructors report failure through this status, so it is checked before the bitmap is
    // kept.
    PROPAGATE_FAILURE(GdiplusStatusToHResult(spBitmap->GetLastStatus()));
    m_spPicture = spBitmap;
    return S_OK;
}

HRESULT BitmapDecoderBase::ReadBitmap(const BitmapPtr& spBitmap, QZIMG_PIXF eFormat, BYTE* pDstBuffer,
                                      UINT dstBufferSize)
{
    if (!spBitmap || !pDstBuffer)
        return E_POINTER;
    const UINT nStride = GetStride(eFormat, spBitmap->GetWidth());
    // GDI+ gets only a pointer and a stride and cannot know where the block ends, so the room is
    // checked here.
    if (!platform::RowsFit(nStride, spBitmap->GetHeight(), dstBufferSize))
        return E_INVALIDARG;

    // Locked into the caller's own rows, a picture that is still encoded is decoded straight into them.
    Gdiplus::Status eStatus = Gdiplus::Ok;
    const BitmapLock lock(spBitmap, PixelFormatToGdiplus(eFormat), pDstBuffer, static_cast<int>(nStride), &eStatus);
    return GdiplusStatusToHResult(eStatus);
}
