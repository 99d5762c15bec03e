// The arrangements of TIFF samples, built by hand.
#include "platform/formats/Tiff.h"
#include "tests/platform/formats/Fixtures.h"

#include <fstream>
#include <libdeflate.h>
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
    kJpegTables = 347,
    kSubsampling = 530,
    kProfile = 34675,
};

using Fields = std::map<WORD, std::vector<INT64>>;

/// Unless the fields say otherwise, one uncompressed RGB pixel. `unstored` further blocks are listed after `blocks`
/// at offset 0 with no data, as some writers list the blocks of a plane that they do not store.
Bytes Tiff(Fields fields, const std::vector<Bytes>& blocks, bool bigEndian = false, std::size_t unstored = 0)
{
    fields.merge(Fields{{kWidth, {1}}, {kHeight, {1}}, {kBits, {8}}, {kModel, {2}}, {kSamples, {3}}});
    TiffBuilder builder(bigEndian);
    const bool tiled = fields.contains(kTileWidth);
    for (const Bytes& block : blocks) {
        fields[tiled ? kTileOffsets : kStripOffsets].push_back(builder.Add(block));
        fields[tiled ? kTileSizes : kStripSizes].push_back(std::ssize(block));
    }
    for (std::size_t block = 0; block < unstored; ++block) {
        fields[tiled ? kTileOffsets : kStripOffsets].push_back(0);
        fields[tiled ? kTileSizes : kStripSizes].push_back(0);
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

/// Our reading of a TIFF with strips of more than `largestWholeStrip` bytes read row by row; nothing when refused.
std::optional<Pixels> ReadByRoad(const formats::Source& source, UINT64 largestWholeStrip)
{
    std::unique_ptr<formats::Input> input;
    if (source.Open(input) != formats::Status::Ok)
        return std::nullopt;
    Pixels pixels;
    const formats::Status status = formats::StatusOf([&] {
        const auto decoder = formats::OpenTiff(*input, largestWholeStrip);
        const auto [width, height] = decoder->GetHeader().size;
        pixels.resize(std::size_t{1} * width * height);
        decoder->Decode({reinterpret_cast<BYTE*>(pixels.data()), width, height, 4 * width, primitives::Layout::Bgra32});
    });
    return status == formats::Status::Ok ? std::optional(pixels) : std::nullopt;
}

constexpr UINT64 kEveryStripWhole = ~UINT64{0};
constexpr UINT64 kEveryStripByRow = 0;

/// Our reading of a TIFF, or nothing when it is refused. Fails the test unless strips read whole and row by row give
/// the same, and the same as the usual reading.
Pixels ReadByEveryRoad(const Bytes& file)
{
    const auto source = formats::Source::FromMemory(file);
    const std::optional<Pixels> whole = ReadByRoad(source, kEveryStripWhole);
    EXPECT_TRUE(ReadByRoad(source, kEveryStripByRow) == whole);
    const Pixels pixels = whole.value_or(Pixels{});
    EXPECT_TRUE(Decode(file) == pixels);
    return pixels;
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
        EXPECT_TRUE(ReadByEveryRoad(file) == expected) << name;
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
        EXPECT_TRUE(ReadByEveryRoad(file) == expected) << name;
    }
}

/// `samples` of `bits` in the byte order asked for, differenced along rows of `rowSamples` with a step of `step`.
Bytes Differenced(const Bytes& samples, int bits, std::size_t rowSamples, std::size_t step, bool bigEndian)
{
    const std::size_t size = bits / 8;
    const auto at = [&](const Bytes& bytes, std::size_t i) {
        UINT64 value = 0;
        for (std::size_t b = 0; b < size; ++b)
            value |= UINT64{bytes[i * size + b]} << 8 * (bigEndian ? size - 1 - b : b);
        return value;
    };
    Bytes differenced(samples.size());
    const UINT64 mask = (UINT64{1} << bits) - 1;
    for (std::size_t i = 0; i < samples.size() / size; ++i) {
        const UINT64 value = i % rowSamples < step ? at(samples, i) : (at(samples, i) - at(samples, i - step)) & mask;
        for (std::size_t b = 0; b < size; ++b)
            differenced[i * size + b] = static_cast<BYTE>(value >> 8 * (bigEndian ? size - 1 - b : b));
    }
    return differenced;
}

TEST(Tiff, APredictorIsUndoneOnEitherRoad)
{
    const std::tuple<const char*, int, int, bool> cases[] = {
        {"grey of 8 bits", 8, 1, false},
        {"RGB of 8 bits", 8, 3, false},
        {"RGBA of 8 bits", 8, 4, false},
        {"RGB of 16 bits, big-endian", 16, 3, true},
        {"grey of 16 bits, little-endian", 16, 1, false},
        {"grey of 32 bits, big-endian", 32, 1, true},
        {"grey and alpha of 16 bits", 16, 2, true},
    };
    for (const auto& [name, bits, samples, bigEndian] : cases) {
        const Bytes stored = Samples(std::size_t{64} * 8 * samples * bits / 8, 11);
        Fields fields{{kWidth, {64}},
                      {kHeight, {8}},
                      {kCompression, {8}},
                      {kModel, {samples < 3 ? 1 : 2}},
                      {kBits, std::vector<INT64>(samples, bits)},
                      {kSamples, {samples}}};
        if (samples == 2 || samples == 4)
            fields[kExtraSamples] = {2};
        const Pixels plain = ReadByEveryRoad(Tiff(fields, {Deflated(stored)}, bigEndian));
        ASSERT_EQ(plain.size(), 64U * 8) << name;
        fields[kPredictor] = {2};
        const Bytes differenced = Differenced(stored, bits, std::size_t{64} * samples, samples, bigEndian);
        EXPECT_EQ(ReadByEveryRoad(Tiff(fields, {Deflated(differenced)}, bigEndian)), plain) << name;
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

/// Pixels of 8-bit RGB samples.
Pixels RgbPixels(const Bytes& samples, std::size_t count)
{
    Pixels pixels;
    for (std::size_t i = 0; i < count; ++i)
        pixels.push_back(kBlack | samples[3 * i] << 16 | samples[3 * i + 1] << 8 | samples[3 * i + 2]);
    return pixels;
}

Bytes Rows(const Bytes& samples, std::size_t rowSize, std::size_t first, std::size_t count)
{
    return {samples.begin() + first * rowSize, samples.begin() + (first + count) * rowSize};
}

/// Deflated RGB of `width` x 101 in strips of 100 rows, whose last strip, of one row, states 5 MB of data: the file
/// holds `held` bytes from where that strip starts.
Bytes StatingMore(INT64 width, std::size_t held)
{
    const INT64 rowSize = 3 * width;
    const Bytes samples = Samples(rowSize * 101, 3);
    TiffBuilder builder(false);
    const Bytes first = Deflated(Rows(samples, rowSize, 0, 100));
    const INT64 firstOffset = builder.Add(first);
    const INT64 lastOffset = builder.Add(Deflated(Rows(samples, rowSize, 100, 1)));
    Bytes file = builder.Finish(builder.AddDirectory({{kWidth, 4, {width}},
                                                      {kHeight, 3, {101}},
                                                      {kBits, 3, {8, 8, 8}},
                                                      {kCompression, 3, {8}},
                                                      {kModel, 3, {2}},
                                                      {kStripOffsets, 4, {firstOffset, lastOffset}},
                                                      {kSamples, 3, {3}},
                                                      {kRowsPerStrip, 3, {100}},
                                                      {kStripSizes, 4, {std::ssize(first), 5 << 20}}}));
    EXPECT_LE(file.size() - lastOffset, held);
    file.resize(lastOffset + held);
    return file;
}

TEST(Tiff, EachRoadNeedsTheDataOfTheBlocksThatItReadsAndNoOthers)
{
    const auto planes = [](Fields fields, int samples) {
        fields.merge(Fields{{kWidth, {50}},
                            {kHeight, {50}},
                            {kCompression, {8}},
                            {kPlanar, {2}},
                            {kBits, std::vector<INT64>(samples, 8)},
                            {kSamples, {samples}}});
        return fields;
    };
    // Grey and a sample of no meaning, whose plane the picture never reads, in strips of 25 rows or in tiles.
    const Bytes grey = Samples(50 * 50, 1);
    Pixels greyPixels;
    for (const BYTE level : grey)
        greyPixels.push_back(kBlack | level * 0x010101U);
    const std::vector<Bytes> greyStrips = {Deflated(Rows(grey, 50, 0, 25)), Deflated(Rows(grey, 50, 25, 25))};
    std::vector<Bytes> greyTiles;
    for (const auto& [left, top] : {std::pair{0, 0}, {32, 0}, {0, 32}, {32, 32}}) {
        Bytes tile(32 * 32);
        for (int y = top; y < std::min(top + 32, 50); ++y)
            std::copy_n(grey.begin() + y * 50 + left, std::min(32, 50 - left), tile.begin() + (y - top) * 32);
        greyTiles.push_back(Deflated(tile));
    }
    const Fields greyAndExtra = planes({{kModel, {1}}, {kExtraSamples, {0}}, {kRowsPerStrip, {25}}}, 2);
    const Fields greyTiled = planes({{kModel, {1}}, {kExtraSamples, {0}}, {kTileWidth, {32}}, {kTileHeight, {32}}}, 2);
    // The library's conversion reads all three planes.
    const Fields ycbcrTiled =
        planes({{kModel, {6}}, {kSubsampling, {1, 1}}, {kTileWidth, {32}}, {kTileHeight, {32}}}, 3);
    std::vector<Bytes> ycbcrTiles = greyTiles;
    ycbcrTiles.insert(ycbcrTiles.end(), greyTiles.begin(), greyTiles.end());

    const Bytes rgb = Samples(50 * 50 * 3, 2);
    std::vector<Bytes> rgbPlanes(3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgbPlanes[i % 3].push_back(rgb[i]);
    for (Bytes& plane : rgbPlanes)
        plane = Deflated(plane);

    // The library takes no more of a strip's stated data than ten times a whole strip's samples and 4 KB, the last
    // strip too, which has a row here: 10 x 12000 + 4096 bytes at 40 pixels wide.
    const std::size_t cap = 10 * 40 * 3 * 100 + 4096;
    const auto rgbRows = [](INT64 width) { return RgbPixels(Samples(width * 101 * 3, 3), width * 101); };

    // For each: the file, what it reads as, and whether the library reads it so too. The library takes a fourth
    // sample of no meaning for alpha.
    const std::tuple<const char*, Bytes, Pixels, bool> cases[] = {
        {"grey and an unread plane not stored", Tiff(greyAndExtra, greyStrips, false, 2), greyPixels, true},
        {"grey and an unread plane not stored, in tiles", Tiff(greyTiled, greyTiles, false, 4), greyPixels, true},
        {"RGB and an unread plane not stored", Tiff(planes({{kExtraSamples, {0}}}, 4), rgbPlanes, false, 1),
         RgbPixels(rgb, 50 * 50), false},
        {"RGB whose alpha plane is not stored", Tiff(planes({{kExtraSamples, {2}}}, 4), rgbPlanes, false, 1), {}, true},
        {"YCbCr in tiled planes, the last not stored", Tiff(ycbcrTiled, ycbcrTiles, false, 4), {}, true},
        {"a last strip that states more than the file holds", StatingMore(40, cap - 1), {}, true},
        {"a last strip that states more, held up to the cap", StatingMore(40, cap), rgbRows(40), true},
        {"a last strip that states more, 1000 wide", StatingMore(1000, 1000 * 40), {}, true},
        {"a last strip that states more, 15000 wide", StatingMore(15000, 15000 * 40), {}, true},
    };
    for (const auto& [name, file, expected, libraryAgrees] : cases) {
        EXPECT_TRUE(ReadByEveryRoad(file) == expected) << name;
        if (libraryAgrees) {
            EXPECT_TRUE(LibraryReads(file) == expected) << name;
        }
    }
}

TEST(Tiff, OverfullStripsGiveTheRowsThatTheirDataHolds)
{
    // The last strip holds as many rows as the others, of which the picture has 2.
    const Bytes samples = Samples(64 * 16 * 3, 3);
    const auto file = [&](WORD model, std::size_t lastRows) {
        return Tiff({{kWidth, {64}},
                     {kHeight, {10}},
                     {kRowsPerStrip, {8}},
                     {kCompression, {8}},
                     {kModel, {model}},
                     {kBits, {8, 8, 8}},
                     {kSubsampling, {1, 1}}},
                    {Deflated(Rows(samples, 64 * 3, 0, 8)), Deflated(Rows(samples, 64 * 3, 8, lastRows))});
    };
    EXPECT_EQ(ReadByEveryRoad(file(2, 8)), RgbPixels(samples, 64 * 10)) << "RGB";
    // A strip of 4 rows, whose data goes on with a run that the end of the strip cuts.
    const Bytes noise = Noise(400, 5);
    const Bytes repeated = Join({noise, Cut(noise, 160)});
    EXPECT_EQ(ReadByEveryRoad(Tiff({{kWidth, {40}}, {kHeight, {4}}, {kCompression, {8}}, {kBits, {8, 8, 8}}},
                                   {Deflated(repeated)})),
              RgbPixels(repeated, 40 * 4))
        << "a run across the end";
    for (const auto& [name, model] : {std::pair{"CIE L*a*b*", 8}, std::pair{"YCbCr", 6}}) {
        const Pixels expected = LibraryReads(file(model, 2));
        ASSERT_EQ(expected.size(), 640U) << name;
        EXPECT_TRUE(ReadByEveryRoad(file(model, 8)) == expected) << name;
    }
}

TEST(Tiff, DamagedLargeStripsDecodeAsFarAsTheirDataGoes)
{
    // A JPEG strip whose picture has 900 of the 1000 rows: those decode, and the rest are black.
    const Bytes jpeg = PillowWrites("noise.resize((2000, 900)).convert('RGB')", "'JPEG', quality=90");
    Pixels expected = PillowReads(jpeg);
    ASSERT_EQ(expected.size(), 2000U * 900);
    expected.resize(2000 * 1000, kBlack);
    const Bytes shortJpeg = Tiff({{kWidth, {2000}},
                                  {kHeight, {1000}},
                                  {kCompression, {7}},
                                  {kModel, {6}},
                                  {kBits, {8, 8, 8}},
                                  {kSubsampling, {2, 2}}},
                                 {jpeg});
    EXPECT_EQ(Distance(ReadByEveryRoad(shortJpeg), expected), 0);

    // Uncompressed strips whose stated size is short of the data that the file holds: the file's data counts.
    const Bytes samples = Samples(2000 * 2000 * 3, 4);
    TiffBuilder builder(false);
    const INT64 rowsSize = 2000 * 3 * 1000;
    const INT64 first = builder.Add(Rows(samples, 2000 * 3, 0, 1000));
    const INT64 second = builder.Add(Rows(samples, 2000 * 3, 1000, 1000));
    const Bytes cut = builder.Finish(builder.AddDirectory({{kWidth, 3, {2000}},
                                                           {kHeight, 3, {2000}},
                                                           {kBits, 3, {8, 8, 8}},
                                                           {kModel, 3, {2}},
                                                           {kStripOffsets, 4, {first, second}},
                                                           {kSamples, 3, {3}},
                                                           {kRowsPerStrip, 3, {1000}},
                                                           {kStripSizes, 4, {rowsSize, rowsSize - 3}}}));
    EXPECT_EQ(ReadByEveryRoad(cut), RgbPixels(samples, 2000 * 2000));

    // Deflated strips cut short fail on either road, as their data ends before the picture's rows do.
    const Bytes deflated = Deflated(samples);
    EXPECT_EQ(ReadByEveryRoad(Tiff({{kWidth, {2000}}, {kHeight, {2000}}, {kCompression, {8}}, {kBits, {8, 8, 8}}},
                                   {Cut(deflated, deflated.size() / 2)})),
              Pixels{});
}

/// A file that becomes another after its first `reads` reads, in every input opened on it, as one that is written
/// over while it is read. It counts the bytes that are read of it.
class ChangingFile
{
public:
    ChangingFile(Bytes before, Bytes after, std::size_t reads)
        : m_state(std::make_shared<State>(State{std::move(before), std::move(after), reads}))
    {}

    formats::Source Source() const
    {
        return formats::Source::FromOpener([state = m_state](std::unique_ptr<formats::Input>& input) {
            input = std::make_unique<Input>(state);
            return formats::Status::Ok;
        });
    }

    std::size_t Reads() const { return m_state->reads; }
    UINT64 BytesRead() const { return m_state->bytesRead; }

private:
    struct State
    {
        Bytes before, after;
        std::size_t switchAt;
        std::size_t reads = 0;
        UINT64 bytesRead = 0;

        const Bytes& Now() const { return reads < switchAt ? before : after; }
    };

    class Input final : public formats::Input
    {
    public:
        explicit Input(std::shared_ptr<State> state) : m_state(std::move(state)) {}

        UINT64 Size() const override { return m_state->Now().size(); }

        std::size_t ReadAt(UINT64 offset, std::span<BYTE> bytes) const noexcept override
        {
            const Bytes& file = m_state->Now();
            ++m_state->reads;
            const std::size_t count = offset < file.size() ? std::min<UINT64>(bytes.size(), file.size() - offset) : 0;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, bytes.begin());
            m_state->bytesRead += count;
            return count;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};

TEST(Tiff, AFileThatChangesWhileItIsReadFailsOrGivesAPicture)
{
    const auto planar = [](int bits, std::size_t planes, unsigned seed) {
        std::vector<Bytes> strips;
        for (std::size_t plane = 0; plane < planes; ++plane)
            strips.push_back(Deflated(Samples(150 * 100 * bits / 8, seed + plane)));
        return Tiff({{kWidth, {150}},
                     {kHeight, {100}},
                     {kCompression, {8}},
                     {kPlanar, {2}},
                     {kBits, std::vector<INT64>(planes, bits)},
                     {kSamples, {INT64(planes)}},
                     {kExtraSamples, {planes > 3 ? 2 : 0}}},
                    strips);
    };
    const Bytes contiguous = Tiff({{kWidth, {150}},
                                   {kHeight, {100}},
                                   {kCompression, {8}},
                                   {kBits, {8, 8, 8, 8}},
                                   {kSamples, {4}},
                                   {kExtraSamples, {2}}},
                                  {Deflated(Samples(150 * 100 * 4, 1))});
    const std::tuple<const char*, Bytes, Bytes> cases[] = {
        {"8 bits to 16", planar(8, 3, 1), planar(16, 3, 1)},
        {"16 bits to 8", planar(16, 3, 1), planar(8, 3, 1)},
        {"in planes to one strip", planar(8, 4, 1), contiguous},
        {"one strip to planes", contiguous, planar(8, 4, 1)},
    };
    for (const auto& [name, before, after] : cases) {
        for (const UINT64 largestWholeStrip : {kEveryStripWhole, kEveryStripByRow}) {
            ChangingFile unchanged(before, before, ~std::size_t{0});
            const std::optional<Pixels> expected = ReadByRoad(unchanged.Source(), largestWholeStrip);
            ASSERT_TRUE(expected.has_value()) << name;
            // Every read after the first may see the other file. Sanitizers see any harm; the answer must be a
            // picture of the size asked for, or a failure.
            for (std::size_t reads = 1; reads <= unchanged.Reads(); ++reads) {
                const ChangingFile file(before, after, reads);
                const std::optional<Pixels> pixels = ReadByRoad(file.Source(), largestWholeStrip);
                EXPECT_TRUE(!pixels || pixels->size() == expected->size()) << name << ", after " << reads;
            }
        }
    }
}

TEST(Tiff, PlanesReadByRowHoldTheDirectoryOnce)
{
    // Each further plane's handle would otherwise read the profile again, and hold it.
    std::vector<INT64> profile(1 << 22);
    std::vector<Bytes> strips;
    for (unsigned plane = 0; plane < 4; ++plane)
        strips.push_back(Deflated(Samples(1500 * 1000, plane)));
    const Bytes file = Tiff({{kWidth, {1500}},
                             {kHeight, {1000}},
                             {kCompression, {8}},
                             {kPlanar, {2}},
                             {kBits, {8, 8, 8, 8}},
                             {kSamples, {4}},
                             {kExtraSamples, {2}},
                             {kProfile, profile}},
                            strips);
    const ChangingFile read(file, file, ~std::size_t{0});
    ASSERT_TRUE(ReadByRoad(read.Source(), formats::kLargestWholeStrip).has_value());
    EXPECT_LT(read.BytesRead(), file.size() + file.size() / 8);
}

/// What `step` adds to the process's peak of resident memory.
template <class Step>
INT64 PeakAddedBy(Step step)
{
    const auto peak = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:"))
                return INT64{std::stoll(line.substr(6))} * 1024;
        }
        return INT64{0};
    };
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from what is resident now
    const INT64 before = peak();
    step();
    return peak() - before;
}

/// What decoding `file` with strips of more than `largestWholeStrip` bytes read row by row adds to the peak, beyond
/// the decoder and the pixels; and the pixels, unless it fails.
std::pair<std::optional<Pixels>, INT64> DecodingPeak(const Bytes& file, UINT64 largestWholeStrip)
{
    const auto source = formats::Source::FromMemory(file);
    std::unique_ptr<formats::Input> input;
    EXPECT_EQ(source.Open(input), formats::Status::Ok);
    Pixels pixels;
    std::unique_ptr<formats::Decoder> decoder;
    if (formats::StatusOf([&] { decoder = formats::OpenTiff(*input, largestWholeStrip); }) != formats::Status::Ok)
        return {std::nullopt, 0};
    const auto [width, height] = decoder->GetHeader().size;
    pixels.assign(std::size_t{1} * width * height, 1); // resident before the peak is taken
    formats::Status status = formats::Status::Ok;
    const INT64 added = PeakAddedBy([&] {
        status = formats::StatusOf([&] {
            decoder->Decode(
                {reinterpret_cast<BYTE*>(pixels.data()), width, height, 4 * width, primitives::Layout::Bgra32});
        });
    });
    return {status == formats::Status::Ok ? std::optional(pixels) : std::nullopt, added};
}

TEST(Tiff, DamagedStripsCostNoMoreThanSoundOnes)
{
    // One deflate strip, whose first block the damage makes one of no type: a row that fails fails the reading on
    // either road, instead of bringing its strip whole, held a second time.
    const auto oneStrip = [](int bits, int samples) {
        const Bytes deflated = Deflated(Samples(1500 * 1500 * samples * bits / 8, 3));
        const Fields fields{{kWidth, {1500}},      {kHeight, {1500}},
                            {kCompression, {8}},   {kBits, std::vector<INT64>(samples, bits)},
                            {kSamples, {samples}}, {kExtraSamples, {samples > 3 ? 2 : 0}}};
        return std::pair{Tiff(fields, {deflated}), Tiff(fields, {Patch(deflated, 2, {0xFF})})};
    };
    constexpr INT64 kPicture = 1500 * 1500 * 4;
#ifdef QZ_SANITIZED
    // The sanitizers' allocator keeps what the library frees as it reads a strip's data in growing pieces.
    constexpr INT64 kHeldPerFileByte = 2;
#else
    constexpr INT64 kHeldPerFileByte = 0;
#endif
    for (const auto& [name, bits, samples] :
         {std::tuple{"RGBA of 16 bits", 16, 4}, std::tuple{"RGB of 8 bits", 8, 3}}) {
        const auto [sound, damaged] = oneStrip(bits, samples);
        EXPECT_TRUE(ReadByEveryRoad(damaged).empty()) << name;
        for (const UINT64 largestWholeStrip : {formats::kLargestWholeStrip, kEveryStripWhole}) {
            const auto [pixels, soundPeak] = DecodingPeak(sound, largestWholeStrip);
            ASSERT_TRUE(pixels.has_value()) << name;
            const auto [none, damagedPeak] = DecodingPeak(damaged, largestWholeStrip);
            EXPECT_FALSE(none.has_value()) << name;
            EXPECT_LE(damagedPeak, soundPeak + kPicture * 5 / 4 + kHeldPerFileByte * std::ssize(damaged))
                << name << ", " << largestWholeStrip << ", " << damaged.size() << " bytes";
        }
    }

    // A strip that the file does not hold is not sized before it is read: 64 samples of 16 bits a pixel in strips
    // of PackBits that lie past the end of the file, or of no data at all.
    const Fields deep{{kWidth, {600}}, {kHeight, {600}}, {kCompression, {32773}}, {kModel, {1}},
                      {kBits, {16}},   {kSamples, {64}}, {kRowsPerStrip, {300}}};
    Bytes pastTheEnd = Tiff(deep, {Noise(1000), Noise(1000)});
    const Bytes missing = Tiff(deep, {{}, {}});
    pastTheEnd.resize(pastTheEnd.size() - 500);
    for (const Bytes& file : {pastTheEnd, missing}) {
        for (const UINT64 largestWholeStrip : {formats::kLargestWholeStrip, kEveryStripByRow}) {
            const auto [pixels, peak] = DecodingPeak(file, largestWholeStrip);
            EXPECT_FALSE(pixels.has_value());
            EXPECT_LE(peak, 600 * 600 * 4 * 5 / 4);
        }
    }
}

TEST(Tiff, SampleCountsThatNoPictureHasAreRefused)
{
    // 590 white rows of fax group 4, a bit each.
    const auto fax = [](INT64 width, INT64 height, INT64 samples, Bytes strip) {
        return Tiff({{kWidth, {width}},
                     {kHeight, {height}},
                     {kCompression, {4}},
                     {kModel, {0}},
                     {kBits, {1}},
                     {kSamples, {samples}}},
                    {std::move(strip)});
    };
    const Bytes white(74, 0xFF);
    EXPECT_EQ(Decode(fax(88, 590, 1, white)), Pixels(88 * 590, kWhite));
    // The fax codecs code one sample a pixel: the library would clear and skip the rest of each row.
    for (const INT64 samples : {65535, 34305, 2})
        EXPECT_EQ(HeaderStatus(fax(88, 590, samples, white)), formats::Status::Corrupt) << samples;
    Bytes lying = fax(3307, 4677, 1000, Noise(8));
    EXPECT_EQ(HeaderStatus(lying), formats::Status::Corrupt);

    // A few dozen samples at the most, whatever the codec.
    const auto extra = [](INT64 samples) {
        return Tiff({{kModel, {1}}, {kSamples, {samples}}, {kExtraSamples, {0}}}, {Noise(samples, 4)});
    };
    EXPECT_EQ(Decode(extra(64)).size(), 1U);
    EXPECT_EQ(HeaderStatus(extra(65)), formats::Status::Corrupt);
}

TEST(Tiff, AForgedDeflateTrailerReadsAsZlibReadsIt)
{
    // A grey strip of 12 rows whose data goes on with a run that the end of the strip cuts: libdeflate leaves the run
    // unwritten, and the trailer is forged to be the checksum of what it leaves.
    const Bytes noise = Noise(400, 7);
    const Bytes repeated = Join({noise, Cut(noise, 160)});
    Bytes deflated = Deflated(repeated);
    Bytes left(480);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    ASSERT_EQ(
        libdeflate_zlib_decompress(inflater.get(), deflated.data(), deflated.size(), left.data(), left.size(), nullptr),
        LIBDEFLATE_INSUFFICIENT_SPACE);
    ASSERT_NE(left, Cut(repeated, 480));
    const auto checksum = static_cast<INT64>(adler32(1, left.data(), left.size()));
    deflated = Patch(deflated, deflated.size() - 4, Numbers(4, {checksum}, true));
    const Bytes file =
        Tiff({{kWidth, {40}}, {kHeight, {12}}, {kCompression, {8}}, {kModel, {1}}, {kSamples, {1}}, {kBits, {8}}},
             {deflated});
    Pixels expected;
    for (std::size_t i = 0; i < 480; ++i)
        expected.push_back(kBlack | repeated[i] * 0x010101U);
    EXPECT_EQ(ReadByEveryRoad(file), expected);
}

/// A zlib stream of `samples`, whose matches may reach back into `dictionary`, which the stream does not name: to a
/// reader, those reach back before the start of the data.
Bytes DeflatedAfter(const Bytes& dictionary, const Bytes& samples)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size()));
    Bytes packed(deflateBound(&stream, samples.size()));
    stream.next_in = const_cast<BYTE*>(samples.data());
    stream.avail_in = static_cast<uInt>(samples.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    const auto checksum = static_cast<INT64>(adler32(1, samples.data(), static_cast<uInt>(samples.size())));
    return Join({{0x78, 0x9C}, packed, Numbers(4, {checksum}, true)});
}

TEST(Tiff, AMatchReachingBackBeforeTheDataAndPastTheStripsEndKeepsWhatCameBefore)
{
    // 400 bytes, and then a match of 200 into what the stream does not hold. zlib stops at it; libdeflate, which the
    // library used, stops too where the match runs past the strip's end, but keeps what came before.
    const Bytes dictionary = Noise(1000, 21);
    const Bytes noise = Noise(400, 22);
    const Bytes deflated = DeflatedAfter(dictionary, Join({noise, Cut(dictionary, 200)}));
    const auto grey = [&](INT64 height, INT64 rowsPerStrip, Fields more = {}) {
        more.merge(Fields{{kWidth, {40}},
                          {kHeight, {height}},
                          {kRowsPerStrip, {rowsPerStrip}},
                          {kCompression, {8}},
                          {kModel, {1}},
                          {kSamples, {1}},
                          {kBits, {8}}});
        return Tiff(more, std::vector<Bytes>((height + rowsPerStrip - 1) / rowsPerStrip, deflated));
    };
    // What zlib writes of a strip of 480 bytes before it stops.
    Bytes written(480);
    uLongf size = written.size();
    ASSERT_EQ(uncompress(written.data(), &size, deflated.data(), deflated.size()), Z_DATA_ERROR);
    ASSERT_TRUE(std::equal(noise.begin(), noise.end(), written.begin()));
    Pixels kept;
    for (const BYTE sample : written)
        kept.push_back(kBlack | sample * 0x010101U);
    EXPECT_EQ(ReadByEveryRoad(grey(12, 12)), kept) << "one strip";
    Pixels strips;
    for (int strip = 0; strip < 3; ++strip)
        strips.insert(strips.end(), kept.begin(), kept.end());
    EXPECT_EQ(ReadByEveryRoad(grey(36, 12)), strips) << "three strips";
    // Differenced, what is kept is summed as the library sums it.
    const Pixels differenced =
        ReadByEveryRoad(grey(4, 4, {{kSamples, {3}}, {kModel, {2}}, {kBits, {8, 8, 8}}, {kPredictor, {2}}}));
    ASSERT_EQ(differenced.size(), 160U);
    EXPECT_EQ(differenced[159], differenced[134]) << "the rest of the row repeats the last pixel kept";
    // A match that the strip holds whole fails on either road, as it did.
    EXPECT_EQ(ReadByEveryRoad(grey(20, 20)), Pixels{});
}

TEST(Tiff, PlanesWithHugeJpegTablesAreReadByStrip)
{
    // The one large field that each plane's handle needs again. Tables far larger than real ones would be held once a
    // plane, so such a picture is read strip by strip.
    std::vector<Bytes> strips;
    std::vector<Pixels> planes;
    for (const char* channel : {"0", "1", "2"}) {
        strips.push_back(PillowWrites("noise.resize((1500, 1000)).getchannel(" + std::string(channel) + ")", "'JPEG'"));
        planes.push_back(PillowReads(strips.back()));
    }
    TiffBuilder builder(false);
    Bytes tables = {0xFF, 0xD8, 0xFF, 0xD9}; // none, and then padding
    tables.resize(64 << 20);
    const INT64 tablesOffset = builder.Add(tables);
    std::vector<INT64> offsets, sizes;
    for (const Bytes& strip : strips) {
        offsets.push_back(builder.Add(strip));
        sizes.push_back(std::ssize(strip));
    }
    const INT64 directory = builder.AddDirectory({{kWidth, 3, {1500}},
                                                  {kHeight, 3, {1000}},
                                                  {kBits, 3, {8, 8, 8}},
                                                  {kCompression, 3, {7}},
                                                  {kModel, 3, {2}},
                                                  {kStripOffsets, 4, offsets},
                                                  {kSamples, 3, {3}},
                                                  {kStripSizes, 4, sizes},
                                                  {kPlanar, 3, {2}},
                                                  {kJpegTables, 7, {0}}});
    // The tables' entry, the last, takes their size and place.
    const Bytes file = Patch(builder.Finish(directory), directory + 2 + 9 * 12 + 4,
                             Join({Numbers(4, {std::ssize(tables)}), Numbers(4, {tablesOffset})}));

    Pixels expected(1500 * 1000);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = kBlack | (planes[0][i] & 0xFF) << 16 | (planes[1][i] & 0xFF) << 8 | (planes[2][i] & 0xFF);
    const auto source = formats::Source::FromMemory(file);
    std::optional<Pixels> decoded;
    const INT64 added = PeakAddedBy([&] { decoded = ReadByRoad(source, formats::kLargestWholeStrip); });
    EXPECT_TRUE(decoded == expected);
    // Read once, and once more by the sanitizers' shadow and allocator; through a handle a plane, 13 times.
    EXPECT_LT(added, 3 * std::ssize(tables));
}

} // namespace
