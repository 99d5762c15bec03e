// TIFF, over libtiff.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

std::unique_ptr<Decoder> OpenTiff(const Input& input);

void WriteTiff(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded);

} // namespace formats
