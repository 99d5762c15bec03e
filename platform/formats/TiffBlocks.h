// Reading the blocks of a TIFF picture (strips whole or row by row, and tiles) into the samples that the library
// decodes from them, for our colour conversion and for the library's.
#pragma once

#include "platform/formats/Decoder.h"
#include "platform/formats/TiffInflate.h"

#include <functional>

namespace formats {

/// Strips are read whole, or a row at a time when they are larger than `largestStrip` (all planes together), so
/// that a picture stored in a few large strips is not held a second time. Both roads give the same samples for any
/// file, damaged or not:
/// - a block whose data is missing or lies past the end of the file fails the reading before anything is sized for
///   it, as the library would fail once it came to it; a block that the reading does not come to (of a plane of
///   samples that the picture does not use) is not looked at;
/// - a block that its codec cannot decode in full fails the reading, on either road (zlib's reading of a deflate
///   strip does not depend on how its output is split into rows), but for a deflate block whose data zlib stops at
///   in a match that runs past the block's end: that keeps what zlib wrote before, as the library always read it;
///   and for a zstd strip, which is read as its rows are, frame after frame;
/// - the rows of a JPEG strip beyond the height of the picture that its data holds read as zeros, as the library
///   leaves them when it reads the strip whole.
/// A damaged block therefore costs no more than a sound one, and its time follows the bytes that the file holds.
class TiffBlocks
{
public:
    /// `planes` planes of rows, `planeSize` bytes apart, the first of them row `top` of the picture (or of the tile
    /// at `left`). What a block's data does not cover reads as zeros.
    using VisitRows = std::function<void(int top, int count, const BYTE* rows, UINT64 planeSize)>;
    using VisitTile = std::function<void(int left, int top, const BYTE* block, UINT64 planeSize)>;

    /// Blocks of `block` pixels of `rowSize` bytes a row in each plane, as the header measured them.
    TiffBlocks(const Input& input, TIFF* tiff, primitives::Size block, UINT64 rowSize, UINT64 memoryLimit,
               UINT64 largestStrip);

    bool ReadsRowByRow(int planes) const;

    /// Fails where the file does not hold the data of a block of the picture's first `planes` planes, as the library
    /// fails once it comes to that block. Each road checks the blocks that it reads, and only those, before it sizes
    /// anything.
    void RequireBlocksHeld(int planes) const;

    /// Hands `visit` the picture's first `height` rows, `group` rows of each plane at a time (fewer at the end), as
    /// the rows of a strip are laid out; it holds no more than that. Read whole, a group is a strip.
    void ReadRows(int planes, int group, int height, bool rowByRow, const VisitRows& visit);

    /// Hands `visit` each tile of a picture of `size`, all planes of it.
    void ReadTiles(int planes, primitives::Size size, const VisitTile& visit);

    /// How many rows at a time the library's conversion of `image` can be handed, from strips too large to be read
    /// whole: a row, or a row of YCbCr blocks; 0 where whole strips are read.
    int RowsForLibrary(const TIFFRGBAImage& image, int planes, primitives::Size size) const;

    /// Hands `visit` the rows of a picture of `height` rows for the library's conversion, `group` (as RowsForLibrary
    /// answers) at a time, or a strip at a time.
    void FeedLibrary(int planes, int group, int height, const VisitRows& visit);

private:
    struct PlaneRows;

    template <class Value>
    Value Field(DWORD tag) const;

    /// For a block that is not listed, the library would hand out the start of the file.
    void RequireListed(DWORD index) const;
    /// The bytes of block `index`, of `size` bytes decoded, that the library reads: as many as the block states, but
    /// of a compressed block that states more than 1 MB, no more than ten times a whole block's samples and 4 KB,
    /// whichever block it is.
    UINT64 StoredCount(DWORD index, UINT64 size) const;
    /// Where zlib stops in deflate block `index` of `blockSize` bytes at a match that runs past the block's end, the
    /// block reads as the library read it whole with libdeflate: what zlib wrote before the match, and zeros. Hands
    /// `kept` the block's bytes from `from` on, and answers whether it did.
    bool KeepBeforeOverrun(DWORD index, UINT64 blockSize, UINT64 from, std::span<BYTE> kept) const;
    bool HasHugeJpegTables() const;

    /// Decodes block `index` whole into `samples`, which holds `size` bytes, of which the block fills `blockSize`.
    void ReadGroups(int planes, int group, int height, bool rowByRow, const VisitRows& visit);
    void ReadBlock(DWORD index, BYTE* samples, UINT64 size, UINT64 blockSize);
    void ReadStripByRow(DWORD index, BYTE* samples, UINT64 size);
    void ReadRow(PlaneRows& rows, int y, BYTE* row) const;
    void ReadStoredRow(DWORD strip, int rowInStrip, BYTE* row) const;
    int JpegRows(DWORD strip) const;

    const Input& m_input;
    TIFF* m_tiff;
    primitives::Size m_block;
    UINT64 m_rowSize;
    UINT64 m_memoryLimit;
    UINT64 m_largestStrip;
    UINT64 m_wholeBlockSize; ///< the samples of a strip or tile that the picture's edge does not cut, as stored
    WORD m_compression;
    TiffInflater m_inflater;
};

} // namespace formats
