// The encoders, and saving a bitmap through one of them.
#include "platform/gdiplus/GpBitmap.h"
#include "platform/win32/Files.h"

#include <algorithm>

namespace Gdiplus {
namespace {

// Joins the record that callers see to the format that picks the writer in Save.
struct Encoder
{
    ImageCodecInfo info;
    formats::Format format;
};

// The ids differ in their first field only: number 5 gives 0x557CF405.
constexpr CLSID EncoderId(DWORD number)
{
    return {0x557CF400 + number, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}

// The order here is the order in which GdipGetImageEncoders lists the encoders. Save finds an
// entry by its id, so the ids must be distinct.
constexpr Encoder kEncoders[] = {
    {{EncoderId(0), L"image/bmp"}, formats::Format::Bmp},
    {{EncoderId(1), L"image/jpeg"}, formats::Format::Jpeg},
    {{EncoderId(5), L"image/tiff"}, formats::Format::Tiff},
    {{EncoderId(6), L"image/png"}, formats::Format::Png},
};
constexpr UINT kEncoderCount = std::size(kEncoders);
// Covers the records alone. The MIME strings are literals that the copied records point to, so
// they need no room in the caller's block.
constexpr UINT kEncoderListSize = kEncoderCount * sizeof(ImageCodecInfo);

// Leaves the options as they came when there are no parameters; otherwise accepts exactly one, the
// quality.
Status ApplyParameters(const EncoderParameters* parameters, formats::WriteOptions& options)
{
    if (!parameters || parameters->Count == 0)
        return Ok;
    const EncoderParameter& quality = parameters->Parameter[0];
    if (parameters->Count != 1 || quality.Guid != EncoderQuality || quality.NumberOfValues != 1 ||
        quality.Type != EncoderParameterValueTypeLong || !quality.Value)
        return InvalidParameter;
    // The limit is applied while the value is still unsigned: 250 becomes 100, and so does
    // 0xFFFFFFFF, which would otherwise turn into a negative number.
    options.quality = static_cast<int>(std::min<ULONG>(*static_cast<const ULONG*>(quality.Value), 100));
    return Ok;
}

/// Encodes the whole picture in memory and only then calls `deliver`, so that a failure has touched nothing and the
/// destination may be the picture's own source.
template <class Deliver>
Status Save(GpBitmap* image, const CLSID* encoderId, const EncoderParameters* parameters, Deliver deliver)
{
    if (!image || !encoderId)
        return InvalidParameter;
    const Encoder* encoder = std::ranges::find(kEncoders, *encoderId, [](const Encoder& e) { return e.info.Clsid; });
    if (encoder == std::end(kEncoders))
        return UnknownImageFormat;

    return CatchAs(OutOfMemory, [&] {
        formats::WriteOptions options{.resolution = image->resolution, .metadata = &image->GetMetadata()};
        // Wrong parameters are refused before the picture is decoded.
        RETURN_UNLESS_OK(ApplyParameters(parameters, options));
        primitives::PixelView pixels;
        // A bitmap whose bits are locked cannot be saved; the call ends here with the status of
        // GetPixels.
        RETURN_UNLESS_OK(image->GetPixels(pixels));
        std::vector<BYTE> encoded;
        RETURN_UNLESS_OK(ToStatus(formats::WritePicture(encoder->format, pixels, options, encoded)));
        return deliver(encoded);
    });
}

} // namespace

Status GdipGetImageEncodersSize(UINT* count, UINT* size)
{
    if (!count || !size)
        return InvalidParameter;
    *count = kEncoderCount;
    *size = kEncoderListSize;
    return Ok;
}

Status GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    // Both numbers must be those from GdipGetImageEncodersSize, because the copy below writes the
    // whole table without another bound.
    if (!encoders || count != kEncoderCount || size != kEncoderListSize)
        return InvalidParameter;
    std::ranges::transform(kEncoders, encoders, &Encoder::info);
    return Ok;
}

Status GdipSaveImageToFile(GpBitmap* image, const wchar_t* path, const CLSID* encoder,
                           const EncoderParameters* parameters)
{
    if (!path)
        return InvalidParameter;
    return Save(image, encoder, parameters, [&](std::span<const BYTE> encoded) {
        return platform::WriteWholeFile(path, encoded) ? Ok : Win32Error;
    });
}

Status GdipSaveImageToStream(GpBitmap* image, IStream* stream, const CLSID* encoder,
                             const EncoderParameters* parameters)
{
    if (!stream)
        return InvalidParameter;
    return Save(image, encoder, parameters, [&](std::span<const BYTE> encoded) {
        // IStream::Write takes a ULONG count. When BlockSize yields no value, the stream is not
        // called and the result is OutOfMemory.
        const auto size = platform::BlockSize(encoded.size());
        ULONG written = 0;
        const HRESULT hr = size ? stream->Write(encoded.data(), *size, &written) : E_OUTOFMEMORY;
        // A short write counts as a failure even when the stream reports success: 4096 bytes
        // written out of 5000 give GenericError.
        return hr == E_OUTOFMEMORY ? OutOfMemory : FAILED(hr) || written != encoded.size() ? GenericError : Ok;
    });
}

} // namespace Gdiplus
