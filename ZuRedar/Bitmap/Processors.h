// Small objects that turn one encoded picture into a new 32-bit one. An encoded picture comes as bytes and the number
// of them to use; a result goes back as the tuple (width, height, B,G,R,A pixels), with None for pixels that fail.
#pragma once

#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "platform/binding/PythonApi.h"

#include <string_view>

class BitmapProcesureBase
{
public:
    BitmapProcesureBase() = default;
    /// Decodes the source and turns it upright. Bytes that are no picture leave the object without one.
    BitmapProcesureBase(std::string_view srcBuffer, int srcBuffer_len, int nExifOrientation);
    /// Python may destroy a derived object as this class.
    virtual ~BitmapProcesureBase() = default;

    /// Writes the last result as a PNG file; 1 or 0.
    int SaveResultBitmap(const wchar_t* wszDesPath);

protected:
    /// The tuple of this size, with the result's pixels when `bMade`.
    PyObject* MakeResultTuple(Size size, bool bMade);

    BitmapPtr m_spSource;
    BitmapPtr m_spResult;

private:
    void LoadSource(std::string_view srcBuffer, int srcBuffer_len, int nExifOrientation);
    binding::PyRef GetResultString(Size size);
};

class AlphaBlender : public BitmapProcesureBase
{
public:
    using BitmapProcesureBase::BitmapProcesureBase;

    /// Cuts out the middle of the source and gives it the alpha of the mask, which is stretched over it. `cropType`
    /// 0 and 1 cut to 16:9; 2 cuts to `targetRatio` and blurs. A mask that fails takes the source with it.
    PyObject* BlendingAlphaMask(std::string_view maskBuffer, int maskBuffer_len, int cropType, float targetRatio);

private:
    bool CutOut(const Rect& box, bool bBlur);
    bool ApplyMask(Gdiplus::Bitmap* pMask);
};

class RokuCoverArtGenerator : public BitmapProcesureBase
{
public:
    using BitmapProcesureBase::BitmapProcesureBase;

    /// Centres the source on a transparent canvas.
    PyObject* Generate(int targetWidth, int targetHeight);
};
