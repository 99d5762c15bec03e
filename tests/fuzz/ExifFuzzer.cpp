// Reads the metadata of a JPEG or TIFF file, writes it into a JPEG and reads that back.
#include "platform/formats/Formats.h"
#include "tests/fuzz/Fuzzer.h"

#include <algorithm>
#include <array>

using namespace formats;

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    Metadata original;
    if (ReadMetadata(Source::FromMemory({data, size}), original) != Status::Ok)
        return 0;

    const std::array<BYTE, 4> pixel{};
    std::vector<BYTE> saved;
    Expect(WritePicture(Format::Jpeg, {pixel.data(), 1, 1, 4}, {.metadata = &original}, saved) == Status::Ok,
           "no metadata keeps a picture from being saved");
    Header header;
    Expect(ReadHeader(Source::FromMemory(saved), header) == Status::Ok, "the saved picture opens");

    Metadata copy;
    ReadMetadata(Source::FromMemory(saved), copy);
    for (const Property& property : copy.properties) {
        const auto match = std::ranges::find(original.properties, property.id, &Property::id);
        Expect(match != original.properties.end() && match->value == property.value, "saving changes no field");
    }
    return 0;
}
