// The arrangements of TIFF samples, built by hand.
#include "tests/platform/formats/Fixtures.h"

#include <map>
#include <tiffio.h>
#include <zlib.h>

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
    kPredictor = 317,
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
        directory.push_back({tag, WORD(std::ranges::max(numbers) > 0xFFFF ? 4 : 3), numbers});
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

Bytes Deflated(const Bytes& samples)
{
    uLongf size = compressBound(samples.size());
    Bytes packed(size);
    compress(packed.data(), &size, samples.data(), samples.size());
    packed.resize(size);
    return packed;
}

/// Samples that deflate well and still differ from row to row and from plane to plane.
Bytes Samples(std::size_t count, unsigned seed)
{
    Bytes samples = Noise(count, seed);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<BYTE>(i / 7 + (samples[i] & 15));
    return samples;
}

TEST(Tiff, PicturesInAFewLargeStripsAreReadWhole)
{
    // Each is far larger than what the reader holds of a strip at once.
    const auto wide = [](Fields fields) {
        fields.merge(Fields{{kWidth, {1500}}, {kHeight, {1100}}, {kCompression, {8}}});
        return fields;
    };
    const auto plane = [](std::size_t sampleSize, unsigned seed) {
        return Deflated(Samples(1500 * 1100 * sampleSize, seed));
    };
    const Bytes contiguous = Deflated(Samples(1500 * 1100 * 3, 1));
    std::vector<INT64> colours;
    for (const BYTE level : Noise(3 * 256, 9))
        colours.push_back(level * 257);
    const std::tuple<const char*, Bytes> cases[] = {
        {"RGB in one strip, with a predictor", Tiff(wide({{kBits, {8, 8, 8}}, {kPredictor, {2}}}), {contiguous})},
        {"RGBA in planes, a strip each", Tiff(wide({{kSamples, {4}}, {kPlanar, {2}}, {kExtraSamples, {2}}}),
                                              {plane(1, 2), plane(1, 3), plane(1, 4), plane(1, 5)})},
        {"RGB of 16 bits in two strips, big-endian",
         Tiff(wide({{kBits, {16, 16, 16}}, {kRowsPerStrip, {600}}}),
              {Deflated(Samples(1500 * 600 * 6, 6)), Deflated(Samples(1500 * 500 * 6, 7))}, true)},
        {"a palette of 8 bits in one strip",
         Tiff(wide({{kWidth, {2200}}, {kHeight, {2000}}, {kModel, {3}}, {kSamples, {1}}, {kColourMap, colours}}),
              {Deflated(Samples(2200 * 2000, 8))})},
        {"JPEG in one strip, as Pillow writes it",
         PillowWrites("import PIL.TiffImagePlugin\n"
                      "PIL.TiffImagePlugin.STRIP_SIZE = 1 << 30\n" // the whole picture
                      "noise.resize((1600, 1200)).convert('RGB')",
                      "'TIFF', compression='jpeg'")},
    };
    for (const auto& [name, file] : cases) {
        const Pixels expected = PillowReads(file);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(Decode(file) == expected) << name;
    }

    // Cut short, a large strip is refused as a small one is.
    EXPECT_EQ(Decode(Tiff(wide({{kBits, {8, 8, 8}}}), {Cut(contiguous, contiguous.size() / 2)})), Pixels{});
}

/// The picture as the library itself converts it whole.
Pixels LibraryReads(const Bytes& file)
{
    TempFolder folder;
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(folder.Write("a.tif", file).c_str(), "r"), TIFFClose);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(std::size_t{width} * height);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return {};
    Pixels pixels;
    for (const uint32_t abgr : raster)
        pixels.push_back(0xFF000000 | TIFFGetR(abgr) << 16 | TIFFGetG(abgr) << 8 | TIFFGetB(abgr));
    return pixels;
}

TEST(Tiff, RarerColourModelsInLargeStripsAreConvertedAsTheLibraryDoes)
{
    // Each is far larger than what the reader holds of a strip at once.
    const auto wide = [](Fields fields) {
        fields.merge(Fields{{kWidth, {2000}}, {kHeight, {1500}}, {kCompression, {8}}, {kBits, {8, 8, 8}}});
        return fields;
    };
    const Fields ycbcr{{kModel, {6}}};
    const auto with = [](Fields fields, Fields more) {
        fields.merge(more);
        return fields;
    };
    const Bytes full = Deflated(Samples(2000 * 1500 * 3, 1));
    const std::tuple<const char*, Bytes> cases[] = {
        {"CIE L*a*b*", Tiff(wide({{kModel, {8}}}), {full})},
        {"YCbCr", Tiff(wide(with(ycbcr, {{kSubsampling, {1, 1}}})), {full})},
        {"YCbCr, subsampled 2 x 2",
         Tiff(wide(with(ycbcr, {{kSubsampling, {2, 2}}})), {Deflated(Samples(1000 * 750 * 6, 5))})},
        {"YCbCr, subsampled 2 x 1",
         Tiff(wide(with(ycbcr, {{kSubsampling, {2, 1}}})), {Deflated(Samples(1000 * 1500 * 4, 6))})},
        {"YCbCr, subsampled 2 x 2, to an odd height",
         Tiff(wide(with(ycbcr, {{kSubsampling, {2, 2}}, {kHeight, {1501}}})), {Deflated(Samples(1000 * 751 * 6, 7))})},
        {"YCbCr, subsampled 2 x 2, in two strips to an odd height",
         Tiff(wide(with(ycbcr, {{kSubsampling, {2, 2}}, {kWidth, {4000}}, {kHeight, {1501}}, {kRowsPerStrip, {800}}})),
              {Deflated(Samples(2000 * 400 * 6, 8)), Deflated(Samples(2000 * 351 * 6, 9))})},
        {"YCbCr in planes", Tiff(wide(with(ycbcr, {{kSubsampling, {1, 1}}, {kPlanar, {2}}})),
                                 {Deflated(Samples(2000 * 1500, 2)), Deflated(Samples(2000 * 1500, 3)),
                                  Deflated(Samples(2000 * 1500, 4))})},
    };
    for (const auto& [name, file] : cases) {
        const Pixels expected = LibraryReads(file);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(Decode(file) == expected) << name;
    }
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
