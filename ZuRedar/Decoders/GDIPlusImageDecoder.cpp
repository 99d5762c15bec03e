/*
 * Decodes pictures through GDI+ from bytes or from a file, and answers their metadata as Python
 * dictionaries. The constructors start the library, open the bitmap and keep it; each decoding
 * method ends in DecodeBitmap, directly or through the base class. There the colours of pictures
 * with alpha are premultiplied, preferably inside the destination itself. DecodeToTargetSize
 * therefore asks for a block with room for the alpha bytes even when 24-bit pixels are wanted.
 */
#include "ZuRedar/Decoders/GDIPlusImageDecoder.h"

#include "Utility/ImageCodecs/MemoryStream.h"
#include "ZuRedar/Metadata/MetaDataDict.h"
#include "platform/primitives/Ipp.h"

#include <cstring>

namespace {

// Pictures in other formats are read as GDI+ delivers them, without premultiplying.
bool HasAlpha(Gdiplus::Bitmap& bitmap)
{
    const Gdiplus::PixelFormat eFormat = bitmap.GetPixelFormat();
    return eFormat == Gdiplus::PixelFormat16bppARGB1555 || eFormat == Gdiplus::PixelFormat32bppPARGB ||
           eFormat == Gdiplus::PixelFormat32bppARGB;
}

bool IsPixelFormat(QZIMG_PIXF eFormat)
{
    return eFormat == QZIMG_PIXF_24BPP_RGB || eFormat == QZIMG_PIXF_32BPP_ARGB || eFormat == QZIMG_PIXF_32BPP_RGB;
}

/// Turns rows of B, G, R, A pixels, 4 x width bytes apart, into rows of B, G, R pixels `nStride` bytes apart, in the
/// same block. It works front to back, so each pixel moves down and is read before anything is written over it. The
/// row padding becomes 0.
void NarrowInPlace(BYTE* pBits, Size size, UINT nStride)
{
    const auto nWidth = static_cast<std::size_t>(size.width);
    const std::size_t nRowBytes = 3 * nWidth;
    for (std::size_t y = 0; y < static_cast<std::size_t>(size.height); ++y) {
        const BYTE* pSource = pBits + y * 4 * nWidth;
        BYTE* pTarget = pBits + y * nStride;
        // With a width of 5 and an `nStride` of 16, row 3 is read from byte 60 but written up to
        // byte 63, so it overlaps and goes pixel by pixel. Row 4 is written up to byte 79 and read
        // from byte 80, so from there on whole rows can be copied.
        if (pTarget + nRowBytes <= pSource) {
            Ipp::Copy32To24(pSource, static_cast<int>(4 * nWidth), pTarget, static_cast<int>(nStride), {size.width, 1});
        } else {
            // Only the first rows overlap their own source.
            for (std::size_t x = 0; x < nWidth; ++x)
                std::memmove(pTarget + 3 * x, pSource + 4 * x, 3);
        }
        // This has to follow the copying, because in the first rows the padding lies over the
        // row's own source. It cannot reach the next source row as long as `nStride` is at most 4
        // x width.
        std::memset(pTarget + nRowBytes, 0, nStride - nRowBytes);
    }
}

} // namespace

QZGDIPlusImageDecoder::QZGDIPlusImageDecoder(LibPtr spLib, const BYTE* pData, ULONG nSize, HRESULT* phr)
    : BitmapDecoderBase(std::move(spLib))
{
    ReportResult(phr, OpenBytes(pData, nSize));
}

QZGDIPlusImageDecoder::QZGDIPlusImageDecoder(LibPtr spLib, const wchar_t* wszFile, HRESULT* phr)
    : BitmapDecoderBase(std::move(spLib))
{
    ReportResult(phr, OpenFile(wszFile));
}

// Must succeed before any GDI+ object is made, so both ways of opening begin with it.
HRESULT QZGDIPlusImageDecoder::StartLibrary()
{
    return m_spLib ? m_spLib->LoadLib() : E_INVALIDARG;
}

HRESULT QZGDIPlusImageDecoder::OpenBytes(const BYTE* pData, ULONG nSize)
{
    PROPAGATE_FAILURE(StartLibrary());
    ComPtr<IStream> spStream;
    PROPAGATE_FAILURE(QZImageUtils::MemoryStream::CreateInstance(pData, nSize, &spStream.p));
    return HoldPicture(MakeBitmap(spStream.p));
}

HRESULT QZGDIPlusImageDecoder::OpenFile(const wchar_t* wszFile)
{
    PROPAGATE_FAILURE(StartLibrary());
    try {
        // A file that cannot be opened throws nothing; GDI+ notes it in the bitmap's status, which
        // HoldPicture checks. The handler below is for exceptions such as a failed allocation.
        return HoldPicture(std::make_unique<Gdiplus::Bitmap>(wszFile));
    } catch (...) {
        LogW(3, L"[Error][PyBitmap] QZGDIPlusImageDecoder::QZGDIPlusImageDecoder Bitmap::FromFile error");
        return E_UNEXPECTED;
    }
}

HRESULT QZGDIPlusImageDecoder::Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    return DecodeBitmap(m_spPicture, eFormat, pDstBuffer, dstBufferSize);
}

HRESULT QZGDIPlusImageDecoder::DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                                            UINT dstBufferSize)
{
    if (!m_spPicture || !pDstBuffer)
        return E_POINTER;
    const Size size = ToSize(nOutWidth, nOutHeight);
    // At the picture's own size the drawing step would only cost time and memory.
    if (size == GetBitmapSize(*m_spPicture))
        return DecodeBitmap(m_spPicture, eFormat, pDstBuffer, dstBufferSize);

    const BitmapPtr spScaled = MakeArgbBitmap(size);
    if (!spScaled)
        return E_OUTOFMEMORY;
    // The drawing goes into a separate bitmap, so the held picture stays as it was for later
    // calls.
    PROPAGATE_FAILURE(GdiplusStatusToHResult(TryTwice([&] { return FillBitmap(spScaled.get(), m_spPicture.get()); })));
    return DecodeBitmap(spScaled, eFormat, pDstBuffer, dstBufferSize);
}

// The target size is ignored and the picture comes out whole, so the caller has to shrink it.
HRESULT QZGDIPlusImageDecoder::DecodeToTargetSize(QZIMG_PIXF eFormat, UINT, BufferPtr* pOut)
{
    return DecodeWholeIntoNewBuffer(eFormat, m_spPicture ? GetNarrowingRoom(*m_spPicture, eFormat) : 0, pOut);
}

// The bytes that a 24-bit result needs on top of its own while the alpha is still there. With 10
// rows of 20 bytes as ARGB and 16 as RGB that is 200 - 160 = 40. It is 0 when either size is too
// large for a block.
DWORD QZGDIPlusImageDecoder::GetNarrowingRoom(Gdiplus::Bitmap& picture, QZIMG_PIXF eFormat)
{
    if (eFormat != QZIMG_PIXF_24BPP_RGB || !HasAlpha(picture))
        return 0;
    const Size size = GetBitmapSize(picture);
    const auto nArgbBytes = platform::BlockSize(GetStride(QZIMG_PIXF_32BPP_ARGB, size.width), size.height);
    const auto nBytes = platform::BlockSize(GetStride(eFormat, size.width), size.height);
    return nArgbBytes && nBytes ? *nArgbBytes - *nBytes : 0;
}

HRESULT QZGDIPlusImageDecoder::DecodeBitmap(const BitmapPtr& spBitmap, QZIMG_PIXF eFormat, BYTE* pDstBuffer,
                                            UINT dstBufferSize)
{
    // Null arguments also go this way, since ReadBitmap answers them with E_POINTER.
    if (!spBitmap || !pDstBuffer || !HasAlpha(*spBitmap) || !IsPixelFormat(eFormat))
        return ReadBitmap(spBitmap, eFormat, pDstBuffer, dstBufferSize);

    const Size size = GetBitmapSize(*spBitmap);
    const UINT nArgbStride = GetStride(QZIMG_PIXF_32BPP_ARGB, size.width);
    // Only 24-bit rows can be too short for the ARGB pixels; for the 32-bit formats ReadBitmap
    // checks the room itself.
    if (eFormat == QZIMG_PIXF_24BPP_RGB && !platform::RowsFit(nArgbStride, size.height, dstBufferSize)) {
        // No room for the alpha byte: the colours are premultiplied in a copy.
        const BitmapPtr spPremultiplied = ConvertAlphaBitmap(*spBitmap);
        return ReadBitmap(spPremultiplied ? spPremultiplied : spBitmap, eFormat, pDstBuffer, dstBufferSize);
    }

    // The pixels are decoded with their alpha into the destination and premultiplied there, without a copy.
    PROPAGATE_FAILURE(ReadBitmap(spBitmap, QZIMG_PIXF_32BPP_ARGB, pDstBuffer, dstBufferSize));
    // A colour value of 200 with an alpha of 128 becomes about 200 * 128 / 255 = 100. GDI+ was
    // asked for plain ARGB, so a picture stored premultiplied is not multiplied twice.
    Ipp::PremultiplyInPlace32(pDstBuffer, static_cast<int>(nArgbStride), size);
    // The alpha may be overwritten or dropped only now, because the premultiplying needed it.
    if (eFormat == QZIMG_PIXF_32BPP_RGB)
        Ipp::SetChannel32(255, pDstBuffer + 3, static_cast<int>(nArgbStride), size);
    else if (eFormat == QZIMG_PIXF_24BPP_RGB)
        NarrowInPlace(pDstBuffer, size, GetStride(eFormat, size.width));
    return S_OK;
}

// Works on a clone, so the held picture keeps its own colours. The lock ends with the `if`
// statement, and this writes the changed pixels back before the clone is returned.
BitmapPtr QZGDIPlusImageDecoder::ConvertAlphaBitmap(Gdiplus::Bitmap& source)
{
    BitmapPtr spClone = AdoptBitmap(source.Clone(source.GetBounds(), Gdiplus::PixelFormat32bppARGB));
    if (const BitmapLock lock = LockArgb(spClone, kLockReadWrite); lock.IsLocked())
        Ipp::PremultiplyInPlace32(lock.Bits(), lock.Stride, ToSize(lock.Width, lock.Height));
    return spClone;
}

// Answers None when no picture could be opened, so a failed decoder can still be asked.
PyObject* QZGDIPlusImageDecoder::GetMetaData()
{
    return m_spPicture ? BuildMetaDataDict(*m_spPicture) : binding::NewNone();
}

PyObject* QZGDIPlusImageDecoder::GetBasicMetaData()
{
    return m_spPicture ? BuildBasicMetaDataDict(*m_spPicture) : binding::NewNone();
}
