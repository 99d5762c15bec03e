/*
 * Opens a stereo photo through the stereo photo library and delivers its left eye as a flat
 * picture. Open settles the stereo type and the eye order once, and later calls hand both to a
 * StereoEyes object that does the library work. Decoding takes two steps over one QZ3DPHOTO_IMAGE
 * record: without a buffer the record is filled with the eye's dimensions, and with a buffer it
 * receives the pixels. Decode and DecodeToTargetSize both go through DecodeScaled, which decides
 * whether the library may write straight into the destination.
 */
#include "ZuRedar/Decoders/QZ3DPhotoImageDecoder.h"

#include "Utility/ImageCodecs/PixelUtils.h"
#include "platform/win32/Paths.h"

namespace {
constexpr char kTraceSource[] = "QZ3DImageDecoder";
}

QZ3DPhotoImageDecoder::QZ3DPhotoImageDecoder(LibPtr spLib, const wchar_t* wszPath, QZIMG_STEREO eStereoType,
                                             BOOL bLeftFirst, HRESULT* phr)
    : m_spQZ3DPhotoLib(std::move(spLib)), m_eStereoType(eStereoType), m_bLeftFirst(bLeftFirst)
{
    ReportResult(phr, Open(wszPath));
}

// The photo goes back to the library that created it, so the library pointer must outlive the
// call. std::exchange clears the member but keeps the library alive in a temporary until
// ReleaseObject returns, and a second call finds null and does nothing.
void QZ3DPhotoImageDecoder::Uninitialize()
{
    if (m_spQZ3DPhotoLib)
        std::exchange(m_spQZ3DPhotoLib, nullptr)->ReleaseObject(m_sp3DPhoto.Detach());
}

HRESULT QZ3DPhotoImageDecoder::Open(const wchar_t* wszPath)
{
    if (!m_spQZ3DPhotoLib || !wszPath)
        return E_POINTER;
    if (!PathFileExistsW(wszPath))
        return E_FAIL;
    ComPtr<IQZ3DPhoto> spQZ3DPhoto;
    RETURN_IF_FAILED(m_spQZ3DPhotoLib->Create(&spQZ3DPhoto.p));
    if (!spQZ3DPhoto)
        return E_POINTER;
    DWORD eType = QZ3DPHOTO_TYPE_NONE;
    PROPAGATE_FAILURE(spQZ3DPhoto->Open(wszPath));
    PROPAGATE_FAILURE(spQZ3DPhoto->GetImageType(&eType));
    // Stored before the type is judged, because CheckMPOType and DetectStereoLayout work on the
    // member.
    m_sp3DPhoto = spQZ3DPhoto;

    if (eType == QZ3DPHOTO_TYPE_MPO)
        return CheckMPOType() ? S_OK : E_FAIL;
    // A type named by the caller is taken without looking at the file's layout. Only
    // QZIMG_STEREO_DETECT goes on to the next line, where anything but a JPS file is refused.
    if (m_eStereoType != QZIMG_STEREO_DETECT)
        return S_OK;
    return eType == QZ3DPHOTO_TYPE_JPS && DetectStereoLayout() ? S_OK : E_FAIL;
}

// Replaces the type the caller asked for by what the file holds. FALSE means that the count could
// not be read; a count of 0 still gives TRUE, with the type set to QZIMG_STEREO_NONE.
BOOL QZ3DPhotoImageDecoder::CheckMPOType()
{
    const auto spQZ3DPhoto2 = QueryAs<IQZ3DPhoto2>(m_sp3DPhoto.p);
    if (!spQZ3DPhoto2) {
        TraceW(L"[Error][QZ3DPhotoImageDecoder] Load IID_IQZ3DPhoto2 failed. Can't check MPO type.");
        return FALSE;
    }
    int nCount = 0;
    if (FAILED(spQZ3DPhoto2->GetMPOImageCount(MPO_TYPE_DISPARITY, &nCount))) {
        TraceW(L"[Error][QZ3DPhotoImageDecoder] GetMPOImageCount failed: %d", nCount);
        return FALSE;
    }
    m_eStereoType = nCount != 0 ? QZIMG_STEREO_MPO : QZIMG_STEREO_NONE;
    return TRUE;
}

BOOL QZ3DPhotoImageDecoder::DetectStereoLayout()
{
    QZ3DPHOTO_IMAGE stereoImage{};
    platform::PixelBlock voImgBuff;
    // The record has no buffer yet, so this call serves to learn the stride and height from which
    // the allocation is sized.
    if (FAILED(m_sp3DPhoto->DecompressImage(stereoImage)) ||
        FAILED(TRACED_AS(QZImageUtils::AllocImageBuffer(voImgBuff, GetStereoImageBytes(stereoImage)),
                         "QZImageUtils::AllocImageBuffer(voImgBuff, stereoImage.nStride * stereoImage.nHeight)")))
        return FALSE;
    // A library may need the pixels to tell the layout.
    stereoImage.pBuffer = voImgBuff.data();
    if (FAILED(m_sp3DPhoto->DecompressImage(stereoImage)))
        return FALSE;
    // Whatever is not top-down counts as side by side, including a layout the library could not
    // name.
    m_eStereoType =
        stereoImage.nLayout == QZ3DPHOTO_LAYOUT_TOP_DOWN ? QZIMG_STEREO_TOP_DOWN : QZIMG_STEREO_SIDE_BY_SIDE;
    // The file can switch left-first on but not off: a caller's TRUE stays even if the file says
    // otherwise.
    m_bLeftFirst = m_bLeftFirst || stereoImage.bLeftFirst;
    return TRUE;
}

HRESULT QZ3DPhotoImageDecoder::CheckOpen() const
{
    return !m_spQZ3DPhotoLib ? E_POINTER : m_sp3DPhoto ? S_OK : E_FAIL;
}

// Goes from one eye to the frame with both: 1000 x 800 becomes 2000 x 800 side by side and 1000 x
// 1600 top-down. Other types, MPO among them, keep the eye's size. Multiplying by 2.0 does the
// doubling in floating point, where an int cannot overflow.
Size QZ3DPhotoImageDecoder::GetFrameSize(Size eye) const
{
    return {m_eStereoType == QZIMG_STEREO_SIDE_BY_SIDE ? Truncate(2.0 * eye.width) : eye.width,
            m_eStereoType == QZIMG_STEREO_TOP_DOWN ? Truncate(2.0 * eye.height) : eye.height};
}

HRESULT QZ3DPhotoImageDecoder::GetSize(UINT* pnWidth, UINT* pnHeight)
{
    if (!pnWidth || !pnHeight)
        return E_POINTER;
    PROPAGATE_FAILURE(CheckOpen());
    QZ3DPHOTO_IMAGE oOutputImage{};
    RETURN_IF_FAILED_AS(Eyes().Get2DImageInfo(0, &oOutputImage), "Get2DImageInfo(m_sp3DPhoto.p, 0, &oOutputImage)");
    // An eye without pixels is an error, and the caller's variables stay untouched on this path.
    if (GetStereoImageBytes(oOutputImage) == 0)
        return E_FAIL;
    *pnWidth = oOutputImage.nWidth;
    *pnHeight = oOutputImage.nHeight;
    return S_OK;
}

HRESULT QZ3DPhotoImageDecoder::GetResolution(UINT* pnWidth, UINT* pnHeight)
{
    // GetSize also rejects null pointers, so the two values can be read back below.
    RETURN_IF_FAILED(GetSize(pnWidth, pnHeight));
    const Size frame = GetFrameSize(ToSize(*pnWidth, *pnHeight));
    *pnWidth = frame.width;
    *pnHeight = frame.height;
    return S_OK;
}

// Describes or decodes depending on pBuffer in the record, so callers run it first with null and
// then again with the same record and a buffer.
HRESULT QZ3DPhotoImageDecoder::DecodeLeftEye(QZ3DPHOTO_IMAGE& oOutputImage) const
{
    return TRACED_AS(Eyes().Decode2DImage(0, &oOutputImage), "Decode2DImage(m_sp3DPhoto.p, 0, &oOutputImage)");
}

HRESULT QZ3DPhotoImageDecoder::Decode(QZIMG_PIXF eFormat, BYTE* pDstBuffer, UINT dstBufferSize)
{
    // Zero for both sides means that no size is asked for, which skips the hint and the size
    // comparison.
    return DecodeScaled(eFormat, 0, 0, pDstBuffer, dstBufferSize);
}

HRESULT QZ3DPhotoImageDecoder::DecodeScaled(QZIMG_PIXF eFormat, UINT nOutWidth, UINT nOutHeight, BYTE* pDstBuffer,
                                            UINT dstBufferSize)
{
    if (!pDstBuffer)
        return E_POINTER;
    PROPAGATE_FAILURE(CheckOpen());
    const bool bSizeAsked = nOutWidth != 0 && nOutHeight != 0;
    // The hint is given for the whole frame, since the library decodes both eyes together: 500 x
    // 400 for a side-by-side eye is passed as 1000 x 400. It has to precede DecodeLeftEye, whose
    // description shows whether the library followed it.
    if (bSizeAsked) {
        int nValueCount = 2;
        Size hint = GetFrameSize(ToSize(nOutWidth, nOutHeight));
        m_sp3DPhoto->SetBackdoor(QZ3DPHOTO_BKID_SET_SIZE_HINT, &nValueCount, &hint);
    }

    QZ3DPHOTO_IMAGE oOutputImage{};
    PROPAGATE_FAILURE(DecodeLeftEye(oOutputImage));
    // The conversion and the row copy below count on four-byte BGRA pixels, so other colour
    // formats stop here.
    if (GetStereoImageBytes(oOutputImage) == 0 || oOutputImage.nColorFormat != QZ3DPHOTO_COLOR_BGRA)
        return E_FAIL;
    const UINT destStride = GetStride(eFormat, oOutputImage.nWidth);
    if (destStride == 0)
        return E_INVALIDARG;
    // This test comes before the size comparison, which is what separates the two error codes: an
    // eye too big for the destination gives E_OUTOFMEMORY, and E_NOTIMPL means that it would have
    // fitted. DecodeToTargetSize relies on both.
    if (!platform::RowsFit(destStride, oOutputImage.nHeight, dstBufferSize))
        return E_OUTOFMEMORY;
    if (bSizeAsked && ToSize(nOutWidth, nOutHeight) != Size{oOutputImage.nWidth, oOutputImage.nHeight})
        return E_NOTIMPL;

    // Direct decoding needs equal strides as well as 32-bit pixels, because the record goes to the
    // library with the stride from its own description.
    if (eFormat == QZIMG_PIXF_24BPP_RGB || std::cmp_not_equal(destStride, oOutputImage.nStride))
        return DecodeAndConvert(oOutputImage, eFormat, pDstBuffer, dstBufferSize);
    oOutputImage.pBuffer = pDstBuffer;
    return DecodeLeftEye(oOutputImage);
}

/// For a destination whose rows are not laid out as the library's.
HRESULT QZ3DPhotoImageDecoder::DecodeAndConvert(QZ3DPHOTO_IMAGE& oOutputImage, QZIMG_PIXF eFormat, BYTE* pbyBuffer,
                                                UINT nSize)
{
    platform::PixelBlock voImgBuff;
    RETURN_IF_FAILED_AS(QZImageUtils::AllocImageBuffer(voImgBuff, GetStereoImageBytes(oOutputImage)),
                        "QZImageUtils::AllocImageBuffer(voImgBuff, oOutputImage.nStride * oOutputImage.nHeight)");
    oOutputImage.pBuffer = voImgBuff.data();
    PROPAGATE_FAILURE(DecodeLeftEye(oOutputImage));

    const UINT nDestStride = GetStride(eFormat, oOutputImage.nWidth);
    if (eFormat == QZIMG_PIXF_24BPP_RGB) {
        RETURN_IF_FAILED_AS(QZImageUtils::RGBColorSpace32To24(oOutputImage.nWidth, oOutputImage.nHeight,
                                                              oOutputImage.pBuffer,
                                                              oOutputImage.nHeight * oOutputImage.nStride,
                                                              oOutputImage.nStride, pbyBuffer, nSize, nDestStride),
                            "QZImageUtils::RGBColorSpace32To24(oOutputImage.nWidth, oOutputImage.nHeight, "
                            "oOutputImage.pBuffer, oOutputImage.nHeight * oOutputImage.nStride, oOutputImage.nStride, "
                            "pbyBuffer, nSize, nDestStride)");
        return S_OK;
    }
    // Taking the shorter row keeps the copy inside both buffers. With a library stride of 416 and
    // a destination stride of 404, each row copies 404 bytes and drops 12. The total was already
    // checked against the destination in DecodeScaled.
    const UINT nRowBytes = std::min<UINT>(nDestStride, oOutputImage.nStride);
    for (int y = 0; y < oOutputImage.nHeight; ++y)
        std::copy_n(oOutputImage.pBuffer + y * oOutputImage.nStride, nRowBytes, pbyBuffer + y * nDestStride);
    return S_OK;
}

HRESULT QZ3DPhotoImageDecoder::DecodeToTargetSize(QZIMG_PIXF eFormat, UINT nTargetDim, BufferPtr* pOut)
{
    if (!pOut)
        return E_POINTER;
    PROPAGATE_FAILURE(CheckOpen());
    QZ3DPHOTO_IMAGE oOutputImage{};
    // Describes the eye before this call gives a hint; the fallback below sizes its buffer from
    // this record.
    PROPAGATE_FAILURE(DecodeLeftEye(oOutputImage));
    if (GetStereoImageBytes(oOutputImage) == 0)
        return E_OUTOFMEMORY;
    UINT nTempWidth = 0;
    UINT nTempHeight = 0;
    RETURN_IF_FAILED(GetSize(&nTempWidth, &nTempHeight));

    const Size fitted = FitLongerSide(ToSize(nTempWidth, nTempHeight), nTargetDim);
    // For a 4000 x 3000 eye and a target of 1000 the buffer is 1000 x 750. If the library still
    // delivers 4000 x 3000, DecodeScaled answers E_OUTOFMEMORY, this buffer is dropped with *pOut
    // unchanged, and a second one is made at full size.
    HRESULT hr = DecodeIntoNewBuffer(kTraceSource, eFormat, fitted, 0, *pOut, [&](BYTE* pBits, UINT nSize) {
        return DecodeScaled(eFormat, fitted.width, fitted.height, pBits, nSize);
    });
    // The library did not take the hint, so the caller gets the whole eye.
    if (hr == E_OUTOFMEMORY || hr == E_NOTIMPL) {
        hr = DecodeIntoNewBuffer(kTraceSource, eFormat, {oOutputImage.nWidth, oOutputImage.nHeight}, 0, *pOut,
                                 [&](BYTE* pBits, UINT nSize) { return Decode(eFormat, pBits, nSize); });
    }
    return TRACED(hr);
}
