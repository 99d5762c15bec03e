// Decodes each TIFF with its strips read whole and row by row, which must give the same answer and the same pixels.
#include "platform/formats/Tiff.h"
#include "tests/fuzz/Fuzzer.h"

namespace {

using namespace formats;

constexpr INT64 kMaxPixels = 1 << 16;

/// The answer, and the pixels of a success.
std::pair<Status, std::vector<BYTE>> Read(const Input& input, UINT64 largestWholeStrip)
{
    std::vector<BYTE> pixels;
    const Status status = StatusOf([&] {
        const auto decoder = OpenTiff(input, largestWholeStrip);
        const auto [width, height] = decoder->GetHeader().size;
        if (INT64{width} * height > kMaxPixels)
            throw Failure{Status::OutOfMemory};
        pixels.resize(std::size_t{4} * width * height);
        decoder->Decode({pixels.data(), width, height, 4 * width, primitives::Layout::Bgra32});
    });
    return {status, status == Status::Ok ? pixels : std::vector<BYTE>{}};
}

} // namespace

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    std::unique_ptr<Input> input;
    if (Source::FromMemory({data, size}).Open(input) != Status::Ok)
        return 0;
    const auto whole = Read(*input, ~UINT64{0});
    if (whole.first == Status::OutOfMemory)
        return 0;
    const auto byRow = Read(*input, 0);
    Expect(byRow.first == whole.first, "either road gives the same answer");
    Expect(byRow.second == whole.second, "either road gives the same pixels");
    return 0;
}
