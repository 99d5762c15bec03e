// Turning metadata into the segments of a JPEG file.
#pragma once

#include "platform/formats/Metadata.h"

namespace formats {

struct MetadataSegment
{
    BYTE marker = 0;
    std::vector<BYTE> content; ///< fits a segment
};

/// The EXIF segment and those of the colour profile, for a picture in RGB. Fields that cannot be stored are left
/// out, and so are the largest ones when not all fit. Only allocations throw.
std::vector<MetadataSegment> MakeMetadataSegments(const Metadata& metadata);

} // namespace formats
