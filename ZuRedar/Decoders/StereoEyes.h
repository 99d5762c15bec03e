// Getting one eye's picture out of a photo object of the stereo photo library.
#pragma once

#include "Utility/ImageCodecs/ImageTypes.h"
#include "sdk/QZ3DPhoto.h"

/// Channel 0 is the left eye, channel 1 the right.
class StereoEyes
{
public:
    /// A stereo type that names a layout holds over what the file says.
    StereoEyes(IQZ3DPhoto& photo, QZIMG_STEREO eStereoType, BOOL bLeftFirst)
        : pQZ3DPhoto(&photo), m_eStereoType(eStereoType), m_bLeftFirst(bLeftFirst)
    {}

    /// Describes an eye. A frame without a layout is described whole.
    HRESULT Get2DImageInfo(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const;

    /// Decodes an eye into the record's buffer or, when it has none, describes it. A frame without a layout has no
    /// eye to decode, and is described as 0 x 0.
    HRESULT Decode2DImage(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const;

private:
    HRESULT IsMPO(bool& bIsMPO) const;
    HRESULT DecodeMPOTo2DImage(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const;
    HRESULT Get3DImageInfo(QZ3DPHOTO_IMAGE* poOutputImage) const;
    HRESULT GetStereoTo2DImageInfo(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const;
    HRESULT DecodeStereoTo2DImage(DWORD nChannel, QZ3DPHOTO_IMAGE* poOutputImage) const;
    HRESULT DecodeFrame(QZ3DPHOTO_IMAGE& oStereoImage) const;
    int GetEyeLayout(const QZ3DPHOTO_IMAGE& oStereoImage) const;

    IQZ3DPhoto* const pQZ3DPhoto; ///< named as the trace lines name it
    const QZIMG_STEREO m_eStereoType;
    const BOOL m_bLeftFirst;
};

/// The bytes of the pixels that a record describes; 0 when it describes none.
UINT64 GetStereoImageBytes(const QZ3DPHOTO_IMAGE& oImage);
