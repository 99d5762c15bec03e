// Finding the thumbnails and previews inside a file.
#pragma once

#include "platform/formats/Source.h"
#include "platform/primitives/Pixels.h"
#include "sdk/ImageCodec.h"

#include <vector>

namespace codec {

struct Thumbnail
{
    formats::Source source; ///< a picture that formats::ReadPixels decodes
    primitives::Size size;
    int orientation = 0; ///< 0 when it states none
};

/// Those whose header is usable, always in the same order. Throws a formats::Failure when the file cannot be opened.
std::vector<Thumbnail> FindThumbnails(const formats::Source& source, CodecFormat format);

} // namespace codec
