// JPEG files that are unusual, cut short or hostile.
#include "tests/platform/formats/Fixtures.h"

#include "platform/formats/JpegLibrary.h"
#include "platform/formats/JpegSegments.h"

namespace {

using namespace test;
using formats::Source;
using formats::Status;

// Starts each scan. Inside packed pixel data a 0xFF byte is followed by a zero or a restart
// marker, so this pair does not occur there.
const Bytes kScanMarker{0xFF, 0xDA};

/// A square JPEG file of `side` pixels in `components` samples each, on the library's defaults as `configure` changes
/// them; `fill` gives each row its samples.
template <class Configure, class Fill>
Bytes EncodeSquare(int side, int components, J_COLOR_SPACE given, Configure configure, Fill fill)
{
    // Declared before info, which is built on it, and therefore destroyed after it.
    formats::JpegErrors errors;
    formats::JpegObject<jpeg_compress_struct> info(errors);
    // With a null buffer the library allocates one and enlarges it as needed. It belongs to the
    // caller, who copies the file out of it and releases it with free.
    BYTE* start = nullptr;
    unsigned long size = 0;
    Bytes row(static_cast<std::size_t>(side * components));
    const Status status = errors.trap.Try([&] {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &start, &size);
        info.image_width = info.image_height = side;
        info.input_components = components;
        info.in_color_space = given;
        jpeg_set_defaults(&info);
        // Runs after the defaults, which would overwrite its changes, and before compression
        // starts, which fixes the settings.
        configure(info);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            fill(info.next_scanline, row);
            JSAMPROW rows = row.data();
            jpeg_write_scanlines(&info, &rows, 1);
        }
        jpeg_finish_compress(&info);
    });
    Bytes file(start, start + size);
    std::free(start);
    EXPECT_EQ(status, Status::Ok);
    return file;
}

/// A flat picture of 16 x 16 pixels with these four samples.
Bytes FourChannelJpeg(J_COLOR_SPACE stored, bool adobeMarker, const Bytes& samples)
{
    const auto configure = [&](jpeg_compress_struct& info) {
        jpeg_set_colorspace(&info, stored);
        jpeg_set_quality(&info, 100, TRUE);
        // Must come after jpeg_set_colorspace, which sets this flag itself according to the colour
        // space.
        info.write_Adobe_marker = adobeMarker;
    };
    return EncodeSquare(16, 4, JCS_CMYK, configure, [&](JDIMENSION, Bytes& row) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = samples[x % samples.size()];
    });
}

/// A grey picture of 64 x 64 pixels in `count` scans, from 65 to 127, that restart at each row of blocks: the
/// coefficients are sent one by one, and then refined one by one.
Bytes ProgressiveJpeg(int count)
{
    // Two scans for the first coefficient and one for each of the other 63 make 65, the smallest
    // count that sends everything. The scans beyond that refine the last bit: a count of 100
    // refines coefficients 1 to 35.
    std::vector<jpeg_scan_info> scans;
    const auto add = [&](int first, int last, int high, int low) { scans.push_back({1, {0}, first, last, high, low}); };
    add(0, 0, 0, 1);
    add(0, 0, 1, 0);
    for (int k = 1; k < 64; ++k)
        add(k, k, 0, 1);
    for (int k = 1; static_cast<int>(scans.size()) < count; ++k)
        add(k, k, 1, 0);

    const auto configure = [&](jpeg_compress_struct& info) {
        // The library keeps only a pointer to the script, so the vector must live until
        // EncodeSquare returns.
        info.scan_info = scans.data();
        info.num_scans = count;
        info.restart_in_rows = 1;
    };
    return EncodeSquare(64, 1, JCS_GRAYSCALE, configure, [](JDIMENSION y, Bytes& row) {
        // A fixed scramble of the position gives noise that is the same in each run.
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<BYTE>((x * 7919 + y * 104729) * 2654435761u >> 16);
    });
}

std::size_t ScansIn(const Bytes& file, std::size_t limit = 100)
{
    std::unique_ptr<formats::Input> input;
    EXPECT_EQ(Source::FromMemory(file).Open(input), Status::Ok);
    // A count that fails becomes SIZE_MAX, which no expectation equals.
    return formats::CountJpegScans(*input, limit).value_or(SIZE_MAX);
}

Bytes InsertAt(const Bytes& file, std::size_t offset, const Bytes& more)
{
    return Join({Cut(file, offset), more, Bytes(file.begin() + offset, file.end())});
}

TEST(Jpeg, InksAreInvertedOnlyUnderTheAdobeMarker)
{
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        for (const bool marked : {true, false}) {
            // The unmarked samples are the marked ones subtracted from 255, so both files show the
            // same colour. Each channel is the ink times black over 255: green is 204 * 200 / 255
            // = 160 and blue 255 * 200 / 255 = 200, which gives 00A0C8.
            const Bytes file =
                FourChannelJpeg(stored, marked, marked ? Bytes{0, 204, 255, 200} : Bytes{255, 51, 0, 55});
            EXPECT_EQ(HeaderOf(file).channels, 4);
            EXPECT_LE(Distance(Decode(file), Pixels(16 * 16, 0xFF00A0C8)), 2) << stored << marked;
        }
    }
}

TEST(Jpeg, LargeSegmentsAndStrayBytesArePassedOver)
{
    const Bytes plain = PillowWrites("noise.convert('RGB')", "'JPEG'");
    // A complete small JPEG file padded to the largest content a segment can have. Its own frame
    // and scan markers must not be taken for those of the picture around it.
    const Bytes decoy = Segment(0xE5, Cut(PillowWrites("Image.new('L', (1, 1))", "'JPEG'"), 65533));
    // Among the stray bytes FF 00 is no marker, and the last 0xFF merely precedes the 0xFF that
    // opens the next segment.
    EXPECT_EQ(Decode(InsertAt(plain, 2, Join({decoy, decoy, {1, 0xFF, 0, 0xFF}, decoy}))), PillowReads(plain));
}

TEST(Jpeg, AFileCutAnywhereAfterItsPixelsBeganDecodes)
{
    for (const char* arguments : {"'JPEG'", "'JPEG', progressive=True"}) {
        const Bytes whole = PillowWrites("noise.convert('RGB')", arguments);
        const std::size_t scan = Find(whole, kScanMarker);
        // The scan header follows the two marker bytes, and its length includes the length field.
        // Only the low byte is read, as these headers are far shorter than 256 bytes. A file cut
        // to exactly this size has no pixel byte yet and is refused; one byte more must decode.
        const std::size_t firstPixelByte = scan + 2 + whole[scan + 3];
        for (std::size_t size = 3; size < whole.size(); ++size)
            ASSERT_EQ(Decode(Cut(whole, size)).empty(), size <= firstPixelByte) << arguments << " cut to " << size;
    }

    const Bytes whole = PillowWrites("noise.convert('L')", "'JPEG'");
    // The cut falls halfway through the pixel data. What is missing comes out as middle grey,
    // while the first row of blocks, 8 rows of 37 pixels, must be intact.
    Pixels expected = PillowReads(whole), decoded = Decode(Cut(whole, (Find(whole, kScanMarker) + whole.size()) / 2));
    EXPECT_EQ(decoded.back(), 0xFF808080);
    expected.resize(37 * 8);
    decoded.resize(37 * 8);
    EXPECT_EQ(decoded, expected);
}

TEST(Jpeg, AnAbsurdNumberOfScansIsRefused)
{
    const Bytes whole = PillowWrites("noise.convert('L')", "'JPEG', progressive=True");
    Bytes scans;
    for (int count = 1; count <= 1000; ++count) {
        // A scan header without any data, which claims to refine the last bit of the first
        // coefficient.
        scans = Join({scans, Segment(0xDA, {1, 1, 0, 0, 0, 0x10})});
        if (count == 50 || count == 1000) {
            // The scans go in before the two-byte end marker. Fifty more are tolerated, a thousand
            // are not.
            EXPECT_EQ(Decode(InsertAt(whole, whole.size() - 2, scans)).empty(), count == 1000);
        }
    }
}

std::size_t LastScan(const Bytes& file)
{
    // Each search starts one byte after the last match so that it moves on. Without a scan the
    // result is the size of the file.
    std::size_t last = Find(file, kScanMarker);
    for (std::size_t next = last; next < file.size(); next = Find(file, kScanMarker, next + 1))
        last = next;
    return last;
}

TEST(Jpeg, OneHundredScansDecodeAndOneMoreIsRefused)
{
    const Bytes limit = ProgressiveJpeg(100), over = ProgressiveJpeg(101);
    EXPECT_EQ(Decode(limit), PillowReads(limit));
    EXPECT_TRUE(Decode(over).empty());
    // Half of 64 pixels is 32, so the view fits and the refusal can only come from the number of
    // scans.
    Bytes reduced(32 * 32 * 4);
    EXPECT_EQ(ReadJpegReduced(Source::FromMemory(over), 2, {reduced.data(), 32, 32, 32 * 4}), Status::Corrupt);
}

TEST(Jpeg, ScansAreCountedInTheFirstPictureAlone)
{
    const Bytes over = ProgressiveJpeg(101);
    // The header length is big-endian, counts its own two bytes and starts right after the marker.
    const std::size_t lastHeaderEnd = LastScan(over) + 2 + (over[LastScan(over) + 2] << 8 | over[LastScan(over) + 3]);
    EXPECT_EQ(ScansIn(ProgressiveJpeg(100)), 100);
    EXPECT_EQ(ScansIn(over), 101);
    EXPECT_EQ(ScansIn(ProgressiveJpeg(127)), 101); // the count stops there
    // Counting stops at one more than the limit, which is enough to tell that it was exceeded.
    EXPECT_EQ(ScansIn(over, 10), 11);
    EXPECT_EQ(ScansIn(Join({ProgressiveJpeg(65), over})), 65);
    // A scan counts once its header is complete: one byte less and the last of the 101 is left
    // out.
    EXPECT_EQ(ScansIn(Cut(over, lastHeaderEnd - 1)), 100);
    EXPECT_EQ(ScansIn(Cut(over, lastHeaderEnd)), 101);
    EXPECT_EQ(ScansIn(Text("no picture")), 0);
}

TEST(Jpeg, ReducedDecodingTakesSidesRoundedEitherWay)
{
    const Bytes file = PillowWrites("noise.convert('RGB')", "'JPEG'");
    // A quarter of 37 x 29 is 9.25 x 7.25, so 9 or 10 columns and 7 or 8 rows are accepted.
    const auto reduce = [&](int divisor, int width, int height, Status expected = Status::Ok) {
        Pixels pixels(width * height);
        const primitives::PixelView view{reinterpret_cast<BYTE*>(pixels.data()), width, height, width * 4};
        EXPECT_EQ(ReadJpegReduced(Source::FromMemory(file), divisor, view), expected);
        return pixels;
    };
    // The draft mode of Pillow lets the JPEG decoder do the reducing, here by 4, and yields the
    // rounded-up 10 x 8 pixels.
    const Bytes draft = OutputOf("/usr/bin/python3 -c \"from PIL import Image; picture = Image.open('$file'); "
                                 "picture.draft('RGB', (9, 7)); picture.save('/dev/stdout', 'PNG')\"",
                                 file);
    const Pixels expected = PillowReads(draft);
    ASSERT_EQ(reduce(4, 10, 8), expected);
    const Pixels smaller = reduce(4, 9, 7);
    // The smaller result is the larger one without its last column and row, not a rescaled
    // picture: expected has rows of 10 pixels, smaller has rows of 9.
    for (int i = 0; i < 9 * 7; ++i)
        EXPECT_EQ(smaller[i], expected[i / 9 * 10 + i % 9]);
    reduce(4, 11, 8, Status::SizeMismatch);
    // The sides would suit a third of the picture, so it is the divisor that is refused.
    reduce(3, 12, 9, Status::InvalidArgument);
}

TEST(Jpeg, TheResolutionOfTheExifBlockStandsInForAMissingOne)
{
    TiffBuilder exif(true);
    // Unit 3 means pixels per centimetre. 100/1 times 2.54 is 254 dpi, and 100/2 times 2.54 is
    // 127.
    const Bytes block =
        exif.Finish(exif.AddDirectory({{0x011A, 5, {100, 1}}, {0x011B, 5, {100, 2}}, {0x0128, 3, {3}}}));
    const Bytes plain = PillowWrites("noise.convert('L')", "'JPEG'");
    const auto resolution = HeaderOf(InsertAt(plain, 2, Segment(0xE1, Join({Text("Exif"), {0, 0}, block})))).resolution;
    EXPECT_FLOAT_EQ(resolution.x, 254);
    EXPECT_FLOAT_EQ(resolution.y, 127);
    // With neither a resolution of its own nor an Exif block, the file gets the default.
    EXPECT_EQ(HeaderOf(plain).resolution.x, formats::kDefaultDpi);
}

} // namespace
