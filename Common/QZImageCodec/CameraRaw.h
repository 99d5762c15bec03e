// Camera RAW files, developed by LibRaw. Both functions give up by throwing a formats::Failure.
#pragma once

#include "platform/formats/TiffDirectory.h"
#include "platform/primitives/Pixels.h"

namespace codec {

enum class RawScale
{
    Whole,
    Half, ///< one pixel for each cell of the colour filter; a sensor without one keeps its size
};

struct RawHeader
{
    primitives::Size size; ///< of the developed picture, as stored
    int channels = 0;
    int orientation = 1;
    // Where the largest preview lies; it need not be a JPEG.
    UINT64 previewOffset = 0;
    UINT64 previewSize = 0;
    std::vector<formats::TiffEntry> fields; ///< those of the standard directories whose values lie apart
};

RawHeader ReadRawHeader(const formats::Input& file, RawScale scale);

/// Develops with the camera's white balance into sRGB. The destination has the header's size.
void DevelopRaw(const formats::Input& file, RawScale scale, primitives::PixelView destination);

} // namespace codec
