#include "platform/formats/TiffInflate.h"

#include <algorithm>
#include <array>
#include <libdeflate.h>
#include <limits>
#include <optional>
#include <zlib.h>

namespace formats {
namespace {

template <class Sample>
Sample Swapped(Sample sample)
{
    if constexpr (sizeof(Sample) == 2)
        return __builtin_bswap16(sample);
    else
        return __builtin_bswap32(sample);
}

/// How the samples that zlib inflates from a block of `tiff` are stored, where that takes no more than undoing a
/// horizontal predictor or a swap of byte order: each row of `rowSize` bytes holds samples of `bits`, differenced
/// with a step of `step` samples when `differenced`, in the other byte order when `swapped`.
struct StoredSamples
{
    int bits; ///< 8 where neither is undone
    bool differenced;
    bool swapped;
    UINT64 rowSize;
    std::size_t step;

    static std::optional<StoredSamples> Of(TIFF* tiff)
    {
        WORD bits = 0, predictor = PREDICTOR_NONE, fillOrder = 0, samples = 0, planar = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor);
        const bool differenced = predictor == PREDICTOR_HORIZONTAL;
        const bool swapped = TIFFIsByteSwapped(tiff) && bits > 8;
        const int unit = differenced || swapped ? bits : 8;
        const UINT64 rowSize = TIFFIsTiled(tiff) ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
        const std::size_t step = planar == PLANARCONFIG_SEPARATE ? 1U : samples;
        if (fillOrder != FILLORDER_MSB2LSB || (predictor != PREDICTOR_NONE && !differenced) || rowSize == 0 ||
            step == 0 || (unit != 8 && unit != 16 && unit != 32) || rowSize % (unit / 8) != 0 ||
            (differenced && rowSize % (unit / 8 * step) != 0))
            return std::nullopt;
        return StoredSamples{unit, differenced, swapped, rowSize, step};
    }

    /// Turns the `size` bytes of `samples` into what the library makes of them; false where it would refuse them.
    bool Restore(BYTE* samples, UINT64 size) const
    {
        if (!differenced && !swapped)
            return true;
        if (size % rowSize != 0)
            return false;
        switch (bits) {
        case 8:
            RestoreRows<BYTE>(samples, size);
            break;
        case 16:
            RestoreRows<WORD>(samples, size);
            break;
        default:
            RestoreRows<DWORD>(samples, size);
            break;
        }
        return true;
    }

    template <class Sample>
    void RestoreRows(BYTE* bytes, UINT64 size) const
    {
        const std::size_t count = rowSize / sizeof(Sample);
        for (UINT64 start = 0; start < size; start += rowSize) {
            auto* row = reinterpret_cast<Sample*>(bytes + start);
            if (swapped)
                std::transform(row, row + count, row, Swapped<Sample>);
            if (!differenced)
                continue;
            switch (step) {
            case 1:
                Accumulate<Sample, 1>(row, count);
                break;
            case 3:
                Accumulate<Sample, 3>(row, count);
                break;
            case 4:
                Accumulate<Sample, 4>(row, count);
                break;
            default:
                for (std::size_t i = step; i < count; ++i)
                    row[i] = static_cast<Sample>(row[i] + row[i - step]);
            }
        }
    }

    /// Sums each sample of a row of `count` (a multiple of `Step`) with the same sample of the pixel before.
    template <class Sample, std::size_t Step>
    static void Accumulate(Sample* row, std::size_t count)
    {
        std::array<Sample, Step> last{};
        std::copy_n(row, Step, last.begin());
        for (std::size_t i = Step; i < count; i += Step) {
            for (std::size_t k = 0; k < Step; ++k)
                row[i + k] = last[k] = static_cast<Sample>(row[i + k] + last[k]);
        }
    }
};

/// A raw inflation of the zlib stream in `count` bytes at `offset` of `input`, read a piece at a time.
class Inflation
{
public:
    Inflation(const Input& input, UINT64 offset, UINT64 count) : m_input(input), m_offset(offset), m_count(count)
    {
        m_good = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    }
    Inflation(const Inflation&) = delete;
    ~Inflation() { inflateEnd(&m_stream); }

    /// Whether the stream has a header that zlib takes, which leaves the rest to a raw inflation.
    bool Start()
    {
        std::array<BYTE, 2> header{};
        if (!m_good || m_count < header.size() || m_input.ReadAt(m_offset, header) != header.size())
            return false;
        m_read = header.size();
        return (header[0] & 0x0F) == Z_DEFLATED && (header[0] >> 4) <= 7 && (header[1] & 0x20) == 0 &&
               (header[0] << 8 | header[1]) % 31 == 0;
    }

    /// Inflates into `output`, and answers zlib's answer; Z_BUF_ERROR where neither input nor output moved.
    int Step(std::span<BYTE> output)
    {
        if (m_stream.avail_in == 0 && m_read < m_count) {
            const std::size_t size = std::min<UINT64>(m_buffer.size(), m_count - m_read);
            const std::size_t got = m_input.ReadAt(m_offset + m_read, std::span(m_buffer).first(size));
            m_read = got == size ? m_read + size : m_count;
            m_stream.next_in = m_buffer.data();
            m_stream.avail_in = static_cast<uInt>(got);
        }
        m_stream.next_out = output.data();
        m_stream.avail_out = static_cast<uInt>(output.size());
        return inflate(&m_stream, Z_NO_FLUSH);
    }

    UINT64 Written() const { return m_stream.total_out; }
    z_stream& Stream() { return m_stream; }

private:
    const Input& m_input;
    UINT64 m_offset, m_count, m_read = 0;
    z_stream m_stream{};
    bool m_good = false;
    std::vector<BYTE> m_buffer = std::vector<BYTE>(1 << 15);
};

/// Inflates the stream up to `limit` bytes written, or until zlib stops; hands what it writes from `from` on to
/// `kept`, as far as it goes. Answers zlib's last answer.
int InflateUpTo(Inflation& inflation, UINT64 limit, UINT64 from, std::span<BYTE> kept)
{
    std::vector<BYTE> scratch(1 << 14);
    for (;;) {
        const UINT64 written = inflation.Written();
        if (written >= limit)
            return Z_OK;
        // Bytes to be kept are written in place; the others to the scratch buffer.
        std::span<BYTE> output = std::span(scratch).first(std::min<UINT64>(scratch.size(), limit - written));
        if (written < from)
            output = output.first(std::min<UINT64>(output.size(), from - written));
        else if (written - from < kept.size())
            output =
                kept.subspan(written - from).first(std::min<UINT64>(kept.size() - (written - from), limit - written));
        const int answer = inflation.Step(output);
        if (answer != Z_OK)
            return answer;
    }
}

} // namespace

std::optional<UINT64> WrittenBeforeOverrun(const Input& input, UINT64 offset, UINT64 count, UINT64 size, UINT64 from,
                                           std::span<BYTE> kept)
{
    // Where zlib stops.
    UINT64 written = 0;
    {
        Inflation first(input, offset, count);
        if (!first.Start() || InflateUpTo(first, size, from, kept) != Z_DATA_ERROR)
            return std::nullopt;
        written = first.Written();
    }
    // Again up to there, and then with no room, which leaves zlib in the match after it has decoded its length and
    // distance, before it checks the distance. Anything else that zlib stops at, it stops at before.
    Inflation again(input, offset, count);
    std::array<BYTE, 1> room{};
    if (!again.Start() || InflateUpTo(again, written, 0, {}) != Z_OK)
        return std::nullopt;
    for (int answer = Z_OK; answer == Z_OK;) {
        answer = again.Step(std::span(room).first(0));
        if (answer != Z_OK && answer != Z_BUF_ERROR)
            return std::nullopt;
    }
    if (inflateMark(&again.Stream()) < 0)
        return std::nullopt; // between blocks
    // A window of a whole 32 KB makes any distance good, and the match is then written a byte at a time: the stream's
    // mark counts its bytes until it ends.
    static const std::array<BYTE, 1 << MAX_WBITS> kWindow{};
    if (inflateSetDictionary(&again.Stream(), kWindow.data(), kWindow.size()) != Z_OK)
        return std::nullopt;
    UINT64 length = 0;
    while (length <= size - written) {
        const UINT64 before = again.Written();
        const int answer = again.Step(room);
        length += again.Written() - before;
        if ((answer != Z_OK && answer != Z_STREAM_END) || again.Written() == before)
            return std::nullopt;
        if (static_cast<UINT64>(inflateMark(&again.Stream()) & 0xFFFF) != length)
            break; // past its last byte, the mark is of the next code
    }
    return length > size - written ? std::optional(written) : std::nullopt;
}

bool TiffInflater::Restore(TIFF* tiff, BYTE* samples, UINT64 size)
{
    const auto stored = StoredSamples::Of(tiff);
    return stored && stored->Restore(samples, size);
}

TiffInflater::~TiffInflater()
{
    if (m_decompressor != nullptr)
        libdeflate_free_decompressor(m_decompressor);
}

bool TiffInflater::Inflate(TIFF* tiff, DWORD index, UINT64 count, BYTE* samples, UINT64 size)
{
    const auto stored = StoredSamples::Of(tiff);
    if (!stored || count == 0 || count > static_cast<UINT64>(std::numeric_limits<tmsize_t>::max()))
        return false;
    if (m_decompressor == nullptr)
        m_decompressor = libdeflate_alloc_decompressor();
    if (m_decompressor == nullptr)
        return false;
    m_stored.resize(count);
    const auto bytes = static_cast<tmsize_t>(count);
    const tmsize_t read = TIFFIsTiled(tiff) ? TIFFReadRawTile(tiff, index, m_stored.data(), bytes)
                                            : TIFFReadRawStrip(tiff, index, m_stored.data(), bytes);
    // Only a stream of just the block's size, whose checksum libdeflate has checked, is read alike by zlib.
    if (read == bytes && libdeflate_zlib_decompress(m_decompressor, m_stored.data(), count, samples, size, nullptr) ==
                             LIBDEFLATE_SUCCESS)
        return stored->Restore(samples, size);
    // The library reads the data again, into a buffer of its own.
    m_stored = {};
    return false;
}

} // namespace formats
