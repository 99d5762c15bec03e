// Reads the multi-picture index and the JPS descriptor.
#include "platform/formats/Stereo.h"
#include "tests/fuzz/Fuzzer.h"

using namespace formats;

int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size)
{
    const auto source = Source::FromMemory({data, size});
    std::vector<MpoView> views;
    Expect(ReadMpoIndex(source, views) == Status::Ok, "damage is no failure");
    for (const MpoView& view : views)
        Expect(view.offset < size && view.size > 0 && view.size <= size - view.offset, "a view lies inside the file");
    JpsDescriptor descriptor;
    Expect(ReadJpsDescriptor(source, descriptor) == Status::Ok, "damage is no failure");
    return 0;
}
