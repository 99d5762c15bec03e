// Decodes pictures of the format FUZZED_FORMAT.
#include "platform/formats/Formats.h"
#include "tests/fuzz/Fuzzer.h"

#include <cstring>

namespace {

using formats::Status;
using primitives::Layout;

/// Larger pictures reach no other code, and only slow the search.
constexpr INT64 kMaxPixels = 1 << 18;

/// Decodes into two buffers that start out different, which shows any byte that is wrongly written or left.
template <class Read>
void CheckDecoding(primitives::Size size, Layout layout, const Read& read)
{
    const std::ptrdiff_t rowBytes = size.width * BytesPerPixel(layout);
    const std::ptrdiff_t stride = rowBytes + 1;
    std::vector<BYTE> dark(stride * size.height - 1, 0x00), light(dark.size(), 0xFF);
    if (read({dark.data(), size.width, size.height, stride, layout}) != Status::Ok)
        return;
    Expect(read({light.data(), size.width, size.height, stride, layout}) == Status::Ok, "decoding can be repeated");
    for (std::ptrdiff_t row = 0; row < std::ssize(dark); row += stride) {
        Expect(std::memcmp(&dark[row], &light[row], rowBytes) == 0, "every pixel is written");
        Expect(row == 0 || (dark[row - 1] == 0x00 && light[row - 1] == 0xFF), "padding is left alone");
        Expect(layout != Layout::Bgrx32 || dark[row + rowBytes - 1] == 255, "an unused fourth byte is 255");
    }
}

} // namespace

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    const auto source = formats::Source::FromMemory({data, size});
    formats::Header header;
    if (ReadHeader(source, header) != Status::Ok || header.format != formats::Format::FUZZED_FORMAT)
        return 0;
    const auto [width, height] = header.size;
    Expect(width > 0 && height > 0 && platform::BlockSize(width, height, 4), "the size fits a block");
    if (INT64{width} * height > kMaxPixels)
        return 0;

    for (const Layout layout : {Layout::Bgra32, size % 2 ? Layout::Bgr24 : Layout::Bgrx32})
        CheckDecoding(header.size, layout, [&](primitives::PixelView view) { return ReadPixels(source, view); });
    const int divisor = 2 << size % 3;
    if (header.format == formats::Format::Jpeg && width >= divisor && height >= divisor) {
        CheckDecoding({width / divisor, height / divisor}, Layout::Bgr24,
                      [&](primitives::PixelView view) { return ReadJpegReduced(source, divisor, view); });
    }
    return 0;
}
