// The interface through which every picture decoder is reached.
#pragma once

#include "Utility/ImageCodecs/Geometry.h"
#include "Utility/ImageCodecs/ImageBuffer.h"
#include "Utility/Log.h"

using PyObject = struct _object;

namespace Gdiplus {
class Bitmap;
}

struct QZImageInfo
{
    DWORD cbSize; ///< the caller sets it to the size of the record
    DWORD nWidth;
    DWORD nHeight;
};

/// A decoder is made by the factory, already opened, and is used by one thread at a time. Only the two dictionary
/// operations need the interpreter lock.
class IQZImageDecoder
{
public:
    using BufferPtr = std::shared_ptr<IQZImageBuffer>;

    virtual HRESULT GetDecoderType(int* pType) = 0;
    /// The size of what Decode delivers.
    virtual HRESULT GetSize(UINT* pnWidth, UINT* pnHeight) = 0;
    /// The full size of the picture; by default the same.
    virtual HRESULT GetResolution(UINT* pnWidth, UINT* pnHeight);
    /// By default the size that GetSize gives.
    virtual HRESULT GetInfo(QZImageInfo* pInfo);

    /// The whole picture, top row first, in rows of GetStride bytes.
    virtual HRESULT Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize) = 0;
    /// The picture in exactly this size; E_NOTIMPL from a decoder that does not scale, or not to this size.
    virtual HRESULT DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                                 UINT dstBufferSize) = 0;
    /// A new buffer in a size that the decoder chooses with `nTargetDim` in mind; by default the whole picture.
    virtual HRESULT DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut);

    virtual ~IQZImageDecoder() = default;

    /// Opens another file with the same object; by default E_NOTIMPL.
    virtual HRESULT LoadImage(const wchar_t* wszPath, BOOL bShrinkDecode, BOOL bParseExif);
    /// A QZIMG_STEREO; by default none.
    virtual int Get3DType();
    /// From now on GetSize and Decode serve the embedded thumbnail, where the decoder has one.
    virtual void SetUseThumbnail(BOOL bThumb);
    /// Writes the picture's metadata into the bitmap's property items; by default S_FALSE.
    virtual HRESULT GetExifInfo(Gdiplus::Bitmap* pBitmap);

    // New references; by default to an empty dictionary.
    virtual PyObject* GetMetaData();
    virtual PyObject* GetBasicMetaData();

    virtual UINT GetStride(QZIMG_PIXF eFormat, UINT nWidth);

protected:
    /// Checks the record that GetInfo is given.
    static HRESULT CheckInfo(const QZImageInfo* pInfo);

    /// The whole picture into a new buffer, with `nRoomBytes` more bytes after its rows. Decode is told of them, and
    /// may work there; they are not part of the buffer that comes out.
    HRESULT DecodeWholeIntoNewBuffer(QZIMG_PIXF eFormat, DWORD nRoomBytes, BufferPtr* pOut);

    /// Shrinks a size whose longer side exceeds `nTargetDim` to that. The other side may come out as 0.
    static Size FitLongerSide(Size size, UINT nTargetDim);

    /// Makes a buffer, has `decode(pixels, size)` fill it, and only then stores it in `spOut`. Answers what `decode`
    /// does; a buffer that cannot be had is traced under the caller's `kTraceSource`.
    template <class DecodeStep>
    static HRESULT DecodeIntoNewBuffer(const char* kTraceSource, QZIMG_PIXF eFormat, Size size, DWORD nExtraBytes,
                                       BufferPtr& spOut, DecodeStep decode)
    {
        BufferPtr spBuffer;
        RETURN_IF_FAILED_AS(MakeImageBuffer<QZImageBuffer>(spBuffer, eFormat, size.width, size.height, nExtraBytes),
                            "hr");
        const LockedImage image(spBuffer);
        RETURN_IF_FAILED_AS(image.hr, "hr");
        PROPAGATE_FAILURE(decode(image.pBits, image.nSize));
        spOut = spBuffer;
        return S_OK;
    }
};

using DecoderPtr = std::shared_ptr<IQZImageDecoder>;
