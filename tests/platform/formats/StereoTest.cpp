// The multi-picture index and the JPS descriptor, built by hand.
#include "platform/formats/Stereo.h"

#include "tests/platform/formats/Fixtures.h"

namespace {

using namespace test;
using namespace formats;
using testing::ElementsAre;
using testing::FieldsAre;

// Wraps hand-built index and descriptor bytes in minimal JPEG segments, reads them back from
// memory and compares every field, with damaged input giving fewer views or no layout rather than
// an error.
const Bytes kStart{0xFF, 0xD8};

TEST(Stereo, ViewsHaveAbsoluteOffsetsInsideTheFile)
{
    std::vector<MpoView> views;
    for (const bool bigEndian : {false, true}) {
        // Offsets count from the TIFF block, at byte 10 of the file, so 190 becomes 200. The third
        // entry must be dropped: in 32 bits its sum would wrap to 2, where 9 bytes fit. The last
        // is cut from 999 bytes to the 50 left.
        const Bytes list =
            Numbers(4, {0x20030000, 200, 0, 0, 0x020002, 50, 190, 0, 0x020002, 9, 0xFFFFFFF8, 0, 0x010001, 999, 240, 0},
                    bigEndian);
        TiffBuilder index(bigEndian);
        const Bytes block = index.Finish(index.AddDirectory({{0xB002, 7, {list.begin(), list.end()}}}));
        const Bytes file = Cut(Join({kStart, Segment(0xE2, Join({Text("MPF"), {0}, block}))}), 300);
        ASSERT_EQ(ReadMpoIndex(Source::FromMemory(file), views), Status::Ok);
        EXPECT_THAT(views, ElementsAre(FieldsAre(0, 200, 0x030000), FieldsAre(200, 50, 0x020002),
                                       FieldsAre(250, 50, 0x010001)));
    }
    // Views still holds the last round's three entries, so this also proves that reading clears
    // it.
    EXPECT_EQ(ReadMpoIndex(Source::FromMemory(kStart), views), Status::Ok);
    EXPECT_TRUE(views.empty());
}

TEST(Stereo, TheDescriptorTellsLayoutAndOrder)
{
    using Layout = JpsDescriptor::Layout;
    const std::tuple<Bytes, Layout, bool> cases[] = {
        {{0, 0, 2, 1}, Layout::SideBySide, false},
        {{9, 5, 3, 1}, Layout::OverUnder, true},
        {{0, 0, 4, 1}, Layout::Other, false},
        {{0, 4, 2, 0}, Layout::None, false},
        {{0, 4}, Layout::None, false},
    };
    for (const auto& [bytes, layout, leftFirst] : cases) {
        // The trailing 2, 1 would complete the two-byte case as side by side if the reader ran
        // past its segment.
        const Bytes file = Join({kStart, Segment(0xE3, Join({Text("_JPSJPS_"), {0, 4}, bytes})), {2, 1}});
        JpsDescriptor descriptor;
        ASSERT_EQ(ReadJpsDescriptor(Source::FromMemory(file), descriptor), Status::Ok);
        EXPECT_THAT(descriptor, FieldsAre(layout, leftFirst));
    }
}

} // namespace
