// PyBitmap: the single thumbnail, drawn from the decoded bitmap.
#include "Utility/ImageCodecs/ImageEncoder.h"
#include "Utility/ImageCodecs/MemoryStream.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Bitmap/Layouts.h"
#include "ZuRedar/Bitmap/PyBitmap.h"
#include "ZuRedar/Bitmap/PyStrings.h"
#include "ZuRedar/Metadata/BitmapExif.h"
#include "ZuRedar/Metadata/MetaDataDict.h"

using binding::PyRef;
using namespace Gdiplus;

namespace {

struct ThumbRequest
{
    Size box;
    Size original;
    bool bCutBorder;
    bool bWriteExif;
    bool bClearExifOri;
    ULONG ulQuality;
};

bool IsDark(Bitmap& bitmap, int x, int y)
{
    constexpr ARGB kDarkest = 0x20;
    ARGB nColour = 0;
    return bitmap.GetPixel(x, y, &nColour) == Ok &&
           std::max({nColour & 0xFF, nColour >> 8 & 0xFF, nColour >> 16 & 0xFF}) <= kDarkest;
}

/// How far all four corners are dark along their diagonals.
int CountDarkSteps(Bitmap& bitmap)
{
    const Size size = GetBitmapSize(bitmap);
    const int nHalf = std::min(size.width, size.height) / 2;
    const int nLimit = nHalf > 20 ? nHalf - 5 : nHalf;
    const auto isDarkStep = [&](int i) {
        const int nRight = size.width - 1 - i;
        const int nBottom = size.height - 1 - i;
        return IsDark(bitmap, i, i) && IsDark(bitmap, nRight, i) && IsDark(bitmap, nRight, nBottom) &&
               IsDark(bitmap, i, nBottom);
    };
    int nSteps = 0;
    while (nSteps < nLimit && isDarkStep(nSteps))
        ++nSteps;
    return nSteps;
}

/// Empty when it cannot be drawn.
BitmapPtr DrawThumb(Bitmap& bitmap, const ThumbRequest& request)
{
    const CPyAllowThreads allowThreads;
    const ThumbLayout layout = LayOutThumb(GetBitmapSize(bitmap), request.original, request.box,
                                           request.bCutBorder ? CountDarkSteps(bitmap) : 0);
    BitmapPtr spCanvas = MakeArgbBitmap(layout.canvas);
    const Status eStatus = TryTwice([&] {
        return DrawBitmap(spCanvas.get(), &bitmap, layout.drawn, {.eInterpolation = InterpolationModeHighQuality});
    });
    LogA(4, "[PyBitmap] GetThumbBuffer encode thumb buffer result=%d", eStatus);
    return eStatus == Ok ? spCanvas : nullptr;
}

/// Empty when it cannot be encoded.
ComPtr<IStream> EncodeToStream(Bitmap& bitmap, ULONG ulQuality)
{
    const CPyAllowThreads allowThreads;
    ComPtr<IStream> spStream;
    if (FAILED(QZImageUtils::MemoryStream::CreateInstance(&spStream.p))) {
        TraceW(L"[ZuRedar][CompressJPG] Failed to create MemoryStream.");
    } else if (SaveBitmap(bitmap, spStream.p, {kMimeJpeg, ulQuality}) != Ok) {
        TraceW(L"[ZuRedar][CompressJPG] Failed save image to MemoryStream.");
        spStream.Reset();
    }
    return spStream;
}

PyRef CompressJPG(Bitmap& bitmap, ULONG ulQuality)
{
    const ComPtr<IStream> spStream = EncodeToStream(bitmap, JpegQualityFor(GetBitmapSize(bitmap), ulQuality));

    STATSTG stat{};
    if (!spStream || FAILED(spStream->Stat(&stat, 0)) || FAILED(spStream->Seek({0}, STREAM_SEEK_SET, nullptr)))
        return nullptr;
    PyRef spJpeg = NewUnwrittenString(stat.cbSize.QuadPart);
    if (!spJpeg || FAILED(spStream->Read(BytesOf(spJpeg), static_cast<ULONG>(stat.cbSize.QuadPart), nullptr)))
        return nullptr;
    return spJpeg;
}

PyRef GetThumbBuffer(Bitmap& bitmap, const ThumbRequest& request)
{
    LogA(3, "[PyBitmap] GetThumbBuffer");
    const BitmapPtr spCanvas = DrawThumb(bitmap, request);
    if (!spCanvas)
        return nullptr;
    if (request.bWriteExif) {
        const PyRef spMetaData(BuildMetaDataDict(bitmap));
        const Size size = GetBitmapSize(*spCanvas);
        SetBitmapExif(spCanvas.get(), spMetaData.get(), true, size.width, size.height, request.bClearExifOri);
    }
    return CompressJPG(*spCanvas, request.ulQuality);
}

} // namespace

PyObject* PyBitmap::EncodeThumb(int nMaxWidth, int nMaxHeight, int nOrgWidth, int nOrgHeight, bool cutBorlder,
                                bool bWriteExif, bool bClearExifOri, ULONG ulQuality)
{
    if (std::min({nMaxWidth, nMaxHeight, nOrgWidth, nOrgHeight}) < 0 || !NeedBitmapOrClose(L"EncodeThumb", true))
        return binding::NewNone();

    const auto withDefaults = [](Size size, Size defaults) {
        return Size{size.width != 0 ? size.width : defaults.width, size.height != 0 ? size.height : defaults.height};
    };
    const Size original = withDefaults({nOrgWidth, nOrgHeight}, GetBitmapSize(*m_spBitmap));
    const Size box = withDefaults({nMaxWidth, nMaxHeight}, original);
    if (box.width >= original.width && box.height >= original.height)
        return ReleaseOrNone(CompressJPG(*m_spBitmap, ulQuality));
    return ReleaseOrNone(
        GetThumbBuffer(*m_spBitmap, {box, original, cutBorlder, bWriteExif, bClearExifOri, ulQuality}));
}
