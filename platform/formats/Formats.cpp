/*
 * Tells a picture's format by its opening bytes and passes the request to the matching row of a
 * table of codecs. Reading opens the source through WithInput and asks Identify for the row, while
 * writing looks the row up by the requested format. Steps give up by throwing Failure, which the
 * wrappers turn into a Status before it can reach a noexcept boundary.
 */
#include "platform/formats/Formats.h"

#include "platform/formats/Bmp.h"
#include "platform/formats/Bytes.h"
#include "platform/formats/ExifReader.h"
#include "platform/formats/Gif.h"
#include "platform/formats/Ico.h"
#include "platform/formats/Jpeg.h"
#include "platform/formats/Png.h"
#include "platform/formats/Tiff.h"
#include "platform/formats/WebP.h"

#include <array>

namespace formats {
namespace {

using namespace std::string_view_literals;

struct Codec
{
    Format format;
    // Shorter lists leave empty views at the end, which Identify passes over.
    std::array<std::string_view, 4> signatures; ///< a file has one of them
    std::size_t signatureOffset;
    std::unique_ptr<Decoder> (*open)(const Input&);
    // Null where the format cannot be written; WritePicture then answers UnknownFormat.
    void (*write)(primitives::ConstPixelView, const WriteOptions&, std::vector<BYTE>&) = nullptr;
    Metadata (*readMetadata)(const Input&) = nullptr;
};

// Signatures that contain a zero byte need the sv suffix, since a view made from a plain literal
// ends at the first zero.
constexpr Codec kCodecs[] = {
    {Format::Jpeg, {"\xFF\xD8\xFF"}, 0, OpenJpeg, WriteJpeg, ReadJpegMetadata},
    {Format::Png, {kPngSignature}, 0, OpenPng, WritePng},
    {Format::Bmp, {"BM"}, 0, OpenBmp, WriteBmp},
    {Format::Gif, {"GIF87a", "GIF89a"}, 0, OpenGif},
    {Format::Tiff, {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv}, 0, OpenTiff, WriteTiff, ReadTiffMetadata},
    {Format::Ico, {"\0\0\1\0"sv}, 0, OpenIco},
    {Format::WebP, {"WEBPVP8"}, 8, OpenWebP},
};

const Codec& Identify(const Input& input)
{
    // Must reach the end of the furthest signature: that of WebP takes 7 bytes from offset 8, so
    // 15.
    std::array<BYTE, 16> buffer{};
    const auto start = std::span(buffer).first(input.ReadAt(0, buffer));
    for (const Codec& codec : kCodecs) {
        for (const std::string_view signature : codec.signatures) {
            if (!signature.empty() && HasSignature(start, signature, codec.signatureOffset))
                return codec;
        }
    }
    throw Failure{Status::UnknownFormat};
}

} // namespace

Status ReadHeader(const Source& source, Header& header) noexcept
{
    // The assignment comes last, so a failure leaves the caller's header as it was.
    return WithInput(source, [&](const Input& input) { header = Identify(input).open(input)->GetHeader(); });
}

Status ReadPixels(const Source& source, primitives::PixelView destination) noexcept
{
    if (!destination.IsValid())
        return Status::InvalidArgument;
    return WithInput(source, [&](const Input& input) {
        const auto decoder = Identify(input).open(input);
        // Checked before decoding, because the decoder writes rows by its own header's measures.
        Require(decoder->GetHeader().size == destination.GetSize(), Status::SizeMismatch);
        decoder->Decode(destination);
    });
}

Status ReadJpegReduced(const Source& source, int divisor, primitives::PixelView destination) noexcept
{
    if (!destination.IsValid() || (divisor != 1 && divisor != 2 && divisor != 4 && divisor != 8))
        return Status::InvalidArgument;
    return WithInput(source, [&](const Input& input) {
        Require(Identify(input).format == Format::Jpeg, Status::UnknownFormat);
        DecodeJpegReduced(input, divisor, destination);
    });
}

Status ReadMetadata(const Source& source, Metadata& metadata) noexcept
{
    // Cleared before opening, so that fields of an earlier call survive neither a failure nor a
    // format without a reader.
    metadata = {};
    return WithInput(source, [&](const Input& input) {
        if (const auto read = Identify(input).readMetadata)
            metadata = read(input);
    });
}

Status WritePicture(Format format, primitives::ConstPixelView pixels, const WriteOptions& options,
                    std::vector<BYTE>& encoded) noexcept
{
    return StatusOf([&] {
        const Codec* codec = std::ranges::find(kCodecs, format, &Codec::format);
        Require(codec != std::end(kCodecs) && codec->write, Status::UnknownFormat);
        Require(pixels.IsValid(), Status::InvalidArgument);
        WriteOptions checked = options;
        checked.resolution = ToResolution(options.resolution.x, options.resolution.y);
        // Encoding into a vector of its own keeps `encoded` unchanged when the writer throws
        // halfway.
        std::vector<BYTE> bytes;
        codec->write(pixels, checked, bytes);
        encoded = std::move(bytes);
    });
}

} // namespace formats
