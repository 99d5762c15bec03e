/*
 * Supplies what a decoder does when it overrides only the pure virtual methods, plus helpers for
 * derived classes. The size queries lead back to GetSize and whole-picture output to Decode, so a
 * decoder that implements those two gets a working GetResolution, GetInfo and DecodeToTargetSize.
 * The other defaults answer with a neutral result, such as S_FALSE or an empty dictionary.
 */
#include "ZuRedar/Decoders/ImageDecoder.h"

#include "platform/binding/PythonApi.h"

namespace {
constexpr char kTraceSource[] = "QZImageDecoder";
}

HRESULT IQZImageDecoder::GetResolution(UINT* pnWidth, UINT* pnHeight)
{
    return GetSize(pnWidth, pnHeight);
}

HRESULT IQZImageDecoder::GetInfo(QZImageInfo* pInfo)
{
    PROPAGATE_FAILURE(CheckInfo(pInfo));
    return GetSize(&pInfo->nWidth, &pInfo->nHeight);
}

HRESULT IQZImageDecoder::DecodeToTargetSize(QZIMG_PIXF eFormat, UINT, BufferPtr* pOut)
{
    return DecodeWholeIntoNewBuffer(eFormat, 0, pOut);
}

HRESULT IQZImageDecoder::DecodeWholeIntoNewBuffer(QZIMG_PIXF eFormat, DWORD nRoomBytes, BufferPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    return CatchAs(E_UNEXPECTED, [&] {
        UINT nTempWidth = 0;
        UINT nTempHeight = 0;
        RETURN_IF_FAILED(GetSize(&nTempWidth, &nTempHeight));
        // The size handed in covers the rows alone, so the room is added back here: 3000 bytes of
        // rows and 100 of room make Decode see 3100.
        const auto decode = [&](BYTE* pDstBuffer, UINT dstBufferSize) {
            RETURN_IF_FAILED(Decode(eFormat, pDstBuffer, dstBufferSize + nRoomBytes));
            return S_OK;
        };
        return DecodeIntoNewBuffer(kTraceSource, eFormat, ToSize(nTempWidth, nTempHeight), nRoomBytes, *pOut, decode);
    });
}

HRESULT IQZImageDecoder::LoadImage(const wchar_t*, BOOL, BOOL)
{
    return E_NOTIMPL;
}

int IQZImageDecoder::Get3DType()
{
    return QZIMG_STEREO_NONE;
}

void IQZImageDecoder::SetUseThumbnail(BOOL) {}

HRESULT IQZImageDecoder::GetExifInfo(Gdiplus::Bitmap*)
{
    return S_FALSE;
}

PyObject* IQZImageDecoder::GetMetaData()
{
    return PyDict_New();
}

PyObject* IQZImageDecoder::GetBasicMetaData()
{
    return PyDict_New();
}

UINT IQZImageDecoder::GetStride(QZIMG_PIXF eFormat, UINT nWidth)
{
    return GetImageStride(eFormat, nWidth);
}

HRESULT IQZImageDecoder::CheckInfo(const QZImageInfo* pInfo)
{
    return !pInfo ? E_POINTER : pInfo->cbSize != sizeof *pInfo ? E_INVALIDARG : S_OK;
}

Size IQZImageDecoder::FitLongerSide(Size size, UINT nTargetDim)
{
    // A size already within the target is returned as it is, so this never enlarges. 4000 x 3000
    // with a target of 1000 goes on and becomes 1000 x 750.
    if (std::cmp_less_equal(std::max(size.width, size.height), nTargetDim))
        return size;
    // The cast cannot overflow, because the target is below a side that is itself an int.
    const int nLonger = static_cast<int>(nTargetDim);
    if (size.width > size.height)
        return {nLonger, ScaleSide(size.height, nLonger, size.width)};
    return {ScaleSide(size.width, nLonger, size.height), nLonger};
}
