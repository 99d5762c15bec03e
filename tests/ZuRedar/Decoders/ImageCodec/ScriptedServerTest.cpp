// The codec-server decoder and encoder over a server that answers from a script.
#include "Utility/ImageCodecs/GdiplusLib.h"
#include "Utility/ImageCodecs/ICImageEncoder.h"
#include "ZuRedar/Decoders/ImageCodec/ImageCodecDecoder.h"
#include "tests/ZuRedar/Decoders/ImageCodec/Items.h"
#include "tests/ZuRedar/Decoders/ImageCodec/Script.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

using namespace testing;
using test::Bytes;

namespace {

// Codes 768 to 770 are translated, while a failure that already is an HRESULT, such as E_ABORT,
// passes through unchanged.
constexpr std::pair<CodecResult, HRESULT> kFailures[] = {
    {768, MakeHResult(0x80070002)}, {769, E_ACCESSDENIED}, {770, E_OUTOFMEMORY}, {E_ABORT, E_ABORT}};

class ScriptedServer : public Test, protected ItemMaker
{
protected:
    ScriptedServer()
    {
        // m_server comes from the folder that m_lib is given, so the script set here is the one
        // that the decoder's calls meet.
        platform::GetExport<SetScriptFunction>(m_server.hModule, "SetScript")(&m_script);
        AddFileInfo(TAGID_ImageWidth, 400);
        AddFileInfo(TAGID_ImageHeight, 300);
    }

    void AddFileInfo(int tag, INT32 value) { m_script.items.push_back(Numbers(CATALOG_FILE_INFO, tag, {value})); }

    // Replaces any earlier decoder, so a changed script takes effect with the next Open. The
    // result starts as E_UNEXPECTED to show up a constructor that leaves it unset.
    HRESULT Open(BOOL bShrinkDecode = FALSE, BOOL bParseExif = TRUE)
    {
        HRESULT hr = E_UNEXPECTED;
        m_decoder.emplace(m_lib, L"any", &hr, bShrinkDecode, bParseExif);
        return hr;
    }

    /// 0 x 0 when the decoder has none.
    Size DecodedSize()
    {
        UINT width = 0;
        UINT height = 0;
        const HRESULT hr = m_decoder->GetSize(&width, &height);
        EXPECT_EQ(hr, width != 0 ? S_OK : E_FAIL);
        return ToSize(width, height);
    }

    HRESULT Decode(UINT size, QZIMG_PIXF format = QZIMG_PIXF_24BPP_RGB)
    {
        // A new zeroed buffer of exactly this size, so bytes that the decoder leaves alone read as
        // 0.
        m_pixels = Bytes(size);
        return m_decoder->Decode(format, m_pixels.data(), size);
    }

    // The order of the members matters. The script comes first and is destroyed last, after the
    // decoder and the libraries that use it, and the folder must exist before the two members that
    // load from it.
    Script m_script;
    const std::wstring m_folder = test::Wide(test::FixtureFolder() / "scripted");
    const freelibrary_t m_server{LoadLibraryInFolder(m_folder.c_str(), L"QZImageCodec.dll")};
    const QZImageCodecDecoder::LibPtr m_lib = std::make_shared<QZImageLib::QZICLib>(m_folder.c_str());
    std::optional<QZImageCodecDecoder> m_decoder;
    Bytes m_pixels;
};

TEST_F(ScriptedServer, OpeningFailsWithTheListOrForAPngButNotForAnUnusableList)
{
    EXPECT_EQ(Open(), S_OK);
    EXPECT_EQ(m_script.catalogs, 135);
    // An unusable list is no failure to open, but it leaves the decoder without a size. Without
    // Exif only catalogue 1 is asked for, instead of 135.
    m_script.listStatus = 0;
    EXPECT_EQ(Open(FALSE, FALSE), S_OK);
    EXPECT_EQ(m_script.catalogs, 1);
    EXPECT_EQ(DecodedSize(), Size());

    for (const auto& [code, hr] : kFailures) {
        m_script.code = code;
        EXPECT_EQ(Open(), hr);
    }
    // Assigning a whole script also resets the code to S_OK and the list to usable, so E_FAIL can
    // only come from what this script says.
    m_script = {.format = CODEC_FORMAT_PNG};
    EXPECT_EQ(Open(), E_FAIL);
}

TEST_F(ScriptedServer, DecodingMapsTheCodesAndRefusesASmallDestination)
{
    Open();
    // A row of 400 * 3 = 1200 bytes needs no padding, so 360000 bytes are enough and one less is
    // refused.
    EXPECT_EQ(Decode(400 * 300 * 3 - 1), E_INVALIDARG);
    // 256 and 257 have meanings of their own, 258 comes back as it is, and the last pair stands
    // for the codes that opening maps too.
    for (const auto& [code, hr] : {std::pair(256, E_FAIL), {257, E_NOTIMPL}, {258, 258}, kFailures[0]}) {
        m_script.code = code;
        EXPECT_EQ(Decode(400 * 300 * 3), hr);
    }
}

TEST_F(ScriptedServer, OnlyCameraRawShrinks)
{
    Open(TRUE);
    EXPECT_EQ(DecodedSize(), (Size{400, 300}));
    m_script.format = CODEC_FORMAT_RAW;
    Open(TRUE);
    // A raw file opened for shrinking has no size until the server names the shrunk one; the 400 x
    // 300 of the whole picture is not used in its place.
    EXPECT_EQ(DecodedSize(), Size());

    AddFileInfo(TAGID_CUSTOM_ShrinkWidth, 201);
    AddFileInfo(TAGID_CUSTOM_ShrinkHeight, 150);
    AddFileInfo(TAGID_CUSTOM_RawSDKMode, 5);
    Open(TRUE);
    QZImageInfo info{sizeof info};
    EXPECT_EQ(m_decoder->GetInfo(&info), S_OK);
    // GetInfo keeps telling the size of the whole picture.
    EXPECT_EQ(info.nWidth, 400U);
    IQZImageDecoder::BufferPtr buffer;
    EXPECT_EQ(m_decoder->DecodeToTargetSize(QZIMG_PIXF_24BPP_RGB, 64, &buffer), S_OK);
    const DecodeParam& param = m_script.decodeParam;
    // The server is asked for the shrunk size, not for the target of 64: the height is 150, and
    // the stride is 201 * 3 = 603 rounded up to 604. The mode 5 is passed on from the file's own
    // items.
    EXPECT_THAT((std::array<int, 5>{param.bShrink, param.nRawQuality, param.nRawSDKMode, param.stOutputInfo.nHeight,
                                    param.stOutputInfo.nStride}),
                ElementsAre(1, 6, 5, 150, 604));
}

TEST_F(ScriptedServer, TheNarrowestFittingThumbnailIsChosen)
{
    // A thumbnail fits when it is not empty and no side exceeds the picture's: 100 x 301 is too
    // tall for 400 x 300, and 401 x 10 too wide. Of two equally narrow ones the first wins, so 160
    // x 120 beats 160 x 90. The third value 6 rules out 80 x 60, while 0 and 1 are accepted. When
    // nothing fits, the whole picture is used.
    const std::pair<std::vector<ThumbnailProperty>, Size> cases[] = {
        {{{320, 240, 1}, {160, 120, 0}, {160, 90, 1}}, {160, 120}},
        {{{80, 60, 6}, {320, 240, 1}}, {320, 240}},
        {{{0, 0, 1}, {100, 301, 1}, {320, 240, 1}}, {320, 240}},
        {{{401, 10, 1}}, {400, 300}},
        {{}, {400, 300}},
    };
    for (const auto& [thumbnails, size] : cases) {
        m_script.thumbnails = thumbnails;
        Open();
        m_decoder->SetUseThumbnail(TRUE);
        EXPECT_EQ(DecodedSize(), size);
        m_decoder->SetUseThumbnail(FALSE);
        EXPECT_EQ(DecodedSize(), (Size{400, 300}));
    }
}

TEST_F(ScriptedServer, AThumbnailIsConvertedAndMustHavePixelsThatFit)
{
    m_script.thumbnails = {{1, 2, 0, 7}};
    Open();
    m_decoder->SetUseThumbnail(TRUE);
    // The list promises 1 x 2, but the script's description is still all zero, so the decoded
    // thumbnail has no pixels.
    EXPECT_EQ(Decode(8), E_FAIL);

    // One pixel by two, with 3 bytes a pixel and 4 a row. Bytes 3 and 7 are therefore padding and
    // must not reach the result, where alpha 255 takes their place. In 24 bits the two padded rows
    // also need 8 bytes, so 7 are too few for either format.
    m_script.thumbnailInfo = {1, 2, 3, 4};
    EXPECT_EQ(Decode(7), E_INVALIDARG);
    EXPECT_EQ(Decode(7, QZIMG_PIXF_32BPP_ARGB), E_INVALIDARG);
    EXPECT_EQ(Decode(8, QZIMG_PIXF{3}), E_INVALIDARG);
    EXPECT_EQ(Decode(8, QZIMG_PIXF_32BPP_ARGB), S_OK);
    EXPECT_THAT(m_pixels, ElementsAre(0, 1, 2, 255, 4, 5, 6, 255));
    EXPECT_EQ(m_script.thumbnailIndex, 7U);

    // Two pixels of 4 bytes in one row. Going to 24 bits drops the fourth byte of each, and the 6
    // bytes left are padded to 8.
    m_script.thumbnailInfo = {2, 1, 4, 8};
    EXPECT_EQ(Decode(8), S_OK);
    EXPECT_THAT(m_pixels, ElementsAre(0, 1, 2, 4, 5, 6, 0, 0));
    m_script.code = 770;
    EXPECT_EQ(Decode(8), E_OUTOFMEMORY);
}

TEST_F(ScriptedServer, ReopeningKeepsThumbnailModeAndNothingOfTheEarlierFile)
{
    m_script.thumbnails = {{160, 120}};
    Open();
    m_decoder->SetUseThumbnail(TRUE);
    // The first file here has no thumbnail and the second only one larger than the picture, so an
    // answer of 160 x 120 would be left over from the file opened before. The third shows that the
    // mode is still on.
    const std::pair<std::vector<ThumbnailProperty>, Size> files[] = {
        {{}, {400, 300}}, {{{500, 500}}, {400, 300}}, {{{40, 30}}, {40, 30}}};
    for (const auto& [thumbnails, size] : files) {
        m_script.thumbnails = thumbnails;
        EXPECT_EQ(m_decoder->LoadImage(L"other", FALSE, FALSE), S_OK);
        EXPECT_EQ(DecodedSize(), size);
    }
    // The file opened first had its Exif parsed, but the later loads pass FALSE for both flags, so
    // none may remain.
    EXPECT_EQ(m_decoder->GetExifInfo(nullptr), E_FAIL);
}

TEST_F(ScriptedServer, ExifValuesBecomePropertyItems)
{
    m_script.items.insert(m_script.items.end(), {Text(CATALOG_EXIF_MAIN, TAGID_Make, std::string_view("Ab", 3)),
                                                 Numbers(CATALOG_EXIF_PHOTO, TAGID_ISOSpeedRatings, {100, 65535}),
                                                 Numbers(CATALOG_MAKER_NOTE, TAGID_MAKERNOTE_ISO, {400}),
                                                 Numbers(CATALOG_EXIF_PHOTO, TAGID_ExposureBias, {-1, 3})});
    Open();
    // Declared before the bitmap, so that GDI+ is still loaded when the bitmap is destroyed.
    QZImageLib::QZGDIPlusLib gdiplus;
    gdiplus.LoadLib();
    Gdiplus::Bitmap bitmap(1, 1, Gdiplus::PixelFormat32bppARGB);
    ASSERT_EQ(m_decoder->GetExifInfo(&bitmap), S_OK);

    // Values that the file lacks are written all the same: the date and the fractions as zeros,
    // the 16-bit ones as 65535. The ISO item holds the maker note's 400, which is 0x0190 and so
    // the bytes 0x90 and 1, not the 100 from Exif. The bias of -1/3 is stored as two signed 32-bit
    // numbers.
    const std::tuple<ExifTag, WORD, Bytes> expected[] = {
        {TAGID_DateTime, 2, Bytes(20)},      {TAGID_ExposureProgram, 3, {255, 255}},
        {TAGID_MeteringMode, 3, {255, 255}}, {TAGID_Flash, 3, {255, 255}},
        {TAGID_Make, 2, {'A', 'b', 0}},      {TAGID_ISOSpeedRatings, 3, {0x90, 1}},
        {TAGID_ExposureTime, 5, Bytes(8)},   {TAGID_FocalLength, 5, Bytes(8)},
        {TAGID_FNumber, 5, Bytes(8)},        {TAGID_ExposureBias, 10, {255, 255, 255, 255, 3, 0, 0, 0}},
    };
    EXPECT_EQ(bitmap.GetPropertyCount(), std::size(expected));
    for (const auto& [tag, type, value] : expected) {
        // GDI+ puts the value right behind the item's header, so one item would be too small. The
        // other three leave room for the longest value, the 20 bytes of the date.
        Gdiplus::PropertyItem item[4];
        ASSERT_EQ(bitmap.GetPropertyItem(tag, sizeof item[0] + value.size(), item), Gdiplus::Ok) << tag;
        EXPECT_EQ(item->type, type) << tag;
        EXPECT_THAT(value, ElementsAreArray(static_cast<const BYTE*>(item->value), item->length)) << tag;
    }
}

TEST_F(ScriptedServer, TheEncoderMapsTheCodesAndAsksForATransformOnlyWhenItNeedsOne)
{
    std::shared_ptr<QZImageLib::IQZImageBuffer> source;
    MakeImageBuffer<QZImageLib::QZImageBuffer>(source, QZIMG_PIXF_24BPP_RGB, 4, 3);
    QZImageLib::QZICImageEncoder encoder(m_lib, source, nullptr);
    Bytes bytes;
    QZImageRawBuffer output(&bytes, nullptr);
    const auto encode = [&](DWORD orientation = 1, double percent = 100) {
        return encoder.Encode(&output, QZIMG_PIXF_24BPP_RGB, QZIMG_ENCTYPE_JPEG, orientation, percent);
    };

    // The server reports success but a size of 0, which the encoder must not pass off as a
    // picture.
    EXPECT_EQ(encode(), E_UNEXPECTED);
    m_script.encodedSize = 5;
    // Orientation 6 and a scale of 50 percent both need a transform, which this server does not
    // offer. The plain call after them succeeds because it never asks for one.
    EXPECT_EQ(encode(6), E_NOINTERFACE);
    EXPECT_EQ(encode(1, 50), E_NOINTERFACE);
    EXPECT_EQ(encode(), S_OK);
    EXPECT_EQ(bytes.size(), 5U);
    // With nothing to transform, the server is handed the source's own pixels and no copy.
    EXPECT_EQ(m_script.encodedPixels, LockedImage(source).pBits);
    for (const auto& [code, hr] : kFailures) {
        m_script.code = code;
        EXPECT_EQ(encode(), hr);
        EXPECT_EQ(encoder.EncodeToFile(L"any", QZIMG_PIXF_24BPP_RGB, QZIMG_ENCTYPE_JPEG, 1, 100), hr);
    }
}

} // namespace
