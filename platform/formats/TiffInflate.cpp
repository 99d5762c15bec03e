#include "platform/formats/TiffInflate.h"

#include <algorithm>
#include <libdeflate.h>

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

/// The checksum of `count` samples as the file stores them: differenced along each row of `rowSamples` samples, with
/// a step of `step`, when `differenced`; in the other byte order when `swapped`.
template <class Sample>
DWORD StoredChecksum(const BYTE* decoded, std::size_t count, std::size_t rowSamples, std::size_t step, bool differenced,
                     bool swapped)
{
    if (!differenced && !swapped)
        return libdeflate_adler32(1, decoded, count * sizeof(Sample));
    std::vector<Sample> row(rowSamples);
    DWORD checksum = 1;
    for (std::size_t start = 0; start < count; start += rowSamples) {
        const std::size_t length = std::min(rowSamples, count - start);
        const auto* samples = reinterpret_cast<const Sample*>(decoded) + start;
        const std::size_t kept = differenced ? std::min(step, length) : length;
        std::copy_n(samples, kept, row.data());
        for (std::size_t i = kept; i < length; ++i)
            row[i] = static_cast<Sample>(samples[i] - samples[i - step]);
        if (swapped)
            std::ranges::transform(row.begin(), row.begin() + length, row.begin(), Swapped<Sample>);
        checksum = libdeflate_adler32(checksum, row.data(), length * sizeof(Sample));
    }
    return checksum;
}

/// How the samples that the library decodes from a strip of `tiff` are stored: where that takes more than undoing a
/// horizontal predictor or a swap of byte order, nothing, and their checksum is not taken.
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
        const UINT64 rowSize = TIFFScanlineSize64(tiff);
        if (fillOrder != FILLORDER_MSB2LSB || (predictor != PREDICTOR_NONE && !differenced) || rowSize == 0 ||
            (unit != 8 && unit != 16 && unit != 32) || rowSize % (unit / 8) != 0)
            return std::nullopt;
        return StoredSamples{unit, differenced, swapped, rowSize, planar == PLANARCONFIG_SEPARATE ? 1U : samples};
    }

    /// The checksum of the inflated data that the library turned into `size` bytes of `decoded`.
    std::optional<DWORD> Checksum(const BYTE* decoded, UINT64 size) const
    {
        if (size % rowSize != 0)
            return std::nullopt;
        switch (bits) {
        case 8:
            return StoredChecksum<BYTE>(decoded, size, rowSize, step, differenced, false);
        case 16:
            return StoredChecksum<WORD>(decoded, size / 2, rowSize / 2, step, differenced, swapped);
        default:
            return StoredChecksum<DWORD>(decoded, size / 4, rowSize / 4, step, differenced, swapped);
        }
    }
};

} // namespace

tmsize_t ReadDeflateStrip(TIFF* tiff, DWORD index, BYTE* samples, UINT64 size, std::optional<DWORD> trailer)
{
    int kept = DEFLATE_SUBCODEC_LIBDEFLATE;
    TIFFGetField(tiff, TIFFTAG_DEFLATE_SUBCODEC, &kept);
    const auto read = [&](int subcodec) {
        std::fill_n(samples, size, BYTE{0});
        TIFFSetField(tiff, TIFFTAG_DEFLATE_SUBCODEC, subcodec);
        const tmsize_t count = TIFFReadEncodedStrip(tiff, index, samples, static_cast<tmsize_t>(size));
        TIFFSetField(tiff, TIFFTAG_DEFLATE_SUBCODEC, kept);
        return count;
    };
    // Where the checksum cannot be taken, libdeflate's answer is not worth having first.
    const auto stored = trailer ? StoredSamples::Of(tiff) : std::nullopt;
    const tmsize_t fast = stored ? read(DEFLATE_SUBCODEC_LIBDEFLATE) : 0;
    if (fast > 0 && stored->Checksum(samples, fast) == trailer)
        return fast;
    const tmsize_t exact = read(DEFLATE_SUBCODEC_ZLIB);
    if (exact > 0 || (stored && fast <= 0))
        return exact;
    // Damage that zlib stops at and libdeflate passes over, such as a run too long for the strip that reaches back
    // too far: the library's answer stands, as it always did.
    return read(DEFLATE_SUBCODEC_LIBDEFLATE);
}

} // namespace formats
