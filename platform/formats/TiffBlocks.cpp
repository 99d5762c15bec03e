#include "platform/formats/TiffBlocks.h"

#include "platform/formats/JpegSegments.h"
#include "platform/formats/TiffCopy.h"

#include <limits>

namespace formats {
namespace {

bool IsDeflate(WORD scheme)
{
    return scheme == COMPRESSION_DEFLATE || scheme == COMPRESSION_ADOBE_DEFLATE;
}

/// Whether the library's codec for `scheme` decodes a strip row by row as it decodes it whole, damaged or not, and
/// keeps to the data of a row as it goes. PackBits cuts a run that goes on into the next row, and the fax codecs
/// recover from damage in other ways (their samples of one bit cost little held whole).
bool DecodesRowByRow(WORD scheme)
{
    switch (scheme) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
        return true;
    default:
        return false;
    }
}

/// The first row of strip `index`, as `tiff` lays out its strips now.
DWORD FirstRowOfStrip(TIFF* tiff, DWORD index)
{
    DWORD height = 0, rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<DWORD>(rowsPerStrip, 1, std::max<DWORD>(height, 1));
    return index % std::max<DWORD>((height + rowsPerStrip - 1) / rowsPerStrip, 1) * rowsPerStrip;
}

/// The bytes that the library decodes strip `index` of `tiff` into: fewer for a last strip that is cut.
UINT64 StripSize(TIFF* tiff, DWORD index)
{
    DWORD height = 0, rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<DWORD>(rowsPerStrip, 1, std::max<DWORD>(height, 1));
    const DWORD first = FirstRowOfStrip(tiff, index);
    return TIFFVStripSize64(tiff, std::min(rowsPerStrip, height - std::min(first, height)));
}

} // namespace

/// The rows of one plane, read a row at a time through a handle of the plane's own.
struct TiffBlocks::PlaneRows
{
    TIFF* tiff;
    int plane;
    DWORD strip = ~DWORD{0};
    int firstRow = 0;
    int heldRows = 0; ///< of the strip, that its data holds
};

TiffBlocks::TiffBlocks(const Input& input, TIFF* tiff, primitives::Size block, UINT64 rowSize, UINT64 memoryLimit,
                       UINT64 largestStrip)
    : m_input(input),
      m_tiff(tiff),
      m_block(block),
      m_rowSize(rowSize),
      m_memoryLimit(memoryLimit),
      m_largestStrip(largestStrip),
      m_wholeBlockSize(TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff)),
      m_compression(Field<WORD>(TIFFTAG_COMPRESSION))
{
    // The library reads what is left to it as zlib reads it; see TiffInflater.
    if (IsDeflate(m_compression))
        TIFFSetField(m_tiff, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
}

template <class Value>
Value TiffBlocks::Field(DWORD tag) const
{
    Value value{};
    TIFFGetFieldDefaulted(m_tiff, tag, &value);
    return value;
}

bool TiffBlocks::ReadsRowByRow(int planes) const
{
    return m_rowSize * m_block.height * planes > m_largestStrip && !TIFFIsTiled(m_tiff) &&
           DecodesRowByRow(m_compression) && (planes == 1 || !HasHugeJpegTables());
}

/// JPEG tables are the one large field that each plane's handle holds again. Real ones take a few KB; a picture whose
/// tables are far larger is read by strip, which holds them once.
bool TiffBlocks::HasHugeJpegTables() const
{
    constexpr DWORD kLargestTables = 1 << 20;
    DWORD size = 0;
    const void* tables = nullptr;
    return m_compression == COMPRESSION_JPEG && TIFFGetField(m_tiff, TIFFTAG_JPEGTABLES, &size, &tables) &&
           size > kLargestTables;
}

void TiffBlocks::RequireListed(DWORD index) const
{
    Require(TIFFGetStrileOffset(m_tiff, index) != 0 || m_compression != COMPRESSION_NONE);
}

void TiffBlocks::RequireBlocksHeld(int planes) const
{
    if (m_compression == COMPRESSION_OJPEG)
        return; // whose codec finds its data by fields of its own
    const bool tiled = TIFFIsTiled(m_tiff);
    const UINT64 fileSize = m_input.Size();
    const auto requireHeld = [&](DWORD index) {
        const UINT64 count = StoredCount(index, tiled ? TIFFTileSize64(m_tiff) : StripSize(m_tiff, index));
        const UINT64 offset = TIFFGetStrileOffset(m_tiff, index);
        Require(count != 0 && offset <= fileSize && count <= fileSize - offset);
    };
    // The blocks of each plane that the roads read, found as they find them.
    const auto width = Field<DWORD>(TIFFTAG_IMAGEWIDTH);
    const auto height = Field<DWORD>(TIFFTAG_IMAGELENGTH);
    for (int plane = 0; plane < planes; ++plane) {
        const auto sample = static_cast<uint16_t>(plane);
        if (!tiled) {
            const DWORD last = TIFFComputeStrip(m_tiff, height - 1, sample);
            for (DWORD strip = TIFFComputeStrip(m_tiff, 0, sample); strip <= last; ++strip)
                requireHeld(strip);
            continue;
        }
        for (DWORD top = 0; top < height; top += m_block.height) {
            for (DWORD left = 0; left < width; left += m_block.width)
                requireHeld(TIFFComputeTile(m_tiff, left, top, 0, sample));
        }
    }
}

UINT64 TiffBlocks::StoredCount(DWORD index, UINT64 size) const
{
    const UINT64 count = TIFFGetStrileByteCount(m_tiff, index);
    if (m_compression == COMPRESSION_NONE)
        return size;
    const bool capped = count > (1 << 20) && m_wholeBlockSize != 0 && (count - 4096) / 10 > m_wholeBlockSize;
    return capped ? m_wholeBlockSize * 10 + 4096 : count;
}

bool TiffBlocks::KeepBeforeOverrun(DWORD index, UINT64 blockSize, UINT64 from, std::span<BYTE> kept) const
{
    if (!IsDeflate(m_compression))
        return false;
    std::ranges::fill(kept, BYTE{0});
    return WrittenBeforeOverrun(m_input, TIFFGetStrileOffset(m_tiff, index), StoredCount(index, blockSize), blockSize,
                                from, kept) &&
           TiffInflater::Restore(m_tiff, kept.data(), kept.size());
}

void TiffBlocks::ReadBlock(DWORD index, BYTE* samples, UINT64 size, UINT64 blockSize)
{
    RequireListed(index);
    if (IsDeflate(m_compression) && blockSize <= size &&
        m_inflater.Inflate(m_tiff, index, StoredCount(index, blockSize), samples, blockSize)) {
        std::fill(samples + blockSize, samples + size, BYTE{0});
        return;
    }
    std::fill_n(samples, size, BYTE{0});
    const auto capacity = static_cast<tmsize_t>(size);
    if ((TIFFIsTiled(m_tiff) ? TIFFReadEncodedTile(m_tiff, index, samples, capacity)
                             : TIFFReadEncodedStrip(m_tiff, index, samples, capacity)) > 0)
        return;
    Require(blockSize <= size);
    if (m_compression == COMPRESSION_ZSTD && !TIFFIsTiled(m_tiff))
        return ReadStripByRow(index, samples, blockSize);
    Require(KeepBeforeOverrun(index, blockSize, 0, {samples, blockSize}));
}

/// Read a row at a time, zstd goes on into a frame that follows one that ends short of the strip, where a whole read
/// stops at its end; so the strip is read here as the other road reads it, through a handle of its own.
void TiffBlocks::ReadStripByRow(DWORD index, BYTE* samples, UINT64 size)
{
    const TiffCopy copy(m_input, m_tiff, m_memoryLimit);
    DWORD height = 0, rowsPerStrip = 0;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<DWORD>(rowsPerStrip, 1, std::max<DWORD>(height, 1));
    const auto plane = static_cast<uint16_t>(index / std::max<DWORD>((height + rowsPerStrip - 1) / rowsPerStrip, 1));
    const DWORD first = FirstRowOfStrip(m_tiff, index);
    std::fill_n(samples, size, BYTE{0});
    for (UINT64 row = 0; (row + 1) * m_rowSize <= size; ++row)
        Require(TIFFReadScanline(copy.get(), samples + row * m_rowSize, static_cast<uint32_t>(first + row), plane) > 0);
}

/// The rows that the JPEG picture in strip `index` has: beyond them, a whole read of the strip leaves its rows as they
/// were. All of them where its data does not say.
int TiffBlocks::JpegRows(DWORD strip) const
{
    const InputSlice data(m_input, TIFFGetStrileOffset(m_tiff, strip), TIFFGetStrileByteCount(m_tiff, strip));
    JpegSegments segments(data);
    while (const auto segment = segments.Next()) {
        const BYTE marker = segment->marker;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame)
            continue;
        ByteReader& reader = segments.Open(*segment);
        reader.Skip(1); // the precision
        const WORD height = reader.U16();
        return reader.Good() && height != 0 ? height : std::numeric_limits<int>::max();
    }
    return std::numeric_limits<int>::max();
}

/// Row `rowInStrip` of uncompressed strip `strip`, as the library reads the strip whole: from where the strip
/// starts, however much data it states.
void TiffBlocks::ReadStoredRow(DWORD strip, int rowInStrip, BYTE* row) const
{
    const UINT64 offset = TIFFGetStrileOffset(m_tiff, strip);
    const UINT64 distance = UINT64{1} * rowInStrip * m_rowSize;
    Require(offset <= UINT64{0} - 1 - distance);
    Require(m_input.ReadAt(offset + distance, {row, m_rowSize}) == m_rowSize);
    if (Field<WORD>(TIFFTAG_FILLORDER) == FILLORDER_LSB2MSB)
        TIFFReverseBits(row, static_cast<tmsize_t>(m_rowSize));
    if (TIFFIsByteSwapped(m_tiff)) {
        const auto bits = Field<WORD>(TIFFTAG_BITSPERSAMPLE);
        if (bits == 16)
            TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(row), static_cast<tmsize_t>(m_rowSize / 2));
        else if (bits == 32)
            TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(row), static_cast<tmsize_t>(m_rowSize / 4));
    }
}

void TiffBlocks::ReadRow(PlaneRows& rows, int y, BYTE* row) const
{
    const DWORD strip = TIFFComputeStrip(rows.tiff, y, rows.plane);
    if (strip != rows.strip) {
        RequireListed(strip);
        rows.strip = strip;
        rows.firstRow = static_cast<int>(FirstRowOfStrip(rows.tiff, strip));
        rows.heldRows = m_compression == COMPRESSION_JPEG ? JpegRows(strip) : std::numeric_limits<int>::max();
    }
    std::fill_n(row, m_rowSize, BYTE{0}); // a row decoded short reads as zeros, as in a whole strip
    if (y - rows.firstRow >= rows.heldRows)
        return;
    if (m_compression == COMPRESSION_NONE)
        return ReadStoredRow(strip, y - rows.firstRow, row);
    if (TIFFReadScanline(rows.tiff, row, y, rows.plane) > 0)
        return;
    // As a whole read of the strip has it, or fails.
    const UINT64 first = UINT64{1} * (y - rows.firstRow) * m_rowSize;
    Require(KeepBeforeOverrun(strip, StripSize(rows.tiff, strip), first, {row, m_rowSize}));
    rows.heldRows = y - rows.firstRow + 1;
}

void TiffBlocks::ReadRows(int planes, int group, int height, bool rowByRow, const VisitRows& visit)
{
    RequireBlocksHeld(planes);
    ReadGroups(planes, group, height, rowByRow, visit);
}

void TiffBlocks::ReadGroups(int planes, int group, int height, bool rowByRow, const VisitRows& visit)
{
    std::vector<std::unique_ptr<TiffCopy>> copies;
    std::vector<PlaneRows> planeRows;
    // The library decodes a strip again from its start whenever the strip that it reads changes, so read by row, each
    // plane of a planar picture is read through a handle of its own.
    for (int plane = 0; rowByRow && plane < planes; ++plane) {
        if (plane > 0)
            copies.push_back(std::make_unique<TiffCopy>(m_input, m_tiff, m_memoryLimit));
        planeRows.push_back({plane > 0 ? copies.back()->get() : m_tiff, plane});
        if (IsDeflate(m_compression))
            TIFFSetField(planeRows.back().tiff, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    }
    const UINT64 planeSize =
        rowByRow ? m_rowSize * group : std::max<UINT64>(TIFFStripSize64(m_tiff), m_rowSize * group);
    const auto rows = platform::PixelBlock::Allocate(planeSize * planes);
    Require(static_cast<bool>(rows), Status::OutOfMemory);

    for (int top = 0; top < height; top += group) {
        const int count = std::min(group, height - top);
        for (int plane = 0; plane < planes; ++plane) {
            BYTE* stored = rows.data() + plane * planeSize;
            if (!rowByRow) {
                const DWORD strip = TIFFComputeStrip(m_tiff, top, plane);
                ReadBlock(strip, stored, planeSize, StripSize(m_tiff, strip));
                continue;
            }
            for (int y = top; y < top + count; ++y)
                ReadRow(planeRows[plane], y, stored + (y - top) * m_rowSize);
        }
        visit(top, count, rows.data(), planeSize);
    }
}

void TiffBlocks::ReadTiles(int planes, primitives::Size size, const VisitTile& visit)
{
    RequireBlocksHeld(planes);
    const UINT64 planeSize = m_rowSize * m_block.height;
    const auto block = platform::PixelBlock::Allocate(planeSize * planes);
    Require(static_cast<bool>(block), Status::OutOfMemory);
    for (int top = 0; top < size.height; top += m_block.height) {
        for (int left = 0; left < size.width; left += m_block.width) {
            for (int plane = 0; plane < planes; ++plane) {
                const DWORD index = TIFFComputeTile(m_tiff, left, top, 0, plane);
                ReadBlock(index, block.data() + plane * planeSize, planeSize, TIFFTileSize64(m_tiff));
            }
            visit(left, top, block.data(), planeSize);
        }
    }
}

int TiffBlocks::RowsForLibrary(const TIFFRGBAImage& image, int planes, primitives::Size size) const
{
    if (!ReadsRowByRow(planes) || (!image.isContig && planes < 3))
        return 0;
    if (image.photometric != PHOTOMETRIC_YCBCR || !image.isContig)
        return 1;
    WORD across = 0, down = 0;
    TIFFGetFieldDefaulted(m_tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    // Blocks of `down` rows are stored whole, and strips before the last hold whole ones; their bytes must divide into
    // rows, since the library measures a row as that share of a row of blocks.
    const UINT64 blockRow = (UINT64{1} * size.width + across - 1) / std::max<WORD>(across, 1) *
                            (UINT64{across} * down + 2) * Field<WORD>(TIFFTAG_BITSPERSAMPLE) / 8;
    const bool oneStrip = m_block.height == size.height;
    if (down == 0 || (!oneStrip && m_block.height % down != 0) || blockRow != m_rowSize * down)
        return 0;
    return down;
}

void TiffBlocks::FeedLibrary(int planes, int group, int height, const VisitRows& visit)
{
    if (group == 0)
        return ReadRows(planes, m_block.height, height, false, visit);

    // A picture that ends inside a row of YCbCr blocks still has that row whole, which the library reads only for a
    // picture that seems to take it all.
    const int rounded = (height + group - 1) / group * group;
    struct Length // put back however the reading ends
    {
        void Set(uint32_t length, uint32_t strip) const
        {
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, length);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, strip);
        }
        ~Length() { Set(rows, stripRows); }
        TIFF* tiff;
        uint32_t rows, stripRows;
    };
    const Length stored{m_tiff, static_cast<uint32_t>(height), Field<DWORD>(TIFFTAG_ROWSPERSTRIP)};
    const bool oneStrip = stored.stripRows >= stored.rows;
    RequireBlocksHeld(planes); // as the picture stores them
    stored.Set(rounded, oneStrip ? std::max<DWORD>(stored.stripRows, rounded) : stored.stripRows);
    ReadGroups(planes, group, rounded, true, visit);
}

} // namespace formats
