// Inflating a deflate block of a TIFF picture at libdeflate's speed, where that gives what zlib gives.
#pragma once

#include "platform/formats/TiffLibrary.h"

struct libdeflate_decompressor;

namespace formats {

/// The library inflates a whole block with libdeflate, which leaves the end of a block unwritten when its data holds
/// more rows than the block has (as some writers store the last strip), and refuses data that is damaged beyond what
/// the block needs, where zlib stops once the block is full. So the library is left to zlib, and libdeflate is used
/// here only where its answer is zlib's: on a stored block whose data is a sound zlib stream of just the block's size.
class TiffInflater
{
public:
    TiffInflater() = default;
    TiffInflater(const TiffInflater&) = delete;
    ~TiffInflater();

    /// Inflates block `index` of `tiff` (a strip, or a tile of a tiled picture) into `samples`, which it must fill
    /// exactly with its `size` bytes, and undoes a horizontal predictor and the other byte order as the library
    /// would. False, with `samples` in any state, where the data does not do that, or its samples are stored in
    /// another way: the library must read that block.
    bool Inflate(TIFF* tiff, DWORD index, BYTE* samples, UINT64 size);

private:
    libdeflate_decompressor* m_decompressor = nullptr;
    std::vector<BYTE> m_stored;
};

} // namespace formats
