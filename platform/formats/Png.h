// PNG, over libpng.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

// The decoder goes on reading from `input`, which must therefore live until the pixels are
// decoded.
std::unique_ptr<Decoder> OpenPng(const Input& input);

void WritePng(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded);

} // namespace formats
