#include "platform/formats/Bmp.h"

#include "platform/formats/Dib.h"
#include "platform/primitives/Convert.h"

#include <cmath>

namespace formats {
namespace {

constexpr DWORD kFileHeaderSize = 14;

} // namespace

std::unique_ptr<Decoder> OpenBmp(const Input& input)
{
    ByteReader reader(input);
    reader.Seek(kFileHeaderSize - 4);
    return std::make_unique<DibDecoder>(Format::Bmp, input, kFileHeaderSize, reader.U32());
}

void WriteBmp(primitives::ConstPixelView pixels, const WriteOptions& options, std::vector<BYTE>& encoded)
{
    constexpr DWORD kPixelOffset = kFileHeaderSize + kDibInfoHeaderSize;
    constexpr DWORD kBits = 24;
    const auto stride = static_cast<std::ptrdiff_t>(DibStride(pixels.width, kBits));
    const DWORD size = platform::BlockSize(stride, pixels.height).value_or(0);
    Require(size != 0, Status::OutOfMemory);
    encoded.reserve(kPixelOffset + size);
    platform::AdviseHugePages(encoded.data(), encoded.capacity());

    const auto append = [&](std::initializer_list<INT64> fields) {
        for (const INT64 field : fields)
            AppendNumber(encoded, field, 4);
    };
    encoded.assign({'B', 'M'});
    append({kPixelOffset + size, 0, kPixelOffset});
    append({kDibInfoHeaderSize, pixels.width, pixels.height, kBits << 16 | 1 /* plane */, 0 /* uncompressed */, size,
            std::lround(options.resolution.x / kMetresPerInch), std::lround(options.resolution.y / kMetresPerInch), 0,
            0});

    for (int y = pixels.height - 1; y >= 0; --y) {
        encoded.resize(encoded.size() + stride);
        BYTE* row = encoded.data() + encoded.size() - stride;
        primitives::Convert(pixels.Crop({0, y, pixels.width, 1}),
                            {row, pixels.width, 1, stride, primitives::Layout::Bgr24});
    }
}

} // namespace formats
