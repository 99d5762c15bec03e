// BMP: a file header before a device-independent bitmap.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

std::unique_ptr<Decoder> OpenBmp(const Input& input);

void WriteBmp(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded);

} // namespace formats
