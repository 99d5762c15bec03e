/*
 * Tells a file's format, and reads a picture's size on construction so that its pixels can be
 * decoded later. Camera RAW is read from the opened file, the other formats from the source.
 */
#include "Common/QZImageCodec/StoredPicture.h"

#include "Common/QZImageCodec/Steps.h"

namespace codec {

using namespace formats;

CodecFormat IdentifyFormat(const Input& file)
{
    std::array<BYTE, 4> start{};
    file.ReadAt(0, start);
    for (const PlainFormat& plain : kPlainFormats) {
        if (HasSignature(start, plain.signature))
            return plain.code;
    }
    // Called only for its failure: a file with none of the signatures is camera RAW or is refused
    // by a throw here.
    ReadRawHeader(file, RawScale::Whole);
    return CODEC_FORMAT_RAW;
}

// `source` is kept by reference, so it must outlive the picture.
StoredPicture::StoredPicture(const Source& source, CodecFormat format, RawScale scale)
    : m_source(source),
      m_file(Open(source)),
      m_raw(format == CODEC_FORMAT_RAW),
      m_scale(scale),
      m_size(m_raw ? ReadRawHeader(*m_file, scale).size : ReadHeaderAs(source, format).size)
{}

void StoredPicture::Decode(primitives::PixelView destination) const
{
    Require(destination.GetSize() == m_size, Status::SizeMismatch);
    if (m_raw)
        DevelopRaw(*m_file, m_scale, destination);
    else
        RequireOk(ReadPixels(m_source, destination));
}

} // namespace codec
