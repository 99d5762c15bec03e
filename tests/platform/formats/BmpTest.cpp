// BMP and ICO files, built by hand.
#include "tests/platform/formats/Fixtures.h"

namespace {

using namespace test;

constexpr int kRle8 = 1, kRle4 = 2, kBitFields = 3;

const Bytes kPalette = Numbers(4, {0xFF0000, 0x00FF00, 0x0000FF}); // red, green, blue

/// `extension` is what the header has after its first 40 bytes.
Bytes Info(int width, int height, int bits, int compression = 0, const Bytes& extension = {})
{
    return Join({Numbers(4, {40 + std::ssize(extension), width, height}), Numbers(2, {1, bits}),
                 Numbers(4, {compression, 0, 0, 0, bits <= 8 ? std::min(3, 1 << bits) : 0, 0}), extension});
}

Bytes Bmp(const Bytes& header, const Bytes& table, const Bytes& pixels)
{
    return Join({Text("BM"), Numbers(4, {0, 0, 14 + std::ssize(header) + std::ssize(table)}), header, table, pixels});
}

/// Each image comes with the side and the bits that the directory states for it.
Bytes Ico(const std::vector<std::tuple<BYTE, int, Bytes>>& images)
{
    Bytes directory = Numbers(2, {0, 1, std::ssize(images)}), data;
    for (const auto& [side, bits, image] : images) {
        const INT64 offset = 6 + 16 * std::ssize(images) + std::ssize(data);
        directory =
            Join({directory, {side, side, 0, 0}, Numbers(2, {1, bits}), Numbers(4, {std::ssize(image), offset})});
        data = Join({data, image});
    }
    return Join({directory, data});
}

TEST(Bmp, EveryVariantDecodes)
{
    const Bytes coreHeader = Join({Numbers(4, {12}), Numbers(2, {2, 1, 1, 8})});
    const Bytes v5Masks = Cut(Numbers(4, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}), 84);
    const std::tuple<const char*, Bytes, Pixels> cases[] = {
        {"1 bit, bottom-up", Bmp(Info(2, 2, 1), kPalette, Numbers(4, {0x80, 0x40})), {kRed, kGreen, kGreen, kRed}},
        {"2 bits, top-down", Bmp(Info(1, -2, 2), kPalette, Numbers(4, {0x80, 0x40})), {kBlue, kGreen}},
        {"4 bits, an index beyond the palette", Bmp(Info(3, 1, 4), kPalette, {0x21, 0xF0}), {kBlue, kGreen, kBlack}},
        {"core header, short palette", Bmp(coreHeader, Numbers(3, {0xFF0000, 0xFF}), {1, 0, 0, 0}), {kBlue, kRed}},
        {"no pixel offset", Patch(Bmp(Info(1, 1, 8), kPalette, {2, 0, 0, 0}), 10, {0}), {kBlue}},
        {"5-5-5", Bmp(Info(2, 1, 16), {}, Numbers(2, {0x7C00, 0x8210})), {kRed, 0xFF008383}},
        {"5-6-5", Bmp(Info(1, 1, 16, kBitFields), Numbers(4, {0xF800, 0x7E0, 0x1F}), Numbers(2, {0x07E0})), {kGreen}},
        {"10-10-10",
         Bmp(Info(1, 1, 32, kBitFields), Numbers(4, {0x3FF00000, 0xFFC00, 0x3FF}), Numbers(4, {0x3FF80004})),
         {0xFFFF8001}},
        {"32 bits have no alpha by default", Bmp(Info(1, 1, 32), {}, Numbers(4, {0x11223344})), {0xFF223344}},
        {"V5 masks with alpha", Bmp(Info(1, 1, 32, kBitFields, v5Masks), {}, Numbers(4, {0x11223344})), {0x44332211}},
        {"RLE8: run, literal, jump",
         Bmp(Info(4, 2, 8, kRle8), kPalette, {1, 2, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1}),
         {kRed, kRed, kGreen, kRed, kBlue, kGreen, kBlue, kGreen}},
        {"RLE4: alternating run, odd literal, no end mark",
         Bmp(Info(6, 1, 4, kRle4), kPalette, {3, 0x12, 0, 3, 0x20, 0x10}),
         {kGreen, kBlue, kGreen, kBlue, kRed, kGreen}},
        {"RLE beyond the edges",
         Bmp(Info(1, 2, 8, kRle8), kPalette, {255, 1, 9, 2, 0, 2, 255, 255, 9, 2}),
         {kRed, kGreen}},
        {"RLE cut short", Bmp(Info(2, 2, 8, kRle8), kPalette, {2, 1, 0, 0}), {}},
        {"rows cut short", Bmp(Info(2, 2, 24), {}, Bytes(13)), {}},
        {"negative width", Bmp(Info(-1, 1, 24), {}, Bytes(4)), {}},
        {"no bits", Bmp(Info(1, 1, 0), {}, Bytes(4)), {}},
        {"RLE of the wrong depth", Bmp(Info(1, 1, 24, kRle8), {}, {1, 1, 0, 1}), {}},
    };
    for (const auto& [name, file, expected] : cases)
        EXPECT_EQ(Decode(file), expected) << name;
}

TEST(Ico, TheLargestImageDecodesWithItsMaskOrAlpha)
{
    const Bytes mask = Numbers(4, {0x80, 0x00}); // hides the lower left pixel
    const Bytes indexed = Join({Info(2, 4, 8), kPalette, Numbers(4, {0x0100, 0x0202}), mask});
    const Bytes translucent = Join({Info(2, 4, 32), Numbers(4, {0x80112233, 0, 0, 0}), mask});
    const Bytes withoutAlpha = Join({Info(2, 4, 32), Numbers(4, {1, 2, 3, 4}), mask});
    const Bytes small = Join({Info(1, 2, 32), Numbers(4, {kWhite, 0})});
    const Bytes png = PillowWrites("noise", "'PNG'");

    EXPECT_EQ(Decode(Ico({{1, 32, small}, {2, 8, indexed}})), (Pixels{kBlue, kBlue, 0x00FF0000, kGreen}));
    EXPECT_EQ(Decode(Ico({{2, 8, indexed}, {2, 32, translucent}})), (Pixels{0, 0, 0x80112233, 0}));
    EXPECT_EQ(Decode(Ico({{2, 32, withoutAlpha}})), (Pixels{0xFF000003, 0xFF000004, 0x00000001, 0xFF000002}));
    EXPECT_EQ(Decode(Ico({{2, 8, indexed}, {0, 32, png}})), PillowReads(png));
    EXPECT_EQ(HeaderOf(Ico({{0, 32, png}})).format, formats::Format::Ico);
    EXPECT_EQ(HeaderStatus(Ico({})), formats::Status::Corrupt);
}

} // namespace
