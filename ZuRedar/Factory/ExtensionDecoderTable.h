// Which decoders are tried for which picture, and in which order.
#pragma once

#include "Utility/ImageCodecs/ImageTypes.h"

#include <span>

namespace ExtensionDecoderTable {

using Kinds = std::span<const QZIMG_DECODER>;

/// By the file's extension, in any case. With `b2DImage` a stereo file is read as a plain JPEG.
Kinds ForFile(const wchar_t* wszPath, bool bParseExif, bool b2DImage);

Kinds ForBytes(bool bParseExif);

} // namespace ExtensionDecoderTable
