// Decodes pictures through the GDI+ decoder, which premultiplies a picture with alpha in the caller's buffer and
// narrows it there to 24 bits, and compares every result with pixels read separately and premultiplied and narrowed in
// buffers of their own.
//
// The input is four bytes and then the picture: the pixel format (modulo 3); the destination's room, whose low two
// bits choose what its size is measured from and whose others add bytes; the width and the height for DecodeScaled,
// where 0 stands for the picture's own.
#include "Utility/ImageCodecs/MemoryStream.h"
#include "ZuRedar/Decoders/GDIPlusImageDecoder.h"
#include "platform/formats/Formats.h"
#include "tests/fuzz/Fuzzer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using Bytes = std::vector<BYTE>;

constexpr std::size_t kControlBytes = 4;
/// Larger pictures reach no other code, and only slow the search.
constexpr INT64 kMaxPixels = 1 << 16;

/// B, G, R, A pixels with straight alpha, in rows of 4 x width bytes.
struct Straight
{
    Size size;
    Bytes bgra;
};

/// The picture as the platform's reader gives it.
std::optional<Straight> ReadStraight(const formats::Source& source, Size size)
{
    Straight picture{size, Bytes(std::size_t{4} * size.width * size.height)};
    const primitives::PixelView pixels{picture.bgra.data(), size.width, size.height, 4 * size.width,
                                       primitives::Layout::Bgra32};
    if (ReadPixels(source, pixels) != formats::Status::Ok)
        return std::nullopt;
    return picture;
}

/// The picture drawn over a bitmap of another size, by a second GDI+ bitmap over the same bytes.
std::optional<Straight> DrawStraight(const BYTE* pData, std::size_t nSize, Size size)
{
    ComPtr<IStream> spStream;
    if (FAILED(QZImageUtils::MemoryStream::CreateInstance(pData, static_cast<ULONG>(nSize), &spStream.p)))
        return std::nullopt;
    const BitmapPtr spSource = MakeBitmap(spStream.p);
    const BitmapPtr spTarget = MakeArgbBitmap(size);
    if (!spSource || spSource->GetLastStatus() != Gdiplus::Ok || !spTarget ||
        FillBitmap(spTarget.get(), spSource.get()) != Gdiplus::Ok)
        return std::nullopt;
    const BitmapLock lock = LockArgb(spTarget, Gdiplus::ImageLockModeRead);
    if (!lock.IsLocked())
        return std::nullopt;
    const std::size_t nRowBytes = std::size_t{4} * size.width;
    Straight picture{size, Bytes(nRowBytes * size.height)};
    for (int y = 0; y < size.height; ++y)
        std::memcpy(&picture.bgra[nRowBytes * y], lock.Row(y), nRowBytes);
    return picture;
}

/// What one call is given: rows of a format and size, within a destination of a capacity that a control byte chose.
struct Destination
{
    Destination(QZIMG_PIXF eFormat, Size size, BYTE nRoom)
        : eFormat(eFormat),
          size(size),
          nStride(GetImageStride(eFormat, size.width)),
          nRows(nStride * size.height),
          nArgbRows(GetImageStride(QZIMG_PIXF_32BPP_ARGB, size.width) * size.height)
    {
        const UINT nExtra = 1 + nRoom / 4;
        switch (nRoom % 4) {
        case 0: // what the module gives Decode
            nCapacity = nRows;
            break;
        case 1: // what DecodeToTargetSize gives it
            nCapacity = nArgbRows;
            break;
        case 2:
            nCapacity = nArgbRows + nExtra;
            break;
        default: // for 24 bits, room that is too little for 4 bytes a pixel
            nCapacity = nRows + (nArgbRows > nRows ? nExtra % (nArgbRows - nRows) : nExtra);
            break;
        }
    }

    /// What the rows must hold: each colour c becomes floor(c * alpha / 255); the fourth byte is the alpha in ARGB
    /// and 255 in RGB; 24-bit rows are padded with 0.
    Bytes Premultiplied(const Straight& picture) const
    {
        const int nPixelBytes = BytesPerPixelForFormat(eFormat);
        Bytes rows(nRows, 0);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const BYTE* pSource = &picture.bgra[(std::size_t{4} * size.width * y) + (std::size_t{4} * x)];
                BYTE* pTarget = &rows[(std::size_t{nStride} * y) + (std::size_t{1} * nPixelBytes * x)];
                for (int c = 0; c < 3; ++c)
                    pTarget[c] = static_cast<BYTE>(pSource[c] * pSource[3] / 255);
                if (nPixelBytes == 4)
                    pTarget[3] = eFormat == QZIMG_PIXF_32BPP_ARGB ? pSource[3] : 255;
            }
        }
        return rows;
    }

    /// Has `decode(pDstBuffer, dstBufferSize)` write into a destination that holds `nFill`, and checks what it wrote
    /// against `expected`, where there is a picture to expect. With alpha and room for 4 bytes a pixel the decoder
    /// works in place: 24-bit row padding becomes 0, and the bytes between the rows and the end of that room are its
    /// own. Otherwise the padding stays as it was. Nothing after both may change.
    template <class Decode>
    void Check(BYTE nFill, const std::optional<Bytes>& expected, bool bAlpha, Decode decode) const
    {
        Bytes bytes(nCapacity, nFill);
        const HRESULT hr = decode(bytes.data(), nCapacity);
        if (!expected)
            return;
        Expect(SUCCEEDED(hr), "a picture that reads decodes");
        const bool bInPlace = bAlpha && nCapacity >= nArgbRows;
        const std::size_t nColourBytes = std::size_t{1} * BytesPerPixelForFormat(eFormat) * size.width;
        for (std::size_t nRow = 0; nRow < nRows; nRow += nStride) {
            Expect(std::memcmp(&bytes[nRow], &(*expected)[nRow], nColourBytes) == 0, "each pixel is premultiplied");
            for (std::size_t i = nRow + nColourBytes; i < nRow + nStride; ++i)
                Expect(bytes[i] == (bInPlace ? 0 : nFill), "row padding is 0 after work in place, else left alone");
        }
        for (std::size_t i = std::max(nRows, bInPlace ? nArgbRows : 0); i < nCapacity; ++i)
            Expect(bytes[i] == nFill, "nothing is written after the rows and the room worked in");
    }

    QZIMG_PIXF eFormat;
    Size size;
    UINT nStride;
    UINT nRows;
    UINT nArgbRows;
    UINT nCapacity = 0;
};

const std::shared_ptr<QZImageLib::QZGDIPlusLib>& Library()
{
    static const auto spLib = std::make_shared<QZImageLib::QZGDIPlusLib>();
    return spLib;
}

} // namespace

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    if (size < kControlBytes)
        return 0;
    const auto eFormat = static_cast<QZIMG_PIXF>(data[0] % 3);
    const BYTE nRoom = data[1];
    const BYTE* pPicture = data + kControlBytes;
    const std::size_t nPictureSize = size - kControlBytes;

    const auto source = formats::Source::FromMemory({pPicture, nPictureSize});
    formats::Header header;
    if (ReadHeader(source, header) != formats::Status::Ok || INT64{header.size.width} * header.size.height > kMaxPixels)
        return 0;
    HRESULT hr = E_FAIL;
    QZGDIPlusImageDecoder decoder(Library(), pPicture, static_cast<ULONG>(nPictureSize), &hr);
    if (header.format == formats::Format::WebP) {
        Expect(FAILED(hr), "GDI+ leaves WebP to the Imaging Component");
        return 0;
    }
    Expect(SUCCEEDED(hr), "a picture whose header reads opens");
    UINT nWidth = 0;
    UINT nHeight = 0;
    Expect(SUCCEEDED(decoder.GetSize(&nWidth, &nHeight)) && ToSize(nWidth, nHeight) == header.size,
           "the decoder tells the picture's size");

    const Destination whole(eFormat, header.size, nRoom);
    const std::optional<Straight> straight = ReadStraight(source, header.size);
    const std::optional<Bytes> expected = straight ? std::optional(whole.Premultiplied(*straight)) : std::nullopt;
    const auto decodeWhole = [&](BYTE* pDstBuffer, UINT dstBufferSize) {
        return decoder.Decode(eFormat, pDstBuffer, dstBufferSize);
    };

    Bytes tooSmall(whole.nRows - 1, 0xEE);
    Expect(FAILED(decodeWhole(tooSmall.data(), whole.nRows - 1)) &&
               std::ranges::all_of(tooSmall, [](BYTE b) { return b == 0xEE; }),
           "a destination one byte too small is refused and left alone");

    // The first call decodes straight into the destination; after a scaled one the decoder holds the pixels.
    whole.Check(0x00, expected, header.hasAlpha, decodeWhole);

    const Size box{data[2] ? data[2] : header.size.width, data[3] ? data[3] : header.size.height};
    const Destination scaled(eFormat, box, nRoom);
    const bool bOwnSize = box == header.size;
    std::optional<Bytes> drawn = expected;
    if (!bOwnSize) {
        const std::optional<Straight> picture = DrawStraight(pPicture, nPictureSize, box);
        drawn = picture ? std::optional(scaled.Premultiplied(*picture)) : std::nullopt;
    }
    for (const BYTE nFill : {0x00, 0xFF}) {
        scaled.Check(nFill, drawn, header.hasAlpha || !bOwnSize, [&](BYTE* pDstBuffer, UINT dstBufferSize) {
            return decoder.DecodeScaled(eFormat, box.width, box.height, pDstBuffer, dstBufferSize);
        });
    }

    whole.Check(0xFF, expected, header.hasAlpha, decodeWhole);

    IQZImageDecoder::BufferPtr spBuffer;
    Expect(SUCCEEDED(decoder.DecodeToTargetSize(eFormat, 1, &spBuffer)) == expected.has_value(),
           "a new buffer is decoded exactly when the picture reads");
    if (expected) {
        const LockedImage image(spBuffer);
        Expect(SUCCEEDED(image.hr) && image.eFormat == eFormat && ToSize(image.nWidth, image.nHeight) == header.size &&
                   image.nStride == whole.nStride && image.nSize == whole.nRows &&
                   std::memcmp(image.pBits, expected->data(), whole.nRows) == 0,
               "a new buffer holds the premultiplied rows, padded with 0");
    }
    return 0;
}
