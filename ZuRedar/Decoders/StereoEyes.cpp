/*
 * Gets one eye out of a photo object, choosing between two routes by the file's type. An MPO file
 * stores its eyes as separate images, which are fetched by channel. Other files hold both eyes in
 * one frame, which is decoded whole and then split by the library. On either route a record
 * without a buffer is only described, so callers ask once for the dimensions and once more for the
 * pixels.
 */
#include "ZuRedar/Decoders/StereoEyes.h"

#include "Utility/ImageCodecs/AllocImageBuffer.h"
#include "Utility/Log.h"
#include "platform/win32/ComPtr.h"

namespace {

constexpr char kTraceSource[] = "QZ3DImageDecoder";
constexpr DWORD kChannelCount = 2;

bool Splits(int nLayout)
{
    return nLayout == QZ3DPHOTO_LAYOUT_SIDE_BY_SIDE || nLayout == QZ3DPHOTO_LAYOUT_TOP_DOWN;
}

// Works on a copy of the frame's record. Halving drops an odd column or row, and the stride is
// rebuilt without padding: a side-by-side frame of 2001 x 800 at 4 bytes per pixel gives an eye of
// 1000 x 800 with a stride of 4000.
QZ3DPHOTO_IMAGE DescribeEye(QZ3DPHOTO_IMAGE oImage, int nLayout)
{
    if (nLayout == QZ3DPHOTO_LAYOUT_SIDE_BY_SIDE)
        oImage.nWidth /= 2;
    if (nLayout == QZ3DPHOTO_LAYOUT_TOP_DOWN)
        oImage.nHeight /= 2;
    oImage.nStride = oImage.nBytesPerPixel * oImage.nWidth;
    return oImage;
}

} // namespace

UINT64 GetStereoImageBytes(const QZ3DPHOTO_IMAGE& oImage)
{
    // One zero or negative field makes the result 0, which callers treat as no picture. The
    // product is formed in 64 bits, as a stride of 40000 and a height of 60000 make 2400000000,
    // more than an int holds.
    return std::min({oImage.nWidth, oImage.nHeight, oImage.nStride}) > 0 ? INT64{oImage.nStride} * oImage.nHeight : 0;
}

HRESULT StereoEyes::IsMPO(bool& bIsMPO) const
{
    DWORD eType = QZ3DPHOTO_TYPE_NONE;
    RETURN_IF_FAILED(pQZ3DPhoto->GetImageType(&eType));
    bIsMPO = eType == QZ3DPHOTO_TYPE_MPO;
    // A file of no known type is a failure, so callers must not use bIsMPO without checking the
    // result.
    return eType != QZ3DPHOTO_TYPE_NONE ? S_OK : E_FAIL;
}

HRESULT StereoEyes::Get2DImageInfo(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const
{
    bool bIsMPO = false;
    PROPAGATE_FAILURE(IsMPO(bIsMPO));
    // DecodeMPOTo2DImage serves for both describing and decoding; a buffer left in the record
    // would turn this query into a decode.
    poOutputImage->pBuffer = nullptr;
    if (bIsMPO)
        return TRACED_AS(DecodeMPOTo2DImage(nChannel, poOutputImage),
                         "GetMPOTo2DImageInfo(pQZ3DPhoto, nChannel, poOutputImage)");
    return TRACED_AS(GetStereoTo2DImageInfo(nChannel, poOutputImage),
                     "GetStereoTo2DImageInfo(pQZ3DPhoto, nChannel, poOutputImage)");
}

HRESULT StereoEyes::Decode2DImage(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const
{
    bool bIsMPO = false;
    PROPAGATE_FAILURE(IsMPO(bIsMPO));
    if (bIsMPO)
        return TRACED_AS(DecodeMPOTo2DImage(nChannel, poOutputImage),
                         "DecodeMPOTo2DImage(pQZ3DPhoto, nChannel, poOutputImage)");
    return TRACED_AS(DecodeStereoTo2DImage(nChannel, poOutputImage),
                     "DecodeStereoTo2DImage(pQZ3DPhoto, nChannel, poOutputImage)");
}

// The channel is passed on as the image index. Neither the stereo type nor the left-first flag has
// a say here, since there is no frame to split.
HRESULT StereoEyes::DecodeMPOTo2DImage(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const
{
    const auto spQZ3DPhoto2 = QueryAs<IQZ3DPhoto2>(pQZ3DPhoto);
    if (!spQZ3DPhoto2)
        return E_POINTER;
    int nCount = 0;
    RETURN_IF_FAILED(spQZ3DPhoto2->GetMPOImageCount(MPO_TYPE_DISPARITY, &nCount));
    if (nCount == 0)
        return E_FAIL;
    RETURN_IF_FAILED(spQZ3DPhoto2->GetMPOImage(MPO_TYPE_DISPARITY, nChannel, *poOutputImage));
    return S_OK;
}

// The two types that name a layout win; with the others, such as QZIMG_STEREO_DETECT, the layout
// in the frame's record decides.
int StereoEyes::GetEyeLayout(const QZ3DPHOTO_IMAGE& oStereoImage) const
{
    if (m_eStereoType == QZIMG_STEREO_SIDE_BY_SIDE)
        return QZ3DPHOTO_LAYOUT_SIDE_BY_SIDE;
    return m_eStereoType == QZIMG_STEREO_TOP_DOWN ? QZ3DPHOTO_LAYOUT_TOP_DOWN : oStereoImage.nLayout;
}

HRESULT StereoEyes::Get3DImageInfo(QZ3DPHOTO_IMAGE* poOutputImage) const
{
    // Despite its name, SetBackdoor reads here: it fills the record with the description of the
    // whole frame.
    return TRACED_AS(pQZ3DPhoto->SetBackdoor(QZ3DPHOTO_BKID_GET_DECOMPRESS_IMAGE_INFO, poOutputImage, nullptr),
                     "pQZ3DPhoto->SetBackdoor(QZ3DPHOTO_BKID_GET_DECOMPRESS_IMAGE_INFO, (void *)poOutputImage, NULL)");
}

HRESULT StereoEyes::GetStereoTo2DImageInfo(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const
{
    if (nChannel >= kChannelCount)
        return E_INVALIDARG;
    QZ3DPHOTO_IMAGE oStereoImage{};
    RETURN_IF_FAILED_AS(Get3DImageInfo(&oStereoImage), "Get3DImageInfo(pQZ3DPhoto, &oStereoImage)");
    *poOutputImage = DescribeEye(oStereoImage, GetEyeLayout(oStereoImage));
    return S_OK;
}

HRESULT StereoEyes::DecodeFrame(QZ3DPHOTO_IMAGE& oStereoImage) const
{
    DWORD eType = QZ3DPHOTO_TYPE_NONE;
    // RAW files need GetRawImage from the second interface. If the type cannot be read, the
    // ordinary decompression is tried.
    if (FAILED(pQZ3DPhoto->GetImageType(&eType)) || eType != QZ3DPHOTO_TYPE_RAW)
        return TRACED(pQZ3DPhoto->DecompressImage(oStereoImage));
    const auto spQZ3DPhoto2 = QueryAs<IQZ3DPhoto2>(pQZ3DPhoto);
    if (!spQZ3DPhoto2)
        return E_POINTER;
    RETURN_IF_FAILED(spQZ3DPhoto2.p->GetRawImage(oStereoImage));
    return S_OK;
}

HRESULT StereoEyes::DecodeStereoTo2DImage(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const
{
    if (nChannel >= kChannelCount)
        return E_INVALIDARG;
    QZ3DPHOTO_IMAGE oStereoImage{};
    RETURN_IF_FAILED(pQZ3DPhoto->DecompressImage(oStereoImage));
    const int nLayout = GetEyeLayout(oStereoImage);
    // Without a layout that splits, the eye stays an empty record, so a query reports 0 x 0 and a
    // request for real dimensions fails the comparison below.
    QZ3DPHOTO_IMAGE oEyeImage = Splits(nLayout) ? DescribeEye(oStereoImage, nLayout) : QZ3DPHOTO_IMAGE{};
    if (!poOutputImage->pBuffer) {
        *poOutputImage = oEyeImage;
        return S_OK;
    }
    // The caller's record must still match the eye described earlier. Its stride may be larger,
    // which allows padded rows, but not smaller.
    if (poOutputImage->nWidth != oEyeImage.nWidth || poOutputImage->nHeight != oEyeImage.nHeight ||
        poOutputImage->nBytesPerPixel != oEyeImage.nBytesPerPixel || poOutputImage->nStride < oEyeImage.nStride)
        return E_INVALIDARG;

    // The library splits into two eyes, so the one that is not wanted needs a place too.
    platform::PixelBlock voImgBuff;
    platform::PixelBlock voEyeImgBuff;
    RETURN_IF_FAILED_AS(QZImageUtils::AllocImageBuffer(voImgBuff, GetStereoImageBytes(oStereoImage)),
                        "QZImageUtils::AllocImageBuffer(voImgBuff, oStereoImage.nStride * oStereoImage.nHeight)");
    RETURN_IF_FAILED_AS(QZImageUtils::AllocImageBuffer(voEyeImgBuff, GetStereoImageBytes(oEyeImage)),
                        "QZImageUtils::AllocImageBuffer(voEyeImgBuff, oEyeImage.nStride * oEyeImage.nHeight)");
    oStereoImage.pBuffer = voImgBuff.data();
    oEyeImage.pBuffer = voEyeImgBuff.data();
    PROPAGATE_FAILURE(DecodeFrame(oStereoImage));
    // Set after DecodeFrame, which receives the record by reference, so that the split follows the
    // layout from which the eye's size was computed.
    if (m_eStereoType != QZIMG_STEREO_DETECT)
        oStereoImage.nLayout = nLayout;

    // The wanted eye goes straight into the caller's buffer and the other into the spare one. For
    // channel 0 the left pointer is the caller's record and the right one is oEyeImage.
    QZ3DPHOTO_IMAGE* poLImage = nChannel == 0 ? poOutputImage : &oEyeImage;
    QZ3DPHOTO_IMAGE* poRImage = nChannel == 1 ? poOutputImage : &oEyeImage;
    // Left-first is handled by swapping the two outputs, not by moving pixels.
    if (m_bLeftFirst)
        RETURN_IF_FAILED(pQZ3DPhoto->SplitNative3DImage(oStereoImage, *poRImage, *poLImage));
    else
        RETURN_IF_FAILED(pQZ3DPhoto->SplitNative3DImage(oStereoImage, *poLImage, *poRImage));
    return S_OK;
}
