// Small steps that the server's operations share. Like the operations, they give up by throwing a formats::Failure.
#pragma once

#include "platform/formats/Failure.h"
#include "platform/formats/Formats.h"
#include "platform/formats/TiffDirectory.h"
#include "sdk/ImageCodec.h"

namespace codec {

inline void RequireOk(formats::Status status)
{
    formats::Require(status == formats::Status::Ok, status);
}

inline std::unique_ptr<formats::Input> Open(const formats::Source& source)
{
    std::unique_ptr<formats::Input> input;
    RequireOk(source.Open(input));
    return input;
}

/// The formats that are read and written by the platform, which is all but camera RAW.
struct PlainFormat
{
    CodecFormat code;
    formats::Format format;
    std::string_view signature;
};

inline constexpr PlainFormat kPlainFormats[] = {
    {CODEC_FORMAT_JPEG, formats::Format::Jpeg, "\xFF\xD8\xFF"},
    {CODEC_FORMAT_BMP, formats::Format::Bmp, "BM"},
    {CODEC_FORMAT_PNG, formats::Format::Png, "\x89PNG"},
};

inline formats::Format ToPlainFormat(CodecFormat code)
{
    const PlainFormat* plain = std::ranges::find(kPlainFormats, code, &PlainFormat::code);
    formats::Require(plain != std::end(kPlainFormats), formats::Status::UnknownFormat);
    return plain->format;
}

/// The header of a picture that must have the format.
inline formats::Header ReadHeaderAs(const formats::Source& source, CodecFormat code)
{
    const formats::Format format = ToPlainFormat(code);
    formats::Header header;
    RequireOk(formats::ReadHeader(source, header));
    formats::Require(header.format == format);
    return header;
}

/// 0 when the directory states no valid one.
inline int ReadOrientation(formats::TiffReader& reader, const formats::TiffDirectory& directory)
{
    const DWORD orientation = reader.Number(directory, TAGID_Orientation).value_or(0);
    return orientation <= 8 ? static_cast<int>(orientation) : 0;
}

} // namespace codec
