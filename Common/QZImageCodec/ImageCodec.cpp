// The server's COM object: it checks the caller's records, and turns failures into the server's codes.
#include "sdk/ImageCodec.h"
#include "Common/QZImageCodec/CameraRaw.h"
#include "Common/QZImageCodec/FileMetadata.h"
#include "Common/QZImageCodec/Steps.h"
#include "Common/QZImageCodec/StoredPicture.h"
#include "Common/QZImageCodec/Thumbnails.h"
#include "platform/primitives/Reorient.h"
#include "platform/primitives/Resample.h"
#include "platform/win32/Files.h"
#include "platform/win32/ForkSafeMutex.h"

#include <mutex>

namespace codec {
namespace {

using namespace formats;
using namespace primitives;

/// Guards the file whose metadata each object listed last; one for all objects, as it is held for a moment only.
constinit platform::ForkSafeMutex g_listed{platform::ForkOrder::Brief};

/// Runs an operation and answers its code. `damaged` and `unknown` are the codes for content that it cannot use.
template <class Operation>
CodecResult Answer(Operation operation, CodecResult damaged = E_FAIL, CodecResult unknown = E_FAIL) noexcept
{
    // A status without a case of its own, such as SizeMismatch, ends in the default and so comes
    // out as `damaged`.
    switch (StatusOf(operation)) {
    case Status::Ok:
        return S_OK;
    case Status::FileNotFound:
        return CODEC_FILE_NOT_FOUND;
    case Status::AccessDenied:
        return CODEC_ACCESS_DENIED;
    case Status::OutOfMemory:
        return CODEC_OUT_OF_MEMORY;
    case Status::InvalidArgument:
        return E_INVALIDARG;
    case Status::UnknownFormat:
        return unknown;
    default:
        return damaged;
    }
}

// Call it only inside an operation given to Answer, which turns the failure into E_INVALIDARG.
void RequireArgument(bool sound)
{
    Require(sound, Status::InvalidArgument);
}

/// The pixels of `image`, which lie as `info` says and wholly inside its memory.
PixelView ViewOf(const ImageData& image, const ImageBaseInfo& info)
{
    // The height is checked first because the row table is read at index 0 below, and a picture
    // without rows has no such entry.
    RequireArgument((info.nBytesPerPixel == 3 || info.nBytesPerPixel == 4) && info.nHeight > 0 && image.llSize > 0);
    RequireArgument(!image.bRows || image.ppRows);
    const PixelView view{image.bRows ? image.ppRows[0] : static_cast<BYTE*>(image.pBuffer), info.nWidth, info.nHeight,
                         info.nStride, info.nBytesPerPixel == 3 ? Layout::Bgr24 : Layout::Bgra32};
    // The stride and height come from the caller, so they are held against llSize before a pixel
    // is touched.
    RequireArgument(view.IsValid() && platform::RowsFit(view.stride, view.height, image.llSize));
    // A view knows only a start and a stride, so a row table is accepted only when its rows are
    // evenly spaced: with a stride of 12, row 2 must start 24 bytes after row 0.
    for (int y = 1; image.bRows && y < view.height; ++y)
        RequireArgument(image.ppRows[y] == view.Row(y));
    return view;
}

PixelView ViewOf(const ImageData& image)
{
    // Uses the layout in the image's own record; DecodePicture passes another one instead.
    return ViewOf(image, image.stImageBaseInfo);
}

/// Answers a record without a buffer.
void Describe(Size size, ImageData& image)
{
    // Rows of three-byte pixels are rounded up to a multiple of four: a width of 5 gives 15 bytes,
    // hence a stride of 16, and at a height of 4 a size of 64.
    const int stride = (size.width * 3 + 3) & ~3;
    image.stImageBaseInfo = {.nWidth = size.width, .nHeight = size.height, .nStride = stride, .nChannels = 3};
    image.llSize = INT64{stride} * size.height;
}

void DecodePicture(const Source& source, const DecodeParam& param, ImageData& image)
{
    // The shrink flag must be the same in the sizing call and in the decoding call, since for a
    // RAW file it changes the size that is answered.
    const StoredPicture picture(source, param.nImageFormat, param.bShrink ? RawScale::Half : RawScale::Whole);
    if (!image.pBuffer)
        return Describe(picture.GetSize(), image);
    // The buffer is laid out as the parameters say, not as the image's record does. The record is
    // updated only after decoding, so a failure leaves it as it was.
    picture.Decode(ViewOf(image, param.stOutputInfo));
    image.stImageBaseInfo = param.stOutputInfo;
}

std::vector<BYTE> EncodePicture(const ImageData& source, const EncodeParam& param)
{
    // ViewOf checks the source's record before the encoder sees its pixels.
    std::vector<BYTE> encoded;
    RequireOk(WritePicture(ToPlainFormat(param.nImageFormat), ViewOf(source), {.quality = param.nQuality}, encoded));
    return encoded;
}

// Each method that answers a CodecResult checks its pointers first, then does the work that can
// fail inside Answer, so that no exception crosses the COM boundary. The state kept between calls
// is m_listed, which GetMetadataList sets and the reading methods consult through SourceOf.
class ImageCodec final : public platform::ComObject<IImageCodec, IImageCodecEx, IImageTransform>
{
public:
    CodecFormat GetImageFormat(const wchar_t* path) override
    {
        // There is no result code here, so a null path and a file that cannot be opened both
        // answer the unknown format.
        return CatchAs(CODEC_FORMAT_UNKNOWN,
                       [&] { return path ? IdentifyFormat(*Open(Source::FromFile(path))) : CODEC_FORMAT_UNKNOWN; });
    }

    CodecResult GetFormatInfo(CodecFormat format, int question, DWORD* value) override
    {
        if (!value)
            return E_POINTER;
        constexpr DWORD kPhotoCatalogs =
            CATALOG_EXIF_MAIN | CATALOG_EXIF_PHOTO | CATALOG_IPTC | CATALOG_XMP | CATALOG_MAKER_NOTE;
        const bool photo = format == CODEC_FORMAT_JPEG || format == CODEC_FORMAT_RAW;
        // `value` is written only for a question and a format that are known; otherwise it keeps
        // what the caller had in it.
        if (question != CODEC_INFO_CATALOGS || !(photo || format == CODEC_FORMAT_BMP || format == CODEC_FORMAT_PNG))
            return E_INVALIDARG;
        *value = CATALOG_FILE_INFO | (photo ? kPhotoCatalogs : 0);
        return S_OK;
    }

    CodecResult GetMetadataList(const wchar_t* path, int catalogs, CodecFormat format,
                                IImageMetadataList** result) override
    {
        if (!path || !result)
            return E_POINTER;
        *result = nullptr;
        // Asking for anything beyond the file information brings IPTC and XMP along. A request for
        // CATALOG_FILE_INFO alone stays as it is, which lets ReadFileMetadata skip the costlier
        // parsing.
        if (catalogs & ~CATALOG_FILE_INFO)
            catalogs |= CATALOG_IPTC | CATALOG_XMP;
        return Answer([&] {
            // Owns the list until Detach hands it to the caller, so a failed read releases it and
            // leaves the result null.
            ComPtr list(new MetadataList(catalogs));
            const Source source = Source::FromFile(path);
            ReadFileMetadata(source, format, *list.p);
            // Taken only once the file has been read, so that no other object waits for the disk.
            // A failed listing never gets here, and the file listed before stays remembered.
            const std::lock_guard lock(g_listed);
            m_listed = Listed{path, source};
            *result = list.Detach();
        });
    }

    CodecResult Decode(const wchar_t* path, DecodeParam* param, ImageData* image) override
    {
        if (!path || !param || !image)
            return E_POINTER;
        // The one operation that tells damaged content from an unsupported format; the others
        // answer E_FAIL for both.
        return Answer([&] { DecodePicture(SourceOf(path), *param, *image); }, CODEC_DECODE_FAILED,
                      CODEC_DECODE_UNSUPPORTED);
    }

    CodecResult GetThumbnailPropertyList(const wchar_t* path, CodecFormat format,
                                         CTHUMBNAIL_PROPERTY_LIST* list) override
    {
        if (!path || !list)
            return E_POINTER;
        return Answer([&] {
            const std::vector<Thumbnail> thumbnails = FindThumbnails(SourceOf(path), format);
            const int count = static_cast<int>(thumbnails.size());
            // Without an array the caller learns the full count. With one, nCount is its capacity
            // on entry and the number filled on return: of five thumbnails, a capacity of 3 yields
            // 3, and -1 yields 0.
            list->nCount = list->pListInfo ? std::clamp(list->nCount, 0, count) : count;
            for (int i = 0; list->pListInfo && i < list->nCount; ++i) {
                const Size size = thumbnails[i].size;
                // The last value is the position in the search result, which DecodeThumbnail takes
                // back as nIndex.
                list->pListInfo[i] = {static_cast<UINT>(size.width), static_cast<UINT>(size.height),
                                      thumbnails[i].orientation, static_cast<UINT>(i)};
            }
        });
    }

    CodecResult DecodeThumbnail(const wchar_t* path, CodecFormat format, ImageData* image,
                                ThumbnailRequest* request) override
    {
        if (!path || !image || !request)
            return E_POINTER;
        return Answer([&] {
            // Nothing is kept from the listing: the search runs again, and the index counts only
            // if it finds the same thumbnails in the same order.
            const std::vector<Thumbnail> thumbnails = FindThumbnails(SourceOf(path), format);
            RequireArgument(request->nIndex < thumbnails.size());
            const Thumbnail& thumbnail = thumbnails[request->nIndex];
            // The size that the caller was told must still match, which catches an index from
            // another file or from one that has since changed.
            Require(thumbnail.size == Size{static_cast<int>(request->nWidth), static_cast<int>(request->nHeight)},
                    Status::SizeMismatch);
            if (image->pBuffer)
                RequireOk(ReadPixels(thumbnail.source, ViewOf(*image)));
            else
                Describe(thumbnail.size, *image);
        });
    }

    CodecResult Encode(ImageData* source, EncodeParam* param, ImageData* output) override
    {
        if (!source || !param || !output)
            return E_POINTER;
        return Answer([&] {
            const std::vector<BYTE> encoded = EncodePicture(*source, *param);
            // Without a buffer only the needed size is answered, though the picture is encoded in
            // full each time. With one, llSize is the capacity on entry and the length used on
            // return; if it is too small, the call fails and llSize stays unchanged.
            if (output->pBuffer) {
                RequireArgument(output->llSize >= std::ssize(encoded));
                std::ranges::copy(encoded, static_cast<BYTE*>(output->pBuffer));
            }
            output->llSize = std::ssize(encoded);
        });
    }

    CodecResult EncodeToFile(ImageData* source, EncodeParam* param, const wchar_t* path, int, int) override
    {
        if (!source || !param || !path)
            return E_POINTER;
        return Answer([&] {
            // Encoding finishes before the write begins, so a picture that cannot be encoded
            // leaves an existing file at the path untouched.
            if (!platform::WriteWholeFile(path, EncodePicture(*source, *param)))
                throw Failure{StatusOfLastError()};
        });
    }

    CodecResult Stretch(ImageData* source, ImageData* output, StretchParam* param) override
    {
        if (!source || !output || !param)
            return E_POINTER;
        return Answer([&] {
            const PixelView from = ViewOf(*source);
            const PixelView to = ViewOf(*output);
            RequireArgument(from.layout == to.layout);
            // Area is chosen only when both sides shrink. From 100 by 100 to 50 by 100 the height
            // stays equal, so Lanczos is used.
            const Filter filter = to.width < from.width && to.height < from.height ? Filter::Area : Filter::Lanczos;
            Require(Resample(from, to, filter, FourthByte::Resampled), Status::OutOfMemory);
        });
    }

    CodecResult Rotate(ImageData* source, ImageData* output, QZ_IMAGE_ORIENTATION exif) override
    {
        if (!source || !output)
            return E_POINTER;
        return Answer([&] {
            const PixelView from = ViewOf(*source);
            const PixelView to = ViewOf(*output);
            const auto orientation = Orientation::FromExif(exif);
            // Orientation 1 would change nothing and is refused. The output must already have the
            // turned size: for orientation 6, a quarter turn, a 640 by 480 source needs 480 by
            // 640.
            RequireArgument(exif >= 2 && exif <= 8 && from.layout == to.layout &&
                            orientation.Apply(from.GetSize()) == to.GetSize());
            Reorient(from, to, orientation);
        });
    }

private:
    struct Listed
    {
        // As the caller spelled it, since SourceOf compares it character by character.
        std::wstring path;
        Source source;
    };

    /// A relative path keeps meaning the file whose metadata was listed last, wherever the working folder goes.
    Source SourceOf(const wchar_t* path)
    {
        // The source is copied out under the lock, because another thread may replace m_listed as
        // soon as it is released.
        const std::lock_guard lock(g_listed);
        return m_listed && m_listed->path == path ? m_listed->source : Source::FromFile(path);
    }

    // Empty until a listing has succeeded, and guarded by g_listed.
    std::optional<Listed> m_listed;
};

} // namespace
} // namespace codec

DEFINE_COM_SERVER(CLSID_ImageCodec, codec::ImageCodec)
