// The picture object that Python code holds. Its methods are spread over the PyBitmap*.cpp files by concern.
#pragma once

#include "Utility/Holders.h"
#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "ZuRedar/Bitmap/PixelBuffer.h"
#include "ZuRedar/Decoders/ImageDecoder.h"
#include "platform/win32/ComPtr.h"
#include "sdk/ImageRetouch.h"

#include <functional>
#include <string>
#include <vector>

/// Holds a decoder once a picture is loaded, and a decoded bitmap once an operation has needed one. Decode and
/// EncodeThumbs work from the decoder; the other operations work on the bitmap.
///
/// Methods are called with the interpreter lock held, and one object by one thread at a time. An int answer is 1 for
/// success and 0 for failure; a PyObject* is a new reference. No failure raises an exception.
class PyBitmap
{
public:
    PyBitmap();
    PyBitmap(const PyBitmap&) = delete;
    PyBitmap& operator=(const PyBitmap&) = delete;
    virtual ~PyBitmap();

    /// Drops the bitmap and the decoder. The stored size and turn stay, here and through every load.
    void Close();
    bool HasDecoder() const { return m_spoDecoder != nullptr; }

    /// Makes a copy of the other object's decoded bitmap this one's; nothing else is copied.
    int Clone(PyBitmap* pImage);

    // Loading. Success replaces the earlier picture, and failure closes the object.

    int Load(const wchar_t* wszPath, bool bThumbnail, bool bParseExif, int nDecoderType);
    /// `nDecoderType` 0 lets the factory choose; any other is the QZIMG_DECODER to use.
    int Load(const wchar_t* wszPath, const wchar_t* wszStereoLayout, bool bThumbnail, bool bParseExif,
             int nDecoderType);
    int LoadImageByDCRaw(const wchar_t* wszFileName, bool bThumbnail, bool bShrinkDecode);
    /// The same, but reuses the held decoder where it can.
    int LoadImageByDCRaw2(const wchar_t* wszFileName, bool bThumbnail, bool bShrinkDecode);
    /// An empty str for success; otherwise "Internet Error" or "Load failed".
    PyObject* LoadFromURL(const wchar_t* szURL, bool bDisableProxy, bool bCloseHeader);

    // These three change nothing when the bytes are null, or too few for the pixels.
    int LoadFromBuffer(std::string_view buffer, bool bParseExif, int nDecoderType);
    int LoadFromRGBPixelBuffer(int nWidth, int nHeight, std::string_view buffer);
    int LoadFromARGBPixelBuffer(int nWidth, int nHeight, std::string_view buffer);

    // Queries.

    PyObject* GetSize();
    PyObject* GetResolution();
    PyObject* GetStereoType();
    PyObject* GetMetaData();
    PyObject* GetBasicMetaData();

    // Pixels and thumbnails. A picture that cannot be decoded closes the object.

    /// (width, height, B,G,R,A pixels), turned by the stored turn and shrunk into the box; or (0, 0, None).
    PyObject* Decode(int nMaxWidth, int nMaxHeight, BOOL bAutoTone);

    /// One JPEG of the bitmap in the proportions of `nOrgWidth` x `nOrgHeight` (0: its own), or None.
    PyObject* EncodeThumb(int nMaxWidth, int nMaxHeight, int nOrgWidth, int nOrgHeight, bool cutBorlder,
                          bool bWriteExif, bool bClearExifOri, ULONG ulQuality);

    // A tuple with a JPEG or None for each square bound, all from one decode. The default is 256, 128 and 32.
    PyObject* EncodeThumbs();
    PyObject* EncodeThumbs(PyObject* pSizes);
    PyObject* EncodeThumbs(const std::vector<int>& vnSizes);

    // Operations on the bitmap.

    /// Scales the picture to cover the size, and cuts off what reaches past it.
    int Crop(int nWidth, int nHeight);
    int Resize(int nWidth, int nHeight);
    // Both turn the bitmap further, and replace the stored turn. Rotate counts quarter turns counter-clockwise.
    int Rotate(int nOrientation);
    int RotateExif(int nExifOrientation);
    int PerformGaussianBlur(double fDegree);
    /// Lays the mask over the bitmap by the mask's alpha; the result is opaque.
    int BlendMaskImage(const wchar_t* szMaskImage);
    int Save(const wchar_t* wszFilename, const char* szExt);
    /// A copy of the bitmap whose one reference is the caller's; or null.
    IImageBuffer* GetImageBuffer(bool bGetExif);

private:
    class DecodeJob;

    int LoadImpl(const wchar_t* wszPath, const wchar_t* wszStereoLayout, bool bThumbnail, bool bParseExif,
                 int nDecoderType);
    int LoadRawFile(const wchar_t* wszFileName, bool bThumbnail, bool bShrinkDecode, bool bReuseDecoder);
    int LoadPixels(QZIMG_PIXF eFormat, int nWidth, int nHeight, std::string_view buffer);
    /// Ends a load: the new decoder takes the place of the earlier picture. An empty one closes the object.
    int SetDecoder(DecoderPtr spDecoder);

    /// Decodes into a new m_spBitmap, as the decoder delivers the picture. A failure changes nothing.
    HRESULT DecodeToBitmap(bool bGetExif);

    // Three ways to make sure of m_spBitmap, which differ in how they take a failure.
    bool NeedBitmapOrTraceResult();
    bool NeedBitmapOrTraceStep();
    bool NeedBitmapOrClose(const wchar_t* wszOperation, bool bGetExif);

    int ApplyRotateFlip(Gdiplus::RotateFlipType eRotateFlip);

    bool LoadImageRetouch();
    /// Writes the toned pixels into the block that `getOutput` answers. False leaves that block of no use.
    bool AutoTone(const ImageBits& source, const std::function<BYTE*()>& getOutput);
    HRESULT RunToneTasks(LONG lImageID, LONG lBufferID, RetouchBufferInfo& srcBuffer,
                         const std::function<BYTE*()>& getOutput);
    static HRESULT SetBufferDataByBPP(UINT nOutWidth, UINT nOutHeight, QZIMG_PIXF DecodePixelFormat,
                                      RetouchBufferInfo& srcBuffer);
    LONG NextImageID() { return ++m_lImageID; }
    LONG NextBufferID() { return ++m_lBufferID; }

    /// The one decode behind EncodeThumbs: 24-bit, in the stored proportions, turned. Empty after a failure.
    std::shared_ptr<IQZImageBuffer> DecodeForThumbs(int nLargestSize);
    static bool CompressJPG_IJL(const ImageBits& picture, std::vector<BYTE>& voJpeg);

    const couninit_t m_apartment; ///< first, so that it outlasts every COM object below

    // The size of the last Crop or Resize, and the last turn, which Decode and EncodeThumbs apply.
    int m_nWidth = 0;
    int m_nHeight = 0;
    Gdiplus::RotateFlipType m_eRotateFlip = Gdiplus::RotateNoneFlipNone;

    BitmapPtr m_spBitmap;
    std::wstring m_strFile; ///< for messages only, so the password of an address is masked in it
    DecoderPtr m_spoDecoder;

    ComPtr<IImageRetouch> m_pImageRetouch;
    LONG m_lImageID = 0;
    LONG m_lBufferID = 0;
};
