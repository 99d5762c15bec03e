// JPEG, over libjpeg-turbo.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

std::unique_ptr<Decoder> OpenJpeg(const Input& input);

/// As ReadJpegReduced, for a valid view and divisor.
void DecodeJpegReduced(const Input& input, int divisor, primitives::PixelView destination);

void WriteJpeg(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded);

} // namespace formats
