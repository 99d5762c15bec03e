// Sorting odd items into the metadata container.
#include "ZuRedar/Decoders/ImageCodec/MetaDataInfo.h"
#include "tests/ZuRedar/Decoders/ImageCodec/Items.h"

#include <gmock/gmock.h>

using namespace testing;

namespace {

// Items only point at their values. The blocks belong to the ItemMaker base and so live as long as
// the test, which lets an item be made inside a call to Fill.
class MetaDataContainer : public Test, protected ItemMaker
{
protected:
    static MetaDataInfo Fill(const std::vector<MetadataItem>& items)
    {
        MetaDataInfo container;
        EXPECT_TRUE(FillMetaData(items.data(), static_cast<int>(items.size()), &container, 255));
        return container;
    }
};

TEST_F(MetaDataContainer, ReadsNoItemBeyondItsSize)
{
    // None of these texts has a terminator. Make, Rating and City lose their last character, which
    // is taken for one, while DateTime and LensModel keep theirs. Software is cut to 79
    // characters.
    const MetaDataInfo container = Fill({
        Text(CATALOG_EXIF_MAIN, TAGID_Make, "Maker"),
        Text(CATALOG_EXIF_MAIN, TAGID_DateTime, "2020"),
        Text(CATALOG_EXIF_MAIN, TAGID_Software, std::string(100, 's')),
        Text(CATALOG_EXIF_PHOTO, TAGID_LensModel, "50\x80"),
        Text(CATALOG_EXIF_PHOTO, TAGID_ISOSpeedRatings, std::string_view("d\0\0\0d\0", 6)),
        Text(CATALOG_EXIF_PHOTO, TAGID_Flash, "ab"),
        Numbers(CATALOG_EXIF_PHOTO, TAGID_ExposureBias, {1}),
        Numbers(CATALOG_FILE_INFO, TAGID_CUSTOM_RAWWhitePointX, {1}),
        Text(CATALOG_XMP, TAGID_XMP_Rating, L"123"),
        Text(CATALOG_XMP, TAGID_XMP_City, L"Oslo"),
        Text(CATALOG_XMP, TAGID_XMP_State, "narrow"),
        {CATALOG_EXIF_MAIN, TAGID_Model, METADATA_TEXT, 10, nullptr},
    });
    EXPECT_EQ(container.exif.Make, "Make");
    EXPECT_STREQ(container.exif.DateTime.data(), "2020");
    EXPECT_EQ(container.exif.Software.data(), std::string(79, 's'));
    EXPECT_EQ(container.exif.LensModel, L"50€");
    EXPECT_THAT(container.exif.ISOSpeedRatings, ElementsAre(100));
    EXPECT_EQ(container.exif.Flash, kAbsent);
    EXPECT_FALSE(container.exif.ExposureBias || container.exif.Model || container.xmp.State);
    EXPECT_EQ(container.file.WhitePointX, 0);
    EXPECT_STREQ(container.xmp.Rating.data(), L"12");
    EXPECT_EQ(container.xmp.City, L"Osl");
}

TEST_F(MetaDataContainer, TellsItemsOfOneTagApartByTheirCatalogue)
{
    // The catalogue is not tested bit by bit: 2 and 32 both lead to the Exif value, but their sum
    // 34 does not, and neither does 3, though 130 and 134 do.
    for (const int catalog : {0, 2, 4, 6, 32, 130, 134})
        EXPECT_EQ(Fill({Numbers(catalog, TAGID_Flash, {9})}).exif.Flash, 9) << catalog;
    for (const int catalog : {1, 3, 8, 16, 34, 64, 128, 256})
        EXPECT_EQ(Fill({Numbers(catalog, TAGID_Flash, {9})}).exif.Flash, kAbsent) << catalog;

    // Tag 11 three times: only the catalogue decides whether it lands in the file, maker note or
    // IPTC part.
    const MetaDataInfo container = Fill({Numbers(1, 11, {4}), Numbers(128, 11, {3, 2}), Text(16, 11, "\x1B%G")});
    EXPECT_EQ(container.file.IccColorSpace, 0);
    EXPECT_THAT(container.makerNote.SensorFormatFactor, FieldsAre(3, 2));
    EXPECT_EQ(container.iptc.HasCodedCharacterSet, 1);
}

TEST_F(MetaDataContainer, IptcTextsAreUtf8OrAnsiAndKeepTheirFirstCharacters)
{
    // The byte 0xF6 alone is not valid UTF-8, so that text is read as ANSI, where it is ö. The
    // limit of Category counts characters, not bytes: three are kept of five, which take ten bytes
    // in UTF-8. A number is no text, so Credit stays empty.
    const IptcInfo iptc = Fill({
                                   Text(CATALOG_IPTC, TAGID_IPTC_City, "Köln"),
                                   Text(CATALOG_IPTC, TAGID_IPTC_Sublocation, "K\xF6ln"),
                                   Text(CATALOG_IPTC, TAGID_IPTC_Category, "äöüßé"),
                                   Text(CATALOG_IPTC, TAGID_IPTC_Caption, std::wstring(3000, L'c')),
                                   Numbers(CATALOG_IPTC, TAGID_IPTC_Credit, {65}),
                               })
                              .iptc;
    EXPECT_EQ(iptc.City, L"Köln");
    EXPECT_EQ(iptc.Sublocation, L"Köln");
    EXPECT_EQ(iptc.Category, L"äöü");
    EXPECT_EQ(iptc.Caption, std::wstring(2000, L'c'));
    EXPECT_FALSE(iptc.Credit);
}

TEST_F(MetaDataContainer, AFaceMayLackItsLaterLines)
{
    const auto face = [&](const wchar_t* text) { return Text(CATALOG_XMP, TAGID_XMP_Face, text); };
    constexpr auto kNone = std::nullopt;
    // Lines are split at the newline, and an empty line counts as a missing one, as in the third
    // face. The faces appear only when a FaceRegions item is there too, even an empty one; without
    // it the single face below is dropped.
    EXPECT_THAT(
        Fill({face(L"r"), face(L"r\nn"), face(L"r\n\nt"), Text(CATALOG_XMP, TAGID_XMP_FaceRegions, L"")}).xmp.Faces,
        Optional(
            ElementsAre(FieldsAre(L"r", kNone, kNone), FieldsAre(L"r", L"n", kNone), FieldsAre(L"r", kNone, L"t"))));
    EXPECT_FALSE(Fill({face(L"r")}).xmp.Faces);
}

} // namespace
