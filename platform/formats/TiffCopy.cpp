#include "platform/formats/TiffCopy.h"

#include "platform/formats/Bytes.h"
#include "platform/formats/TiffDirectory.h"

#include <map>

namespace formats {
namespace {

constexpr WORD kUndefined = 7;
constexpr WORD kLong8 = 16; ///< of BigTIFF

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 20;
constexpr std::size_t kInlineSize = 8;

std::size_t ElementSize(WORD type)
{
    return type == kTiffShort ? 2 : type == kTiffLong ? 4 : type == kLong8 ? 8 : 1;
}

/// A BigTIFF file of one directory, in the byte order of the picture it copies: the library swaps the samples of
/// a file whose order is not the machine's, so the copy must say the same.
class DirectoryWriter
{
public:
    explicit DirectoryWriter(ByteOrder order) : m_order(order) {}

    void Add(WORD tag, WORD type, std::vector<UINT64> values) { m_fields[tag] = {type, std::move(values)}; }

    std::vector<BYTE> Finish() const
    {
        std::vector<BYTE> file;
        file.push_back(m_order == ByteOrder::Little ? 'I' : 'M');
        file.push_back(file.back());
        Put(file, 43, 2);
        Put(file, 8, 2);
        Put(file, 0, 2);
        Put(file, kHeaderSize, 8);

        UINT64 values = kHeaderSize + 8 + m_fields.size() * kEntrySize + 8;
        std::vector<BYTE> outside;
        Put(file, m_fields.size(), 8);
        for (const auto& [tag, field] : m_fields) {
            const auto& [type, numbers] = field;
            std::vector<BYTE> value;
            for (const UINT64 number : numbers)
                Put(value, number, ElementSize(type));
            Put(file, tag, 2);
            Put(file, type, 2);
            Put(file, numbers.size(), 8);
            if (value.size() <= kInlineSize) {
                value.resize(kInlineSize);
                file.insert(file.end(), value.begin(), value.end());
            } else {
                Put(file, values + outside.size(), 8);
                outside.insert(outside.end(), value.begin(), value.end());
                outside.resize((outside.size() + 1) / 2 * 2); // values begin on a word boundary
            }
        }
        Put(file, 0, 8); // no further directory
        file.insert(file.end(), outside.begin(), outside.end());
        return file;
    }

private:
    void Put(std::vector<BYTE>& bytes, UINT64 number, std::size_t size) const
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<BYTE>(number >> 8 * (m_order == ByteOrder::Big ? size - 1 - i : i)));
    }

    ByteOrder m_order;
    std::map<WORD, std::pair<WORD, std::vector<UINT64>>> m_fields;
};

template <class Value>
Value Defaulted(TIFF* tiff, DWORD tag)
{
    Value value{};
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

/// The fields that the library needs to decode the strips of `tiff`, with the strips `base` bytes further on.
std::vector<BYTE> CopyDirectory(TIFF* tiff, UINT64 base)
{
    DirectoryWriter writer(TIFFIsBigEndian(tiff) ? ByteOrder::Big : ByteOrder::Little);
    const auto samples = Defaulted<WORD>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    const auto compression = Defaulted<WORD>(tiff, TIFFTAG_COMPRESSION);
    const auto photometric = Defaulted<WORD>(tiff, TIFFTAG_PHOTOMETRIC);
    writer.Add(TIFFTAG_IMAGEWIDTH, kTiffLong, {Defaulted<DWORD>(tiff, TIFFTAG_IMAGEWIDTH)});
    writer.Add(TIFFTAG_IMAGELENGTH, kTiffLong, {Defaulted<DWORD>(tiff, TIFFTAG_IMAGELENGTH)});
    writer.Add(TIFFTAG_BITSPERSAMPLE, kTiffShort,
               std::vector<UINT64>(samples, Defaulted<WORD>(tiff, TIFFTAG_BITSPERSAMPLE)));
    writer.Add(TIFFTAG_COMPRESSION, kTiffShort, {compression});
    writer.Add(TIFFTAG_PHOTOMETRIC, kTiffShort, {photometric});
    writer.Add(TIFFTAG_FILLORDER, kTiffShort, {Defaulted<WORD>(tiff, TIFFTAG_FILLORDER)});
    writer.Add(TIFFTAG_SAMPLESPERPIXEL, kTiffShort, {samples});
    writer.Add(TIFFTAG_ROWSPERSTRIP, kTiffLong, {Defaulted<DWORD>(tiff, TIFFTAG_ROWSPERSTRIP)});
    writer.Add(TIFFTAG_PLANARCONFIG, kTiffShort, {Defaulted<WORD>(tiff, TIFFTAG_PLANARCONFIG)});
    writer.Add(TIFFTAG_SAMPLEFORMAT, kTiffShort,
               std::vector<UINT64>(samples, Defaulted<WORD>(tiff, TIFFTAG_SAMPLEFORMAT)));

    WORD extraCount = 0;
    const WORD* extras = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extraCount != 0)
        writer.Add(TIFFTAG_EXTRASAMPLES, kTiffShort, {extras, extras + extraCount});
    if (WORD predictor = 0; TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor)) // only its codecs know the field
        writer.Add(TIFFTAG_PREDICTOR, kTiffShort, {predictor});
    if (photometric == PHOTOMETRIC_YCBCR) {
        WORD across = 0, down = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
        writer.Add(TIFFTAG_YCBCRSUBSAMPLING, kTiffShort, {across, down});
    }
    DWORD tableSize = 0;
    const BYTE* tables = nullptr;
    if (compression == COMPRESSION_JPEG && TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tableSize, &tables) &&
        tableSize != 0)
        writer.Add(TIFFTAG_JPEGTABLES, kUndefined, {tables, tables + tableSize});

    const DWORD strips = TIFFNumberOfStrips(tiff);
    std::vector<UINT64> offsets(strips), sizes(strips);
    for (DWORD strip = 0; strip < strips; ++strip) {
        // Each strip lies where it lay in the file, as far from its start as the first handle reads it.
        const UINT64 offset = TIFFGetStrileOffset(tiff, strip);
        Require(offset <= UINT64{0} - 1 - base);
        offsets[strip] = base + offset;
        sizes[strip] = TIFFGetStrileByteCount(tiff, strip);
    }
    writer.Add(TIFFTAG_STRIPOFFSETS, kLong8, std::move(offsets));
    writer.Add(TIFFTAG_STRIPBYTECOUNTS, kLong8, std::move(sizes));
    return writer.Finish();
}

} // namespace

/// The copied directory, and after it the file's bytes, `base` bytes further on than in the file.
class TiffCopy::Stream final : public TiffStream
{
public:
    Stream(const Input& input, TIFF* first) : m_input(input), m_directory(CopyDirectory(first, kBase))
    {
        Require(m_directory.size() <= kBase);
    }

private:
    /// Where the file's bytes begin: far beyond the directory, whose offsets depend on it.
    static constexpr UINT64 kBase = UINT64{1} << 40;

    UINT64 Size() const override { return kBase + m_input.Size(); }

    std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) noexcept override
    {
        if (offset >= kBase)
            return m_input.ReadAt(offset - kBase, bytes);
        if (offset >= m_directory.size())
            return 0;
        const std::size_t count = std::min<UINT64>(bytes.size(), m_directory.size() - offset);
        std::copy_n(m_directory.data() + offset, count, bytes.data());
        return count;
    }

    const Input& m_input;
    std::vector<BYTE> m_directory;
};

TiffCopy::TiffCopy(const Input& input, TIFF* first, UINT64 memoryLimit)
    : m_stream(std::make_unique<Stream>(input, first))
{
    m_tiff = m_stream->Open("rm", memoryLimit);
    Require(m_tiff != nullptr);
    // Made from the first, it must measure as the first does; anything else would be a fault of the copy's.
    TIFF* copy = m_tiff.get();
    Require(!TIFFIsTiled(copy) && TIFFScanlineSize64(copy) == TIFFScanlineSize64(first) &&
            TIFFStripSize64(copy) == TIFFStripSize64(first) && TIFFNumberOfStrips(copy) == TIFFNumberOfStrips(first));
}

TiffCopy::~TiffCopy() = default;

} // namespace formats
