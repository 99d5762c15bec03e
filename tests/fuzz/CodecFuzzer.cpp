// Has the codec server list the metadata and the thumbnails of a JPEG or camera RAW file, and develop a small one.
#include "Common/QZImageCodec/CameraRaw.h"
#include "Common/QZImageCodec/FileMetadata.h"
#include "Common/QZImageCodec/Steps.h"
#include "Common/QZImageCodec/Thumbnails.h"
#include "tests/fuzz/Fuzzer.h"

using namespace codec;
using namespace formats;

namespace {

void DevelopIfSmall(const Input& file, RawScale scale)
{
    // A size of 128 x 128 is 16384 pixels and is developed; 129 x 128 is 16512 and is skipped.
    constexpr int kMaxPixels = 1 << 14;
    const primitives::Size size = ReadRawHeader(file, scale).size;
    // The temporary picture lives until the end of this full expression, so its view stays valid
    // throughout the call.
    if (size.width * size.height <= kMaxPixels)
        DevelopRaw(file, scale, primitives::Picture::Allocate(size, primitives::Layout::Bgra32).View());
}

} // namespace

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    const Source source = Source::FromMemory({data, size});
    const CodecFormat format = HasSignature({data, size}, "\xFF\xD8") ? CODEC_FORMAT_JPEG : CODEC_FORMAT_RAW;
    // Each call fills a new list, so the two runs below share no results.
    const auto statusWith = [&](int catalogs) {
        return StatusOf([&] { ReadFileMetadata(source, format, *platform::MakeComObject<MetadataList>(catalogs).p); });
    };
    const Status status = statusWith(CATALOG_FILE_INFO);
    Expect(statusWith(~0) == status, "damaged metadata does not cost the picture");
    if (status != Status::Ok)
        return 0;

    // The status is dropped: a failure here does not keep a RAW file from being developed below.
    StatusOf([&] { FindThumbnails(source, format); });
    // The parity of the input's length picks the scale: 1001 bytes develop at half, 1000 at whole.
    if (format == CODEC_FORMAT_RAW)
        StatusOf([&] { DevelopIfSmall(*Open(source), size % 2 ? RawScale::Half : RawScale::Whole); });
    return 0;
}
