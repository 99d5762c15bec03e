// Reading a deflate strip whole, as zlib decodes it, at libdeflate's speed where that gives the same.
#pragma once

#include "platform/formats/TiffLibrary.h"

#include <optional>

namespace formats {

/// Decodes deflate strip `index` of `tiff` into `samples`, which holds `size` bytes, and answers what the library's
/// read answers; what the strip's data does not cover reads as zeros. The library inflates a whole strip with
/// libdeflate, which leaves the end of a strip unwritten when its data holds more rows than the strip has (as some
/// writers store the last strip), and refuses data that is damaged beyond what the strip needs, where zlib stops once
/// the strip is full. So libdeflate's answer stands where the data's own checksum, `trailer` (the last 4 bytes of the
/// strip's data, as stored), shows that it decoded all of the data and no more, and zlib's otherwise, unless zlib
/// fails where libdeflate did not. Whichever subcodec `tiff` is set to, it is left so.
tmsize_t ReadDeflateStrip(TIFF* tiff, DWORD index, BYTE* samples, UINT64 size, std::optional<DWORD> trailer);

} // namespace formats
