// PyBitmap: thumbnails in several sizes from one decode, each shrunk from the next larger one.
#include "Utility/ImageCodecs/PixelUtils.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Bitmap/PyBitmap.h"
#include "ZuRedar/Bitmap/PyStrings.h"
#include "ZuRedar/Bitmap/Transforms.h"
#include "ZuRedar/Factory/FactoryCalls.h"

namespace {

using BufferPtr = std::shared_ptr<IQZImageBuffer>;

// Each picture between the decoder and the JPEG encoder has this format, so Decode24Bit converts
// whatever comes in another one.
constexpr QZIMG_PIXF kFormat = QZIMG_PIXF_24BPP_RGB;
constexpr wchar_t kNoBuffer[] = L"[Error][PyBitmap] PyBitmap::EncodeThumbs EncodeThumbs new buffer failed";

// One requested size and what becomes of it. The vector of these keeps the caller's order, while
// the shrinking works through a sorted list of pointers into it.
struct ThumbBuffer
{
    BufferPtr spImage; ///< from the shrinking until the encoding
    std::vector<BYTE> voJpeg;
    int nSize = 0; ///< the side of the square that it must fit
};

// Puts the larger bound first. Equal sizes compare false both ways, as std::sort demands of an
// ordering.
bool CompareThumbBufferSize(const ThumbBuffer* pA, const ThumbBuffer* pB)
{
    return pA->nSize > pB->nSize;
}

Size GetBufferSize(IQZImageBuffer& buffer)
{
    DWORD nWidth = 0;
    DWORD nHeight = 0;
    buffer.GetSize(&nWidth, &nHeight);
    return ToSize(nWidth, nHeight);
}

/// A new 24-bit picture that `transform(source, result)` has written; empty when that answers false.
/// `wszNoBuffer` is logged, with the byte count, when there is no memory for it, and `wszFailed` traced.
template <class Transform>
BufferPtr Transformed(const BufferPtr& spSource, Size size, const wchar_t* wszNoBuffer, const wchar_t* wszFailed,
                      Transform transform)
{
    BufferPtr spResult = FactoryCreateImageBuffer(kFormat, size.width, size.height, 0, nullptr);
    if (!spResult) {
        LogW(3, wszNoBuffer, static_cast<UINT>(GetImageBytes(kFormat, size.width, size.height)));
        return nullptr;
    }
    const LockedImage source(spSource);
    const LockedImage result(spResult);
    // `transform` runs only when both locks succeeded, so it may use the pixel pointers unchecked.
    if (SUCCEEDED(source.hr) && SUCCEEDED(result.hr) && transform(source, result))
        return spResult;
    // A null `wszFailed` means that a failed transform leaves no trace line, as in Decode24Bit.
    if (wszFailed)
        TraceW(wszFailed);
    return nullptr;
}

// Asks the decoder for 24-bit pixels first and goes through 32-bit ARGB only when that fails.
// `nTargetDim` is a request and not a promise: a decoder may hand back the picture in full size,
// so the callers still have to shrink it.
BufferPtr Decode24Bit(IQZImageDecoder& decoder, int nTargetDim)
{
    BufferPtr spPicture;
    if (SUCCEEDED(decoder.DecodeToTargetSize(kFormat, nTargetDim, &spPicture)))
        return spPicture;
    TraceW(L"[PyBitmap] EncodeThumbs decode failed. Retry to decode it in QZIMG_PIXF_32BPP_ARGB");
    if (FAILED(decoder.DecodeToTargetSize(QZIMG_PIXF_32BPP_ARGB, nTargetDim, &spPicture))) {
        TraceW(L"[PyBitmap] EncodeThumbs failed when decode in QZIMG_PIXF_32BPP_ARGB failed too");
        return nullptr;
    }
    TraceW(L"[PyBitmap] EncodeThumbs convert QZIMG_PIXF_32BPP_ARGB to QZIMG_PIXF_24BPP_RGB");
    return Transformed(
        spPicture, GetBufferSize(*spPicture), kNoBuffer, nullptr, [](const ImageBits& source, const ImageBits& result) {
            return SUCCEEDED(QZImageUtils::RGBColorSpace32To24(source.nWidth, source.nHeight, source.pBits,
                                                               source.nSize, source.nStride, result.pBits, result.nSize,
                                                               result.nStride));
        });
}

/// Squeezes the picture into the proportions of `stored`, with `nLongerSide` pixels on the longer side.
BufferPtr WithProportions(const BufferPtr& spPicture, Size stored, int nLongerSide)
{
    // The product is formed in 64 bits so that large sides cannot overflow, and the division
    // rounds down: 4000x3000 with a longer side of 256 gives 3000 * 256 / 4000 = 192.
    const auto scaled = [&](int nShorter, int nLonger) {
        return static_cast<int>(INT64{nShorter} * nLongerSide / nLonger);
    };
    // A square takes the second branch, where both sides come out as `nLongerSide`.
    const Size target = stored.width > stored.height ? Size{nLongerSide, scaled(stored.height, stored.width)}
                                                     : Size{scaled(stored.width, stored.height), nLongerSide};
    const Size size = GetBufferSize(*spPicture);
    // Only the proportions matter here, not the size: for a target of 256x192 a picture of
    // 1024x768 goes back as it is, and ShrinkForEach reduces it later.
    if (Ratio(target.width, target.height) == Ratio(size.width, size.height))
        return spPicture;
    // ShrinkImage never enlarges, so the result is empty when the picture is smaller than the
    // target on either side.
    return Transformed(spPicture, target, kNoBuffer, L"[Error][PyBitmap] EncodeThumbs failed when resize", ShrinkImage);
}

// Quarter turns of 1 or 3 need a result with swapped sides, so 256x192 becomes 192x256. The
// mirroring that values from 4 up also ask for is left to Mirrored.
BufferPtr Turned(const BufferPtr& spPicture, int nRotateFlip)
{
    return Transformed(spPicture, TurnedSize(GetBufferSize(*spPicture), nRotateFlip),
                       L"[Error][PyBitmap] PyBitmap::EncodeThumbs EncodeThumbs new roated buffer %d failed",
                       L"[Error][PyBitmap] EncodeThumbs failed due to rotate failed.",
                       [&](const ImageBits& source, const ImageBits& result) {
                           return SUCCEEDED(TurnImage(source, result, nRotateFlip));
                       });
}

BufferPtr Mirrored(const BufferPtr& spPicture)
{
    return Transformed(
        spPicture, GetBufferSize(*spPicture),
        L"[Error][PyBitmap] PyBitmap::EncodeThumbs EncodeThumbs new flip buffer %d failed",
        L"[Error][PyBitmap] EncodeThumbs failed due to flip failed.",
        [](const ImageBits& source, const ImageBits& result) { return SUCCEEDED(MirrorImage(source, result)); });
}

/// Gives the thumbs, largest first, their pictures. A picture that is smaller than several bounds goes unshrunk to
/// the smallest of those alone; the larger ones get none.
void ShrinkForEach(BufferPtr spFull, const std::vector<ThumbBuffer*>& vpSorted)
{
    // `spCurrent` is what the next size is shrunk from. `spFull` is the unshrunk picture, held
    // only until some thumb has been given one.
    BufferPtr spCurrent = spFull;
    // The last bound that was passed without a failure; while `spFull` is set, it is the smallest
    // so far that the whole picture fits into.
    ThumbBuffer* pPending = nullptr;
    for (ThumbBuffer* pThumb : vpSorted) {
        BufferPtr spShrunk;
        // A size that cannot be made stays without a picture, and the next one is shrunk from the
        // same source.
        if (FAILED(ResizeImageBufferToFit(spCurrent, pThumb->nSize, &spShrunk)))
            continue;
        if (spShrunk) {
            // The first real shrinking shows that the bound before it was the smallest to hold the
            // whole picture. With 200x150 and the sizes 512, 256 and 128, the step for 128 gives
            // 256 the full picture, and 512 gets none.
            if (spFull && pPending)
                pPending->spImage = spFull;
            spCurrent = spShrunk;
        }
        const Size size = GetBufferSize(*spCurrent);
        // Nothing was shrunk, but the picture reaches the bound exactly. This is also how a
        // repeated size gets its thumb: the second 128 shares the picture of the first.
        if (spShrunk || std::max(size.width, size.height) >= pThumb->nSize) {
            pThumb->spImage = spCurrent;
            spFull.reset();
        }
        pPending = pThumb;
    }
    // No thumb has taken a picture yet, so the smallest gets the full one: 20x10 with 256, 128 and
    // 32 goes to 32. The list must not be empty, which EncodeThumbs sees to.
    if (spFull)
        vpSorted.back()->spImage = spFull;
}

// Makes one entry for each thumb in the caller's order, with None where there are no JPEG bytes.
// PyTuple_SET_ITEM takes over the new reference from ReleaseOrNone, so nothing is released here.
// It needs the interpreter lock, and answers null with Python's exception set when the tuple
// cannot be made.
PyObject* NewJpegTuple(const std::vector<ThumbBuffer>& voThumbs)
{
    PyObject* pTuple = PyTuple_New(std::ssize(voThumbs));
    for (Py_ssize_t i = 0; pTuple && i < std::ssize(voThumbs); ++i) {
        const std::vector<BYTE>& voJpeg = voThumbs[i].voJpeg;
        PyTuple_SET_ITEM(pTuple, i, ReleaseOrNone(voJpeg.empty() ? nullptr : NewString(voJpeg.data(), voJpeg.size())));
    }
    return pTuple;
}

// The PySequence_Fast macros read the object's memory directly and are valid for lists and tuples
// only, so this check has to come before them.
bool IsListOrTuple(PyObject* pObject)
{
    return pObject && (PyList_Check(pObject) || PyTuple_Check(pObject));
}

} // namespace

PyObject* PyBitmap::EncodeThumbs()
{
    return EncodeThumbs({256, 128, 32});
}

PyObject* PyBitmap::EncodeThumbs(PyObject* pSizes)
{
    if (!IsListOrTuple(pSizes))
        return binding::NewNone();
    // A proxy that passes its *args on wraps the caller's list in a tuple.
    if (PyTuple_Check(pSizes) && PyTuple_GET_SIZE(pSizes) == 1 && IsListOrTuple(PyTuple_GET_ITEM(pSizes, 0)))
        pSizes = PyTuple_GET_ITEM(pSizes, 0);

    std::vector<int> vnSizes;
    for (PyObject* pItem : std::span(PySequence_Fast_ITEMS(pSizes), PySequence_Fast_GET_SIZE(pSizes))) {
        // Other items are skipped, Python longs among them, and leave no gap: [256, "x", 32] gives
        // a tuple of two entries.
        if (PyInt_Check(pItem) && std::in_range<int>(PyInt_AS_LONG(pItem)))
            vnSizes.push_back(static_cast<int>(PyInt_AS_LONG(pItem)));
    }
    return EncodeThumbs(vnSizes);
}

PyObject* PyBitmap::EncodeThumbs(const std::vector<int>& vnSizes)
{
    LogA(3, "[PyBitmap] PyBitmap::EncodeThumbs");
    // The vector gets its full length at once and never grows, because `vpSorted` points at its
    // elements.
    std::vector<ThumbBuffer> voThumbs(vnSizes.size());
    std::vector<ThumbBuffer*> vpSorted;
    for (std::size_t i = 0; i < vnSizes.size(); ++i) {
        voThumbs[i].nSize = vnSizes[i];
        // A size below 1 keeps its place in the tuple but is never worked on, so its entry is
        // None. A negative one would also turn into a huge bound as the UINT that
        // ResizeImageBufferToFit takes.
        if (vnSizes[i] >= 1)
            vpSorted.push_back(&voThumbs[i]);
    }
    std::ranges::sort(vpSorted, CompareThumbBufferSize);

    const auto encodeAll = [&] {
        // No Python object may be touched in this block; the JPEGs collect in plain vectors, and
        // the tuple is built afterwards.
        const CPyAllowThreads allowThreads;
        // The list is sorted, so the first size is the largest and one decode for it serves all
        // the others.
        BufferPtr spPicture = DecodeForThumbs(vpSorted.front()->nSize);
        if (!spPicture)
            return false;
        ShrinkForEach(std::move(spPicture), vpSorted);
        for (ThumbBuffer* pThumb : vpSorted) {
            // Taking the picture out of the thumb lets its pixels go once its JPEG is done, unless
            // another thumb shares them, and not only at the end of the call.
            const LockedImage image(std::exchange(pThumb->spImage, nullptr));
            // A failed encoding may leave some bytes behind. Clearing them turns this entry into
            // None, and the other sizes go on.
            if (FAILED(image.hr) || !CompressJPG_IJL(image, pThumb->voJpeg))
                pThumb->voJpeg.clear();
        }
        return true;
    };
    if (!HasDecoder())
        TraceW(L"[Error][PyBitmap] EncodeThumbs failed");
    // A missing decoder or a failed decode closes the bitmap, while the failure of a single thumb
    // does not. The tuple has one entry for each size in either case.
    if (!HasDecoder() || (!vpSorted.empty() && !CatchAs(false, encodeAll)))
        Close();
    return NewJpegTuple(voThumbs);
}

// The order of the steps matters. The stored width and height describe the picture before its
// turn, so the proportions are put right first; a rotate-flip value means the turn first and the
// mirroring after it, and with a quarter turn the other order would give a different picture.
std::shared_ptr<IQZImageBuffer> PyBitmap::DecodeForThumbs(int nLargestSize)
{
    UINT nWidth = 0;
    UINT nHeight = 0;
    if (FAILED(m_spoDecoder->GetSize(&nWidth, &nHeight)))
        return nullptr;
    BufferPtr spPicture = Decode24Bit(*m_spoDecoder, nLargestSize);
    // Sides of 0 would make WithProportions divide by zero.
    if (spPicture && m_nWidth != 0 && m_nHeight != 0)
        spPicture = WithProportions(spPicture, {m_nWidth, m_nHeight}, nLargestSize);
    if (spPicture && Turns(m_eRotateFlip))
        spPicture = Turned(spPicture, m_eRotateFlip);
    if (spPicture && Mirrors(m_eRotateFlip))
        spPicture = Mirrored(spPicture);
    return spPicture;
}

// Writes the JPEG bytes into `voJpeg`. The picture has to stay locked during the call, and on
// failure the caller must discard what the vector holds.
bool PyBitmap::CompressJPG_IJL(const ImageBits& picture, std::vector<BYTE>& voJpeg)
{
    const CPyAllowThreads allowThreads;
    QZImageUtils::ImageBufferPtr spSource;
    EncoderPtr spEncoder;
    if (FAILED(MakeImageBuffer<QZImageLib::QZImageBuffer>(spSource, kFormat, picture.nWidth, picture.nHeight,
                                                          picture.nStride, picture.pBits)) ||
        FAILED(FactoryCreateImageEncoder(QZIMG_ENGINE_IJL, QZIMG_ENCTYPE_JPEG, spSource, &spEncoder)))
        return false;

    HRESULT hr = S_OK;
    QZImageRawBuffer rawBuffer(&voJpeg, &hr);
    if (FAILED(hr))
        return false;
    // An exception from the encoder becomes a failure code, so it costs this one thumb and not
    // those after it.
    hr = CatchAsHResult([&] { return spEncoder->Encode(&rawBuffer, kFormat, QZIMG_ENCTYPE_JPEG, 1, kUnscaled); });
    LogW(5, L"[PyBitmap] PyBitmap::CompressJPG_IJL IImageCodec::Encode for JPG image size: %ld. result: 0x%08X",
         static_cast<LONG>(voJpeg.size()), hr);
    return SUCCEEDED(hr);
}
