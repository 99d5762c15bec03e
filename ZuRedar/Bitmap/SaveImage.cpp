/*
 * Writes GDI+ bitmaps and raw pixel buffers to picture files. SaveBitmapToFile picks the encoder
 * by extension and first redraws a bitmap of 16 bits per channel with 8. The two EXIF functions
 * turn a buffer or a file into a bitmap and share one last step, which adds the dictionary's
 * entries and writes a JPEG. They read Python objects all the way, so they must be called with the
 * interpreter lock held.
 */
#include "ZuRedar/Bitmap/SaveImage.h"

#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Metadata/BitmapExif.h"

using namespace Gdiplus;

namespace {

struct FileFormat
{
    std::string_view ext;
    BitmapEncoding encoding;
};

constexpr FileFormat kFileFormats[] = {
    {"jpg", {kMimeJpeg, 92}},
    {"bmp", {kMimeBmp}},
    {"png", {kMimePng}},
    {"tif", {kMimeTiff}},
};

/// The formats that the encoders cannot take, and what a copy is drawn in instead.
struct DeepFormat
{
    PixelFormat eDeep;
    PixelFormat eCopy;
};

// Each format maps to the one with the same kind of alpha, so premultiplied colours stay
// premultiplied in the copy.
constexpr DeepFormat kDeepFormats[] = {
    {PixelFormat48bppRGB, PixelFormat32bppRGB},
    {PixelFormat64bppPARGB, PixelFormat32bppPARGB},
    {PixelFormat64bppARGB, PixelFormat32bppARGB},
};

bool SaveWithExif(Bitmap& bitmap, const wchar_t* wszPath, PyObject* exifInfo)
{
    // The entries become part of the bitmap, so they have to be set before it is encoded.
    SetBitmapExif(&bitmap, exifInfo, false, 0, 0, false);
    return SaveBitmap(bitmap, wszPath, {kMimeJpeg}) == Ok;
}

} // namespace

bool SaveBitmapToFile(Bitmap* pBitmap, const wchar_t* wszFilename, const char* szExt)
{
    const CPyAllowThreads allowThreads;
    const FileFormat* pFormat = std::ranges::find(kFileFormats, szExt ? szExt : "", &FileFormat::ext);
    if (!pBitmap || pFormat == std::end(kFileFormats))
        return false;

    const DeepFormat* pDeep = std::ranges::find(kDeepFormats, pBitmap->GetPixelFormat(), &DeepFormat::eDeep);
    if (pDeep == std::end(kDeepFormats))
        return SaveBitmap(*pBitmap, wszFilename, pFormat->encoding) == Ok;

    const Size size = GetBitmapSize(*pBitmap);
    Bitmap copy(size.width, size.height, pDeep->eCopy);
    // The file is touched only after the copy has been drawn in full.
    return TryTwice([&] { return FillBitmap(&copy, pBitmap, {SmoothingModeDefault}); }) == Ok &&
           SaveBitmap(copy, wszFilename, pFormat->encoding) == Ok;
}

bool SaveImageWithExifFromBuffer(const wchar_t* wszSaveName, PyObject* exifInfo, IImageBuffer* pImageBuffer)
{
    // The bitmap below reads four bytes for each pixel, so other layouts are refused.
    if (!PyDict_Check(exifInfo) || !pImageBuffer || pImageBuffer->GetBytesPerPixel() != 4)
        return false;
    const PixelBufferLock lock(*pImageBuffer);
    if (!lock.bLocked || !lock.pBits)
        return false;
    const Size size = ToSize(lock.nWidth, lock.nHeight);
    // GDI+ does not copy these pixels, so the lock must outlive the bitmap; it is declared earlier
    // and therefore released later. A width of 640 gives rows of 2560 bytes.
    Bitmap bitmap(size.width, size.height, static_cast<int>(lock.nWidth * 4), PixelFormat32bppRGB, lock.Bits());
    return SaveWithExif(bitmap, wszSaveName, exifInfo);
}

bool SaveImageWithExifFromFile(const wchar_t* wszSrcPath, const wchar_t* wszDestPath, PyObject* exifInfo)
{
    if (!PyDict_Check(exifInfo))
        return false;
    Bitmap bitmap(wszSrcPath);
    return SaveWithExif(bitmap, wszDestPath, exifInfo);
}
