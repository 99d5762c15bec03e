// The stereo photo library "QZ3DPhoto.dll": its entry point, its two interfaces and their image record.
// The Unused operations only keep the others in their slots.
#pragma once

#include "platform/win32/Com.h"

inline constexpr IID IID_IQZ3DPhoto = {0x6EC704DD, 0x714E, 0x47DE, {0xAB, 0x27, 0xFF, 0x57, 0x19, 0xFA, 0xF5, 0xA7}};
inline constexpr IID IID_IQZ3DPhoto2 = {0x6EC704DE, 0x714E, 0x47DE, {0xAB, 0x27, 0xFF, 0x57, 0x19, 0xFA, 0xF5, 0xA7}};

// What GetImageType answers.
inline constexpr DWORD QZ3DPHOTO_TYPE_NONE = 0;
inline constexpr DWORD QZ3DPHOTO_TYPE_MPO = 1;  ///< has stereo views, for GetMPOImage
inline constexpr DWORD QZ3DPHOTO_TYPE_JPEG = 2; ///< one frame that does not tell its layout
inline constexpr DWORD QZ3DPHOTO_TYPE_RAW = 7;  ///< the same in another format, for GetRawImage
inline constexpr DWORD QZ3DPHOTO_TYPE_JPS = 8;  ///< one frame that tells its layout

inline constexpr DWORD MPO_TYPE_DISPARITY = 4;

// What SetBackdoor does.
inline constexpr DWORD QZ3DPHOTO_BKID_SET_SIZE_HINT = 3; ///< a pointer to 2, and one to a width and a height
inline constexpr DWORD QZ3DPHOTO_BKID_GET_DECOMPRESS_IMAGE_INFO = 7; ///< the image record to describe the frame in

inline constexpr int QZ3DPHOTO_COLOR_BGRA = 1;

inline constexpr int QZ3DPHOTO_LAYOUT_SIDE_BY_SIDE = 1;
inline constexpr int QZ3DPHOTO_LAYOUT_TOP_DOWN = 2;

/// Without a buffer the library describes a picture in it; with one, it writes the pixels that it described.
struct QZ3DPHOTO_IMAGE
{
    int nWidth;
    int nHeight;
    int nStride;
    int nBytesPerPixel;
    int nColorFormat;
    int nLayout;
    BYTE* pBuffer;
    BOOL bLeftFirst; ///< the file says that the left eye has the left or upper half, which is not the usual order
    BYTE reserved[256];
};

struct IQZ3DPhoto : IUnknown
{
    static constexpr IID kIid = IID_IQZ3DPhoto;

    virtual HRESULT Open(const wchar_t* wszPath) = 0;
    virtual HRESULT DecompressImage(QZ3DPHOTO_IMAGE& oImage) = 0;
    virtual HRESULT Unused5() { return E_NOTIMPL; }
    /// Splits a frame by its nLayout in the usual order of stereo photos, in which the left eye has the right or
    /// lower half.
    virtual HRESULT SplitNative3DImage(const QZ3DPHOTO_IMAGE& oStereo, QZ3DPHOTO_IMAGE& oLeft,
                                       QZ3DPHOTO_IMAGE& oRight) = 0;
    virtual HRESULT SetBackdoor(DWORD nId, void* pArg1, void* pArg2) = 0;
    virtual HRESULT Unused8() { return E_NOTIMPL; }
    virtual HRESULT Unused9() { return E_NOTIMPL; }
    virtual HRESULT GetImageType(DWORD* peType) = 0;
};

struct IQZ3DPhoto2 : IUnknown
{
    static constexpr IID kIid = IID_IQZ3DPhoto2;

    virtual HRESULT GetMPOImageCount(DWORD nType, int* pnCount) = 0;
    virtual HRESULT GetMPOImage(DWORD nType, DWORD nChannel, QZ3DPHOTO_IMAGE& oImage) = 0;
    virtual HRESULT Unused5() { return E_NOTIMPL; }
    virtual HRESULT Unused6() { return E_NOTIMPL; }
    virtual HRESULT GetRawImage(QZ3DPHOTO_IMAGE& oImage) = 0;
};

/// The export "CreateQZ3DPhoto".
using CreateQZ3DPhotoFunction = HRESULT(IQZ3DPhoto** ppQZ3DPhoto);
