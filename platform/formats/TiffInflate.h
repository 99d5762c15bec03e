// Inflating a deflate block of a TIFF picture at libdeflate's speed, where that gives what zlib gives.
#pragma once

#include "platform/formats/TiffLibrary.h"

#include <optional>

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

    /// Inflates the first `count` bytes of the data of block `index` of `tiff` (a strip, or a tile of a tiled picture)
    /// into `samples`, which they must fill exactly with its `size` bytes, and undoes a horizontal predictor and the
    /// other byte order as the library would. `count` is what the file holds of the block's data, as the library reads
    /// it, never more than the file: a block may state far more. False, with `samples` in any state, where the data
    /// does not do that, or its samples are stored in another way: the library must read that block.
    bool Inflate(TIFF* tiff, DWORD index, UINT64 count, BYTE* samples, UINT64 size);

    /// Undoes a horizontal predictor and the other byte order in the `size` bytes of `samples`, whole rows of a block
    /// of `tiff`, as the library would; false where they are stored in another way.
    static bool Restore(TIFF* tiff, BYTE* samples, UINT64 size);

private:
    libdeflate_decompressor* m_decompressor = nullptr;
    std::vector<BYTE> m_stored;
};

/// zlib stops at a match that reaches back before the start of the data. libdeflate measures a match against the room
/// left before it looks at its distance, so it passes over such a match when it runs past the end of the block, and
/// leaves it and all that follows unwritten; the library took that answer for a block read whole. Where zlib stops at
/// such a match in the zlib stream of a block of `size` bytes (the `count` bytes at `offset` of `input`), this answers
/// how many bytes zlib wrote before it, and copies those from `from` on into `kept`, as far as it goes. Nothing where
/// zlib stops elsewhere, or not at all. It holds no more than zlib's window, whatever the block's size.
std::optional<UINT64> WrittenBeforeOverrun(const Input& input, UINT64 offset, UINT64 count, UINT64 size, UINT64 from,
                                           std::span<BYTE> kept);

} // namespace formats
