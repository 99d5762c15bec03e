#include "ZuRedar/Decoders/GDIPlusImageDecoder.h"

#include "Utility/ImageCodecs/MemoryStream.h"
#include "ZuRedar/Metadata/MetaDataDict.h"
#include "platform/primitives/Ipp.h"

namespace {

bool HasAlpha(Gdiplus::Bitmap& bitmap)
{
    const Gdiplus::PixelFormat eFormat = bitmap.GetPixelFormat();
    return eFormat == Gdiplus::PixelFormat16bppARGB1555 || eFormat == Gdiplus::PixelFormat32bppPARGB ||
           eFormat == Gdiplus::PixelFormat32bppARGB;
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
    if (size == GetBitmapSize(*m_spPicture))
        return DecodeBitmap(m_spPicture, eFormat, pDstBuffer, dstBufferSize);

    const BitmapPtr spScaled = MakeArgbBitmap(size);
    if (!spScaled)
        return E_OUTOFMEMORY;
    PROPAGATE_FAILURE(GdiplusStatusToHResult(TryTwice([&] { return FillBitmap(spScaled.get(), m_spPicture.get()); })));
    return DecodeBitmap(spScaled, eFormat, pDstBuffer, dstBufferSize);
}

HRESULT QZGDIPlusImageDecoder::DecodeBitmap(const BitmapPtr& spBitmap, QZIMG_PIXF eFormat, BYTE* pDstBuffer,
                                            UINT dstBufferSize)
{
    if (!spBitmap || !pDstBuffer || !HasAlpha(*spBitmap))
        return ReadBitmap(spBitmap, eFormat, pDstBuffer, dstBufferSize);

    if (eFormat != QZIMG_PIXF_32BPP_ARGB) {
        const BitmapPtr spPremultiplied = ConvertAlphaBitmap(*spBitmap);
        return ReadBitmap(spPremultiplied ? spPremultiplied : spBitmap, eFormat, pDstBuffer, dstBufferSize);
    }

    // The destination keeps the alpha, so the colours can be premultiplied there, without a copy.
    PROPAGATE_FAILURE(ReadBitmap(spBitmap, eFormat, pDstBuffer, dstBufferSize));
    const Size size = GetBitmapSize(*spBitmap);
    Ipp::PremultiplyInPlace32(pDstBuffer, static_cast<int>(GetStride(eFormat, size.width)), size);
    return S_OK;
}

BitmapPtr QZGDIPlusImageDecoder::ConvertAlphaBitmap(Gdiplus::Bitmap& source)
{
    BitmapPtr spClone = AdoptBitmap(source.Clone(source.GetBounds(), Gdiplus::PixelFormat32bppARGB));
    if (const BitmapLock lock = LockArgb(spClone, kLockReadWrite); lock.IsLocked())
        Ipp::PremultiplyInPlace32(lock.Bits(), lock.Stride, ToSize(lock.Width, lock.Height));
    return spClone;
}

PyObject* QZGDIPlusImageDecoder::GetMetaData()
{
    return m_spPicture ? BuildMetaDataDict(*m_spPicture) : binding::NewNone();
}

PyObject* QZGDIPlusImageDecoder::GetBasicMetaData()
{
    return m_spPicture ? BuildBasicMetaDataDict(*m_spPicture) : binding::NewNone();
}
