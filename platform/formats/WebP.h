// WebP, over libwebp.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

std::unique_ptr<Decoder> OpenWebP(const Input& input);

} // namespace formats
