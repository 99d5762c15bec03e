// Reading the metadata of JPEG and TIFF files. Damage costs fields; only allocations throw.
#pragma once

#include "platform/formats/Formats.h"

namespace formats {

Metadata ReadJpegMetadata(const Input& file);
Metadata ReadTiffMetadata(const Input& file);

/// The resolution that the main directory of an EXIF block states, or the default.
Resolution ReadExifResolution(const Input& block);

} // namespace formats
