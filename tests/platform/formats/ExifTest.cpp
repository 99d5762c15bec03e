// Reading metadata from blocks built by hand, and writing it for exiftool to judge.
#include "tests/platform/formats/Fixtures.h"

#include <map>

namespace {

using namespace test;
using namespace formats;
using testing::ElementsAre;
using testing::Key;

using Fields = std::map<DWORD, std::pair<WORD, Bytes>>;

const Bytes kStart{0xFF, 0xD8};

// The result ends right after the Exif segment, so it serves metadata reading and not decoding.
// The two-byte segment length leaves room for a block of at most 65527 bytes.
Bytes JpegWith(const Bytes& exif)
{
    return Join({kStart, Segment(0xE1, Join({Text("Exif"), {0, 0}, exif}))});
}

Metadata MetadataOf(const Bytes& file)
{
    Metadata metadata;
    EXPECT_EQ(ReadMetadata(Source::FromMemory(file), metadata), Status::Ok);
    return metadata;
}

Fields FieldsOf(const Bytes& file)
{
    Fields fields;
    // An id that turns up twice fails the test here, because try_emplace keeps the first entry and
    // reports the second.
    for (const Property& property : MetadataOf(file).properties)
        EXPECT_TRUE(fields.try_emplace(property.id, property.type, property.value).second) << property.id;
    return fields;
}

Bytes Save(const Metadata& metadata)
{
    const Bytes pixel(4);
    Bytes file;
    EXPECT_EQ(WritePicture(Format::Jpeg, {pixel.data(), 1, 1, 4}, {.metadata = &metadata}, file), Status::Ok);
    return file;
}

/// The values that exiftool finds for its arguments, a line each.
std::string Exiftool(const std::string& arguments, const Bytes& file)
{
    // With -s3 exiftool prints bare values without tag names, and -n keeps them as numbers instead
    // of words.
    const Bytes output = OutputOf("exiftool -s3 -n " + arguments + " \"$file\"", file);
    return {output.begin(), output.end()};
}

/// `gap` unused bytes come before everything.
Bytes CameraBlock(bool bigEndian, std::size_t gap = 0)
{
    // Directories are built from the leaves upwards, since a pointer field needs the offset of
    // something already added. The main directory therefore comes last and links to the thumbnail
    // directory as its successor.
    TiffBuilder tiff(bigEndian);
    tiff.Add(Bytes(gap));
    const INT64 thumbnail = tiff.AddDirectory(
        {{0x0103, 3, {6}}, {0x0112, 3, {8}}, {0x0201, 4, {tiff.Add(Text("thumb"))}}, {0x0202, 4, {5}}});
    const INT64 interop = tiff.AddDirectory({{0x0001, 2, {'R', '9', '8', 0}}});
    // The interop directory also uses tag 0x0001. Were its field reported beside the GPS one,
    // FieldsOf would meet a duplicate id.
    const INT64 exif =
        tiff.AddDirectory({{0x9204, 10, {-1, 3}}, {0xA005, 4, {interop}}, {0xA999, 12, {0x0102030405060708}}});
    const INT64 gps = tiff.AddDirectory({{0x0001, 2, {'N', 0}}, {0x0002, 5, {52, 1, 30, 1, 0, 1}}});
    return tiff.Finish(tiff.AddDirectory(
        {{0x0112, 3, {6}}, {0x4746, 8, {1, -2, 3}}, {0x8769, 13, {exif}}, {0x8825, 4, {gps}}}, thumbnail));
}

// Values are expected in little-endian order whatever the block uses. Fields of the thumbnail
// directory get ids of their own (0x0103 becomes 0x5023, 0x0112 becomes 0x5029), its data becomes
// 0x501B, and the pointers to other directories do not appear.
const Fields kCameraFields = {
    {0x0001, {2, {'N', 0}}},
    {0x0002, {5, Numbers(4, {52, 1, 30, 1, 0, 1})}},
    {0x0112, {3, {6, 0}}},
    {0x4746, {8, Numbers(2, {1, -2, 3})}},
    {0x501B, {1, Text("thumb")}},
    {0x5023, {3, {6, 0}}},
    {0x5029, {3, {8, 0}}},
    {0x9204, {10, Numbers(4, {-1, 3})}},
    {0xA999, {12, Numbers(8, {0x0102030405060708})}},
};

TEST(Exif, AllDirectoriesAreReadAndSavedInEitherByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        const Bytes jpeg = JpegWith(CameraBlock(bigEndian));
        EXPECT_EQ(FieldsOf(jpeg), kCameraFields);
        // A gap of 100000 bytes pushes every offset past 16 bits. Such a block is too long for a
        // JPEG segment, so it is read as a file of its own.
        EXPECT_EQ(FieldsOf(CameraBlock(bigEndian, 100000)), kCameraFields) << "as a TIFF file";

        const Bytes saved = Save(MetadataOf(jpeg));
        EXPECT_EQ(FieldsOf(saved), kCameraFields);
        // The latitude is 52/1 degrees, 30/1 minutes and 0/1 seconds, hence 52.5.
        EXPECT_EQ(
            Exiftool("-ExifByteOrder -IFD0:Orientation -IFD1:Orientation -GPS:GPSLatitude -ThumbnailLength", saved),
            std::string(bigEndian ? "MM" : "II") + "\n6\n8\n52.5\n5\n");
    }
}

TEST(Exif, TheSecondPageOfATiffFileIsNoThumbnail)
{
    TiffBuilder tiff(false);
    const INT64 second = tiff.AddDirectory({{0x0100, 3, {2}}});
    EXPECT_THAT(FieldsOf(tiff.Finish(tiff.AddDirectory({{0x0100, 3, {1}}}, second))), ElementsAre(Key(0x0100)));
}

TEST(Exif, DamageCostsOnlyTheFieldsItTouches)
{
    TiffBuilder tiff(false);
    // The first directory lies at offset 8, straight after the header, so both its Exif pointer
    // and its successor lead back to itself. The GPS pointer of -1 becomes 0xFFFFFFFF, far outside
    // the block. Type 0 is invalid, and of the two orientations the first, 6, has to win.
    const Bytes block = tiff.Finish(tiff.AddDirectory(
        {{0x0100, 4, {1}}, {0x0101, 0, {1}}, {0x0112, 3, {6}}, {0x0112, 3, {7}}, {0x8769, 4, {8}}, {0x8825, 4, {-1}}},
        8));
    // Offset 8 holds the number of entries and offset 14 the count of the first entry. 0x40000001
    // numbers of 4 bytes make 0x100000004 bytes, which would pass for 4 if the product were kept
    // in 32 bits.
    const Bytes hugeCounts = Patch(Patch(block, 8, {0xFF, 0xFF}), 14, Numbers(4, {0x40000001}));
    EXPECT_THAT(FieldsOf(JpegWith(block)), ElementsAre(Key(0x0100), Key(0x0112)));
    EXPECT_EQ(FieldsOf(JpegWith(hugeCounts)), (Fields{{0x0112, {3, {6, 0}}}}));

    const Bytes camera = CameraBlock(true);
    // The segment length always fits the shortened block, and the bytes of 1 behind it would show
    // up in any value read beyond its end.
    for (std::size_t size = 0; size < camera.size(); ++size) {
        for (const auto& [id, field] : FieldsOf(Join({JpegWith(Cut(camera, size)), Bytes(100, 1)})))
            EXPECT_EQ(field, kCameraFields.at(id)) << "cut to " << size;
    }
}

TEST(Exif, EachTagIsWrittenIntoItsDirectory)
{
    const Bytes text{'a', 'b', 'c', 'd', 0};
    const Bytes saved = Save({{{0xA434, 2, text},
                               {0x8830, 3, {2, 0}},
                               {0x4746, 3, {5, 0}},
                               {0x9C9B, 1, {'T', 0, 0, 0}},
                               {0x001B, 7, Cut(Text("ASCII"), 9)},
                               {0x000B, 2, text},
                               {0x5032, 2, text}}});
    // The T follows the ExifIFD and GPS lines because exiftool enters those directories at their
    // pointers, 0x8769 and 0x8825, which sort before 0x9C9B.
    EXPECT_EQ(Exiftool("-G1 -s -EXIF:all", saved),
              "IFD0 abcd\nIFD0 5\nExifIFD 2\nExifIFD abcd\nGPS \nIFD0 T\nIFD1 abcd\n");
}

TEST(Exif, OffsetsAndBadFieldsAreNeverStored)
{
    // Only the empty text is valid. The others have an id beyond 16 bits, an unknown type, three
    // bytes where shorts need an even number, and a thumbnail without data.
    Metadata metadata{
        {{0x010E, 2, {}}, {0x1010F, 2, {'x', 0}}, {0x0110, 99, {1}}, {0x0112, 3, {1, 0, 0}}, {0x501B, 1, {}}}};
    for (const DWORD id : {0x0111, 0x0117, 0x0144, 0x014A, 0x0201, 0x0202, 0x5028, 0x8769, 0x8825, 0xA005})
        metadata.properties.push_back({id, 4, Text("AWAY")});
    const Bytes saved = Save(metadata);
    EXPECT_EQ(FieldsOf(saved), (Fields{{0x010E, {2, {}}}}));
    // Find answers the size when nothing matches, so the bytes must not be left anywhere in the
    // file, even unreferenced.
    EXPECT_EQ(Find(saved, Text("AWAY")), saved.size());
}

TEST(Exif, TheLargestFieldsGoWhenNotAllFit)
{
    // One segment holds less than 64 KiB. Dropping the 70000 bytes still leaves 70000 in the other
    // two large fields, so the 40000 must go as well, and then the thumbnail fits.
    EXPECT_THAT(
        FieldsOf(Save(
            {{{0x927C, 7, Bytes(40000)}, {0x501B, 1, Bytes(30000)}, {0x9286, 7, Bytes(70000)}, {0x0112, 3, {1, 0}}}})),
        ElementsAre(Key(0x0112), Key(0x501B)));

    Metadata many;
    // These are 8192 fields of 12 bytes each, 98304 bytes in all. About 5400 can fit, so more than
    // 5000 must survive.
    for (DWORD id = 0xB000; id < 0xD000; ++id)
        many.properties.push_back({id, 1, {1}});
    EXPECT_GT(FieldsOf(Save(many)).size(), 5000);
}

TEST(Exif, AMakerNoteKeepsItsPlaceWhereItCan)
{
    // A directory whose one value is found by its offset in the block.
    const auto saveAt = [](INT64 offset, const Bytes& comment) {
        // The directory takes 18 bytes: 2 for the number of entries, 12 for the entry and 4 for
        // the successor. The text follows at offset + 18, which is true only while the note itself
        // starts at offset.
        const Bytes note =
            Join({Numbers(2, {1, 0x0006, 2}, true), Numbers(4, {6, offset + 18, 0}, true), Text("found"), {0}});
        return Save(
            {{{0x010F, 2, Cut(Text("Canon"), 6)}, {0x927C, 7, note}, {0x9286, 7, comment}}, true, DWORD(offset)});
    };
    for (const INT64 offset : {8, 41, 500})
        EXPECT_EQ(Exiftool("-MakerNotes:all", saveAt(offset, Bytes(1000))), "found\n") << offset;
    EXPECT_EQ(MetadataOf(saveAt(500, {})).makerNoteOffset, 500);
    // Here the place cannot be kept: 40000 bytes fit neither before offset 30000 nor between the
    // note and the end of a 64 KiB segment. Keeping all the fields matters more than the place.
    EXPECT_THAT(FieldsOf(saveAt(30000, Bytes(40000))), ElementsAre(Key(0x010F), Key(0x927C), Key(0x9286)));
}

TEST(Exif, AColourProfileSpansSegments)
{
    const auto piece = [](BYTE number, const char* text) {
        return Segment(0xE2, Join({Text("ICC_PROFILE"), {0, number, 2}, Text(text)}));
    };
    // The pieces arrive in reverse and must be joined by their numbers. A profile with one of its
    // two pieces missing is dropped whole.
    EXPECT_EQ(FieldsOf(Join({kStart, piece(2, "two"), piece(1, "one")})), (Fields{{0x8773, {1, Text("onetwo")}}}));
    EXPECT_TRUE(FieldsOf(Join({kStart, piece(1, "one")})).empty());

    // Noise gets the signature and the colour space at the places where an ICC header keeps them.
    // At 140000 bytes it needs three segments, and a CMYK profile is not stored with an RGB
    // picture.
    const Bytes profile = Patch(Patch(Noise(140000), 36, Text("acsp")), 16, Text("RGB "));
    EXPECT_EQ(OutputOf("exiftool -b -ICC_Profile \"$file\" 2>/dev/null", Save({{{0x8773, 1, profile}}})), profile);
    EXPECT_TRUE(FieldsOf(Save({{{0x8773, 1, Patch(profile, 16, Text("CMYK"))}}})).empty());
}

} // namespace
