// TIFF, over libtiff.
#pragma once

#include "platform/formats/Decoder.h"

namespace formats {

/// Strips of more bytes than this, all planes together, are read row by row, so that a picture stored in a few large
/// strips is not held a second time. Fuzzing sends small pictures down that road too.
#ifdef QZ_FUZZING
inline constexpr UINT64 kLargestWholeStrip = 1 << 10;
#else
inline constexpr UINT64 kLargestWholeStrip = 4 << 20;
#endif

std::unique_ptr<Decoder> OpenTiff(const Input& input);
/// As the other, with another threshold for reading strips row by row.
std::unique_ptr<Decoder> OpenTiff(const Input& input, UINT64 largestWholeStrip);

void WriteTiff(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded);

} // namespace formats
