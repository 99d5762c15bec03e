// What holds for every format: agreement with an independent reader, writing, damage and hostile headers.
#include "tests/platform/formats/Fixtures.h"

#include <zlib.h>

namespace {

using namespace test;
using namespace formats;
using primitives::Layout;

Bytes Chunk(std::string_view name, const Bytes& content)
{
    const Bytes body = Join({Text(name), content});
    // The checksum covers the name and the content but not the length before them.
    const auto checksum = static_cast<INT64>(crc32(0, body.data(), body.size()));
    return Join({Numbers(4, {std::ssize(content)}, true), body, Numbers(4, {checksum}, true)});
}

/// `rows` are those of all passes, each after its filter byte.
Bytes Png(int width, int height, BYTE bits, BYTE colourType, bool interlaced, const Bytes& rows,
          const Bytes& chunks = {})
{
    // The rows are not checked against the width and height, so tests can claim more than they
    // deliver. The buffer starts at the largest size zlib may need, and compress then sets size to
    // what it used.
    uLongf size = compressBound(rows.size());
    Bytes packed(size);
    compress(packed.data(), &size, rows.data(), rows.size());
    return Join({Text("\x89PNG\r\n\x1A\n"),
                 Chunk("IHDR", Join({Numbers(4, {width, height}, true), {bits, colourType, 0, 0, interlaced}})), chunks,
                 Chunk("IDAT", Cut(packed, size)), Chunk("IEND", {})});
}

TEST(Formats, EachIsToldByItsContentAndAgreesWithPillow)
{
    const std::tuple<Format, const char*, const char*> cases[] = {
        {Format::Jpeg, "noise.convert('RGB')", "'JPEG', progressive=True"},
        {Format::Png, "noise.quantize(16)", "'PNG'"},
        {Format::Bmp, "noise.convert('RGB')", "'BMP'"},
        {Format::Gif, "noise.convert('RGB').quantize(16)", "'GIF', interlace=True, transparency=3"},
        {Format::Tiff, "noise.convert('1')", "'TIFF', compression='group4'"},
        {Format::Tiff, "noise.convert('RGB').convert('YCbCr')", "'TIFF', compression='jpeg'"},
        {Format::Ico, "noise.resize((32, 32))", "'ICO'"},
        {Format::WebP, "noise", "'WEBP'"},
        {Format::WebP, "noise", "'WEBP', lossless=True, save_all=True, append_images=[noise.rotate(90)]"},
    };
    for (const auto& [format, picture, arguments] : cases) {
        SCOPED_TRACE(arguments);
        const Bytes file = PillowWrites(picture, arguments);
        EXPECT_EQ(HeaderOf(file).format, format);
        EXPECT_EQ(Decode(file), PillowReads(file));

        // A view one column narrower than the 37 pixels must be refused, not cropped or scaled.
        Bytes buffer(36 * 29 * 4);
        EXPECT_EQ(ReadPixels(Source::FromMemory(file), {buffer.data(), 36, 29, 36 * 4}), Status::SizeMismatch);
        testing::internal::CaptureStderr();
        // A JPEG file still decodes when it is cut within its pixels, so it is cut in its headers
        // instead. The others lose their last third. Picture libraries may print warnings of their
        // own, and none may reach the standard error output.
        EXPECT_TRUE(Decode(Cut(file, format == Format::Jpeg ? 100 : file.size() * 2 / 3)).empty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(HeaderStatus({}), Status::UnknownFormat);
    // The RIFF container alone does not make a WebP file, since sound files use it too.
    EXPECT_EQ(HeaderStatus(Text("RIFF....WAVEfmt ")), Status::UnknownFormat);
}

TEST(Png, VariantsThatPillowCannotWrite)
{
    // The two pixels differ only in the low byte of red, 0x12FF against 0x12FE. Only the first
    // matches the clear colour, so the comparison must happen before the samples shrink to 8 bits,
    // where both become 0x12.
    const Bytes deepRow = Join({{0}, Numbers(2, {0x12FF, 0x3400, 0x5680, 0x12FE, 0x3400, 0x5680}, true)});
    // In the 2 x 2 interlaced picture the first pass holds the pixel 1, the sixth the 2 beside it,
    // and the seventh the row of 3 and 4; empty passes have no filter byte. In the 2-bit case 0x60
    // is 01 10 followed by padding: levels 1 and 2 scale by 85 to 0x55 and 0xAA, and level 2 is
    // clear but keeps its colour.
    const std::tuple<const char*, Bytes, Pixels> cases[] = {
        {"interlaced", Png(2, 2, 8, 0, true, {0, 1, 0, 2, 0, 3, 4}), {0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404}},
        {"2-bit grey with a clear level",
         Png(2, 1, 2, 0, false, {0, 0x60}, Chunk("tRNS", {0, 2})),
         {0xFF555555, 0x00AAAAAA}},
        {"16 bits with a clear colour",
         Png(2, 1, 16, 2, false, deepRow, Chunk("tRNS", Numbers(2, {0x12FF, 0x3400, 0x5680}, true))),
         {0x00123456, 0xFF123456}},
        {"16-bit grey and alpha", Png(1, 1, 16, 4, false, {0, 0x12, 0xFF, 0x80, 0}), {0x80121212}},
        {"gamma is not applied",
         Png(1, 1, 8, 0, false, {0, 0x40}, Chunk("gAMA", Numbers(4, {100000}, true))),
         {0xFF404040}},
        {"a very large text", Png(1, 1, 8, 0, false, {0, 0}, Chunk("iTXt", Bytes(9 << 20))), {kBlack}},
        {"too few rows", Png(1, 2, 8, 0, false, {0, 0}), {}},
    };
    for (const auto& [name, file, expected] : cases)
        EXPECT_EQ(Decode(file), expected) << name;
}

TEST(Gif, TheFirstFrameLiesOnItsScreen)
{
    const auto gif = [](int screenWidth, int left, const Bytes& extension) {
        // The codes begin at 3 bits, lowest bit first. The two data bytes hold 4 (clear), 1 (the
        // second colour) and 5 (end), between the length of their block and the zero that closes
        // the list.
        const Bytes secondColourOnce{2, 2, 0x4C, 0x01, 0};
        return Join({Text("GIF89a"),
                     Numbers(2, {screenWidth, 1}),
                     {0x80, 0, 0, 255, 0, 0, 0, 0, 255},
                     extension,
                     Text(","),
                     Numbers(2, {left, 0, 1, 1}),
                     {0},
                     secondColourOnce,
                     Text(";")});
    };
    // The frame covers only the middle pixel, and the background colour, red, fills the rest.
    EXPECT_EQ(Decode(gif(3, 1, {})), (Pixels{kRed, kBlue, kRed}));
    // The extension declares colour 0 transparent, so the surroundings keep their red but lose
    // their alpha.
    EXPECT_EQ(Decode(gif(3, 1, {0x21, 0xF9, 4, 1, 0, 0, 0, 0})), (Pixels{0x00FF0000, kBlue, 0x00FF0000}));
    // The frame starts where the one-pixel screen ends, so the picture grows to two pixels to hold
    // it.
    EXPECT_EQ(Decode(gif(1, 1, {})), (Pixels{kRed, kBlue}));
}

TEST(Formats, HugeClaimsAreRefusedByTheHeader)
{
    const Bytes jpeg = PillowWrites("noise.convert('L')", "'JPEG'"), bmp = PillowWrites("noise.convert('L')", "'BMP'");
    const Bytes gif = PillowWrites("noise", "'GIF'"), webp = PillowWrites("noise.convert('RGB')", "'WEBP'");
    const auto jpegOf = [&](int width, int height) {
        // Behind the frame marker come two bytes of length and one of precision, so the size
        // starts at offset 5, height first.
        return Patch(jpeg, Find(jpeg, {0xFF, 0xC0}) + 5, Numbers(2, {height, width}, true));
    };
    // At 16000 a side the claim is 256 million pixels from a tiny file, refused as corrupt. At
    // 60000 it is 3.6 billion, refused for its memory alone.
    for (const auto& [side, expected] : {std::pair(16000, Status::Corrupt), std::pair(60000, Status::OutOfMemory)}) {
        const Bytes hugeBmp = Patch(bmp, 18, Numbers(4, {side, side}));
        for (const Bytes& file : {jpegOf(side, side), Png(side, side, 8, 2, false, Bytes(100)), hugeBmp,
                                  Patch(hugeBmp, 30, {1 /* RLE */}), Patch(gif, 6, Numbers(2, {side, side}))})
            EXPECT_EQ(HeaderStatus(file), expected) << side << " in " << testing::PrintToString(Cut(file, 4));
    }
    // This WebP frame header has 14 bits for each side, at most 16383, so the larger claim of the
    // loop cannot be made here.
    EXPECT_EQ(HeaderStatus(Patch(webp, 26, Numbers(2, {16000, 16000}))), Status::Corrupt);
    // 48 million pixels are plausible for a camera, so the header is accepted even though few of
    // them are in the file.
    EXPECT_EQ(HeaderStatus(jpegOf(8000, 6000)), Status::Ok) << "as a photo that was cut short";
}

TEST(Formats, LargeFlatPicturesAreBelieved)
{
    // One colour over 56 million pixels packs into very little data, so a small file alone must
    // not count as a false claim.
    for (const char* arguments :
         {"'JPEG', progressive=True", "'PNG'", "'GIF'", "'TIFF', compression='tiff_adobe_deflate'"})
        EXPECT_EQ(HeaderStatus(PillowWrites("Image.new('L', (8000, 7000))", arguments)), Status::Ok) << arguments;
    EXPECT_EQ(HeaderStatus(PillowWrites("Image.new('1', (8000, 7000))", "'TIFF', compression='group4'")), Status::Ok);
}

TEST(Formats, WrittenFilesOpenElsewhere)
{
    // Thirteen pixels take 52 or 39 bytes, so a stride of 55 leaves padding behind each row and
    // starts every other row at an odd offset.
    constexpr int kWidth = 13, kHeight = 7, kStride = 55;
    Bytes source(kStride * kHeight);
    for (const Layout layout : {Layout::Bgr24, Layout::Bgra32, Layout::Bgrx32}) {
        for (const Format format : {Format::Jpeg, Format::Png, Format::Bmp, Format::Tiff}) {
            SCOPED_TRACE(testing::Message() << "layout " << int(layout) << ", format " << int(format));
            const bool keepsAlpha = layout == Layout::Bgra32 && (format == Format::Png || format == Format::Tiff);
            Pixels expected;
            for (int i = 0; i < kWidth * kHeight; ++i) {
                const int x = i % kWidth, y = i / kWidth;
                // The steps are small enough that no channel carries into the next: red reaches at
                // most 0xC0 + 12 * 2 + 6 * 3 = 234, and alpha 12 * 2 + 6 * 16 = 120.
                const DWORD pixel = 0x00C06010 + x * 0x02020202 + y * 0x10030303;
                const int size = BytesPerPixel(layout);
                source = Patch(source, y * kStride + x * size, Numbers(size, {pixel}));
                expected.push_back(keepsAlpha ? pixel : pixel | kBlack);
            }
            // The buffer starts with other content, which the written file must replace and not
            // follow.
            Bytes file = Text("replaced");
            ASSERT_EQ(WritePicture(format, {source.data(), kWidth, kHeight, kStride, layout}, {100, {300, 150}}, file),
                      Status::Ok);
            // JPEG is lossy even at quality 100, so its channels may be off by 2; the other
            // formats must match exactly.
            EXPECT_LE(Distance(PillowReads(file), expected), format == Format::Jpeg ? 2 : 0);
            const Header header = HeaderOf(file);
            EXPECT_EQ(header.format, format);
            // PNG and BMP store whole pixels per metre. 150 dpi is 5905.5 of them, and rounding
            // either way gives 149.987 or 150.012.
            EXPECT_NEAR(header.resolution.x, 300, 0.02);
            EXPECT_NEAR(header.resolution.y, 150, 0.02);
        }
    }
}

TEST(Formats, WhatCannotBeWrittenIsRefused)
{
    const Bytes row(70000 * 4);
    Bytes file;
    // GIF files can be read but not written.
    EXPECT_EQ(WritePicture(Format::Gif, {row.data(), 1, 1, 4}, {}, file), Status::UnknownFormat);
    EXPECT_EQ(WritePicture(Format::Png, {row.data(), 0, 1, 4}, {}, file), Status::InvalidArgument);
    // JPEG stores each side in 16 bits, so 70000 pixels cannot be expressed.
    EXPECT_EQ(WritePicture(Format::Jpeg, {row.data(), 70000, 1, 70000 * 4}, {}, file), Status::InvalidArgument);
}

} // namespace
