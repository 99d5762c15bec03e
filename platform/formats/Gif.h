// GIF, over giflib.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

std::unique_ptr<Decoder> OpenGif(const Input& input);

} // namespace formats
