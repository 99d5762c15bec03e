// The arrangements of TIFF samples, built by hand.
#include "tests/platform/formats/Fixtures.h"

#include <map>

namespace {

using namespace test;

enum Tag : WORD
{
    kWidth = 256,
    kHeight = 257,
    kBits = 258,
    kCompression = 259,
    kModel = 262,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamples = 277,
    kRowsPerStrip = 278,
    kStripSizes = 279,
    kPlanar = 284,
    kColourMap = 320,
    kTileWidth = 322,
    kTileHeight = 323,
    kTileOffsets = 324,
    kTileSizes = 325,
    kExtraSamples = 338,
    kSubsampling = 530,
};

using Fields = std::map<WORD, std::vector<INT64>>;

/// Unless the fields say otherwise, one uncompressed RGB pixel.
Bytes Tiff(Fields fields, const std::vector<Bytes>& blocks, bool bigEndian = false)
{
    fields.merge(Fields{{kWidth, {1}}, {kHeight, {1}}, {kBits, {8}}, {kModel, {2}}, {kSamples, {3}}});
    TiffBuilder builder(bigEndian);
    const bool tiled = fields.contains(kTileWidth);
    for (const Bytes& block : blocks) {
        fields[tiled ? kTileOffsets : kStripOffsets].push_back(builder.Add(block));
        fields[tiled ? kTileSizes : kStripSizes].push_back(std::ssize(block));
    }
    std::vector<TiffBuilder::Field> directory;
    for (const auto& [tag, numbers] : fields)
        directory.push_back({tag, 3, numbers});
    return builder.Finish(builder.AddDirectory(directory));
}

TEST(Tiff, SamplesComeBackAsStored)
{
    const Bytes deep = Numbers(2, {0x12FF, 0x3400, 0x5680}, true);
    const std::tuple<const char*, Bytes, Pixels> cases[] = {
        {"straight alpha", Tiff({{kSamples, {4}}, {kExtraSamples, {2}}}, {{201, 102, 53, 3}}), {0x03C96635}},
        {"premultiplied", Tiff({{kSamples, {4}}, {kExtraSamples, {1}}}, {{51, 17, 200, 51}}), {0x33FF55FF}},
        {"an extra sample of no meaning", Tiff({{kSamples, {4}}, {kExtraSamples, {0}}}, {{1, 2, 3, 4}}), {0xFF010203}},
        {"undeclared alpha", Tiff({{kSamples, {4}}}, {{1, 2, 3, 4}}), {0x04010203}},
        {"16 bits, big-endian", Tiff({{kBits, {16}}}, {deep}, true), {0xFF123456}},
        {"12 bits", Tiff({{kBits, {12}}}, {{0x12, 0xF3, 0x40, 0x56, 0x80}}), {0xFF123456}},
        {"planes",
         Tiff({{kWidth, {2}}, {kPlanar, {2}}, {kSamples, {4}}, {kExtraSamples, {2}}}, {{1, 5}, {2, 6}, {3, 7}, {4, 8}}),
         {0x04010203, 0x08050607}},
        {"grey and alpha in 4 bits",
         Tiff({{kModel, {1}}, {kBits, {4}}, {kSamples, {2}}, {kExtraSamples, {2}}}, {{0x3C}}),
         {0xCC333333}},
        {"white is zero",
         Tiff({{kWidth, {2}}, {kModel, {0}}, {kBits, {1}}, {kSamples, {1}}}, {{0x40}}),
         {kWhite, kBlack}},
        {"palette",
         Tiff({{kWidth, {2}}, {kModel, {3}}, {kBits, {1}}, {kSamples, {1}}, {kColourMap, {0xFFFF, 0, 0, 0, 0, 0xFFFF}}},
              {{0x80}}),
         {kBlue, kRed}},
        {"inks", Tiff({{kModel, {5}}, {kSamples, {4}}}, {{255, 0, 0, 55}}), {0xFF00C8C8}},
        {"turned, with a short last strip",
         Tiff({{kHeight, {3}}, {kRowsPerStrip, {2}}, {kOrientation, {3}}}, {{255, 0, 0, 0, 255, 0}, {0, 0, 255}}),
         {kRed, kGreen, kBlue}},
        {"turned, in YCbCr",
         Tiff({{kHeight, {2}}, {kRowsPerStrip, {1}}, {kOrientation, {3}}, {kModel, {6}}, {kSubsampling, {1, 1}}},
              {{0, 128, 128}, {255, 128, 128}}),
         {kBlack, kWhite}},
        {"too few samples", Tiff({{kSamples, {2}}}, {{1, 2}}), {}},
        {"a missing strip", Tiff({{kHeight, {2}}, {kRowsPerStrip, {1}}}, {{1, 2, 3}}), {}},
        {"an unknown compression", Tiff({{kCompression, {999}}}, {{1, 2, 3}}), {}},
    };
    for (const auto& [name, file, expected] : cases)
        EXPECT_EQ(Decode(file), expected) << name;
}

TEST(Tiff, TilesAreCutAtTheEdges)
{
    std::vector<Bytes> tiles;
    for (unsigned i = 0; i < 6; ++i)
        tiles.push_back(Noise(16 * 16 * 3, i + 1));
    const Bytes file =
        Tiff({{kWidth, {35}}, {kHeight, {19}}, {kBits, {8, 8, 8}}, {kTileWidth, {16}}, {kTileHeight, {16}}}, tiles);
    EXPECT_EQ(Decode(file), PillowReads(file));
}

TEST(Tiff, BlocksThatTheFileCannotHoldAreRefused)
{
    for (const Fields& fields : {Fields{{kWidth, {20000}}, {kHeight, {20000}}, {kCompression, {5}}},
                                 Fields{{kTileWidth, {16384}}, {kTileHeight, {16384}}, {kCompression, {8}}},
                                 Fields{{kWidth, {999}}, {kHeight, {999}}, {kSamples, {999}}, {kCompression, {8}}}})
        EXPECT_EQ(HeaderStatus(Tiff(fields, {Noise(100)})), formats::Status::Corrupt);
}

} // namespace
