// What the decoders share whose picture is a GDI+ bitmap.
#pragma once

#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "ZuRedar/Decoders/ImageDecoder.h"

class BitmapDecoderBase : public IQZImageDecoder
{
public:
    HRESULT GetDecoderType(int* pType) override { return StoreResult(pType, QZIMG_DECODER_GDIPLUS); }
    HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) override;

protected:
    using LibPtr = std::shared_ptr<QZImageLib::QZGDIPlusLib>;

    explicit BitmapDecoderBase(LibPtr spLib) : m_spLib(std::move(spLib)) {}

    /// Makes a bitmap that was just opened the picture, unless its last status tells of a failure.
    HRESULT HoldPicture(const BitmapPtr& spBitmap);

    /// Writes a bitmap's pixels, as they are, into rows of GetStride bytes.
    HRESULT ReadBitmap(const BitmapPtr& spBitmap, QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize);

    LibPtr m_spLib; ///< before the picture, so that GDI+ is shut down after the picture has gone
    BitmapPtr m_spPicture;
};
