#include "platform/formats/TiffInflate.h"

#include <algorithm>
#include <array>
#include <libdeflate.h>
#include <limits>
#include <optional>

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
            step == 0 || (unit != 8 && unit != 16 && unit != 32) || rowSize % (unit / 8 * step) != 0)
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

} // namespace

TiffInflater::~TiffInflater()
{
    if (m_decompressor != nullptr)
        libdeflate_free_decompressor(m_decompressor);
}

bool TiffInflater::Inflate(TIFF* tiff, DWORD index, BYTE* samples, UINT64 size)
{
    const auto stored = StoredSamples::Of(tiff);
    const UINT64 count = TIFFGetStrileByteCount(tiff, index);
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
    return read == bytes &&
           libdeflate_zlib_decompress(m_decompressor, m_stored.data(), count, samples, size, nullptr) ==
               LIBDEFLATE_SUCCESS &&
           stored->Restore(samples, size);
}

} // namespace formats
