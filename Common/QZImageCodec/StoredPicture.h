// The server's reading of a picture file: its format, its size and its pixels. It gives up by throwing a
// formats::Failure.
#pragma once

#include "Common/QZImageCodec/CameraRaw.h"
#include "platform/formats/Formats.h"
#include "sdk/ImageCodec.h"

namespace codec {

/// A file's format as the server tells it: by its first bytes, or camera RAW when LibRaw can read its header.
CodecFormat IdentifyFormat(const formats::Input& file);

/// A picture of one of the server's formats, whose header has been read.
class StoredPicture
{
public:
    /// `scale` is that of a camera RAW file.
    StoredPicture(const formats::Source& source, CodecFormat format, RawScale scale);

    primitives::Size GetSize() const { return m_size; }

    /// Decodes into `destination`, which must have the size that the header gave.
    void Decode(primitives::PixelView destination) const;

private:
    const formats::Source& m_source;
    std::unique_ptr<formats::Input> m_file;
    bool m_raw;
    RawScale m_scale;
    primitives::Size m_size;
};

} // namespace codec
