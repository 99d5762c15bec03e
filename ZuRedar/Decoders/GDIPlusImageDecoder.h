// The decoder that reads through GDI+. It delivers colours premultiplied by their alpha.
#pragma once

#include "ZuRedar/Decoders/BitmapDecoderBase.h"

class QZGDIPlusImageDecoder final : public BitmapDecoderBase
{
public:
    QZGDIPlusImageDecoder(LibPtr spLib, const BYTE* pData, ULONG nSize, HRESULT* phr);
    QZGDIPlusImageDecoder(LibPtr spLib, const wchar_t* wszFile, HRESULT* phr);

    HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) override;
    HRESULT DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                         UINT dstBufferSize) override;
    HRESULT DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut) override;
    PyObject* GetMetaData() override;
    PyObject* GetBasicMetaData() override;

private:
    HRESULT StartLibrary();
    HRESULT OpenBytes(const BYTE* pData, ULONG nSize);
    HRESULT OpenFile(const wchar_t* wszFile);

    /// The bytes beyond the rows of eFormat that a destination needs to hold the picture with its alpha; 0 where
    /// the picture has no alpha or the format keeps 4 bytes per pixel.
    DWORD GetNarrowingRoom(Gdiplus::Bitmap& picture, QZIMG_PIXF eFormat);
    /// Into a 24-bit destination with room for 4-byte pixels, a picture with alpha is premultiplied in place;
    /// into a smaller one, by way of ConvertAlphaBitmap.
    HRESULT DecodeBitmap(const BitmapPtr& spBitmap, QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize);
    /// A premultiplied copy; empty when it cannot be made.
    static BitmapPtr ConvertAlphaBitmap(Gdiplus::Bitmap& source);
};
