// Finding the metadata of a file.
#pragma once

#include "Common/QZImageCodec/MetadataList.h"
#include "platform/formats/Source.h"
#include "sdk/ImageCodec.h"

namespace codec {

/// Fills `list`, and reads only what it wants. Throws a formats::Failure when the picture's header is unusable.
void ReadFileMetadata(const formats::Source& source, CodecFormat format, MetadataList& list);

} // namespace codec
