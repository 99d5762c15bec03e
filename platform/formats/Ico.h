// ICO: a directory of PNG files and masked device-independent bitmaps, of which the largest is read.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

std::unique_ptr<Decoder> OpenIco(const Input& input);

} // namespace formats
