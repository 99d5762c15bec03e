// The real server: through its interfaces, and under the encoder.
#include "Utility/ImageCodecs/ICImageEncoder.h"
#include "ZuRedar/Decoders/ImageCodec/MetaDataInfo.h"
#include "ZuRedar/Factory/ImageFactory.h"
#include "platform/formats/Bytes.h"
#include "platform/formats/Formats.h"
#include "platform/win32/ComPtr.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace primitives;
using namespace testing;
using namespace std::string_literals;
using QZImageLib::QZICLib;
using test::Bytes;
using test::Wide;

namespace {

// Drives the codec server with pictures that it generates itself. The fixture creates the server
// through a QZICLib and asks it for its second interface; its tests write a file to a temporary
// folder, ask for the file's format and pass that on to listing or decoding. Two tests do without
// the fixture: one runs the image factory's encoder and compares what it writes to memory and to
// disk, the other loads the server from a folder of its own. Output buffers are filled with the
// byte below first, so that a stray write shows.
constexpr BYTE kUntouched = 0xA5;

/// Blue grows to the right and green downwards.
void PaintGradient(PixelView pixels)
{
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            // Only the first two bytes of a pixel are set; red, and alpha where there is one, keep
            // what the buffer held.
            BYTE* pixel = pixels.Row(y) + x * BytesPerPixel(pixels.layout);
            // The division is by the width, so the last column stays short of 255: at a width of
            // 41 it gets 255 * 40 / 41 = 248.
            pixel[0] = 255 * x / pixels.width;
            pixel[1] = 255 * y / pixels.height;
        }
    }
}

Bytes MakeFile(Size size, formats::Format format = formats::Format::Jpeg)
{
    const Picture picture = Picture::Allocate(size, Layout::Bgr24);
    PaintGradient(picture.View());
    Bytes file;
    formats::WritePicture(format, picture.View(), {.quality = 100}, file);
    return file;
}

// Puts the segment right behind the two bytes that start a JPEG. The length counts its own two
// bytes but not the marker, high byte first: a content of 300 bytes gives 302, written as 01 2E.
// It has 16 bits, so the content may have 65533 bytes at most.
Bytes WithSegment(Bytes jpeg, BYTE marker, const std::string& content)
{
    const std::size_t length = content.size() + 2;
    // The content goes in first and the header second, at the same place, which leaves the header
    // in front.
    jpeg.insert(jpeg.begin() + 2, content.begin(), content.end());
    jpeg.insert(jpeg.begin() + 2, {0xFF, marker, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)});
    return jpeg;
}

Bytes WithXmp(const std::string& properties)
{
    // The s suffix keeps the zero byte that ends the XMP signature; a plain literal would be cut
    // off there. The prefixes are bound here to the namespaces, so the properties passed in must
    // use these.
    return WithSegment(MakeFile({8, 8}), 0xE1,
                       "http://ns.adobe.com/xap/1.0/\0"s +
                           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                           "xmlns:MP='http://ns.microsoft.com/photo/1.2/' "
                           "xmlns:i='http://ns.microsoft.com/photo/1.2/t/RegionInfo#' "
                           "xmlns:r='http://ns.microsoft.com/photo/1.2/t/Region#' "
                           "xmlns:w='http://www.metadataworkinggroup.com/schemas/regions/' "
                           "xmlns:a='http://ns.adobe.com/xmp/sType/Area#'>" +
                           properties + "</rdf:Description></rdf:RDF></x:xmpmeta>");
}

class CodecServer : public Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_lib.Create(&m_codec.p), S_OK);
        m_extended = QueryAs<IImageCodecEx>(m_codec.p);
    }

    // Every file gets the same name, so a path stands for whatever was written last.
    std::wstring Write(const Bytes& file) { return Wide(m_folder.Write("picture", file)); }

    // Fills the container only when the server hands out a list, so after a failure it still has
    // its initial values, which the tests rely on.
    CodecResult List(const std::wstring& path, int catalogs, MetaDataInfo& container)
    {
        ComPtr<IImageMetadataList> list;
        const CodecFormat format = m_codec->GetImageFormat(path.c_str());
        const CodecResult code = m_extended->GetMetadataList(path.c_str(), catalogs, format, &list.p);
        if (list)
            FillMetaData(list->GetItems()->pItems, list->GetItems()->nCount, &container, catalogs);
        return code;
    }

    // The size is passed apart from the vector, so that a test can declare less room than there
    // really is.
    CodecResult Decode(const std::wstring& path, const ImageBaseInfo& info, Bytes& pixels, INT64 size)
    {
        DecodeParam param{.nImageFormat = m_codec->GetImageFormat(path.c_str()), .stOutputInfo = info};
        ImageData image{.pBuffer = pixels.data(), .llSize = size};
        return m_codec->Decode(path.c_str(), &param, &image);
    }

    test::TempFolder m_folder;
    // Members are destroyed in reverse order, so both interface pointers go before the library
    // object that created them. Keep them declared after it.
    QZICLib m_lib;
    ComPtr<IImageCodec> m_codec;
    ComPtr<IImageCodecEx> m_extended;
};

TEST_F(CodecServer, ListsWhatItCanDecodeAndRefusesTheRest)
{
    using formats::Format;
    const Bytes jpeg = MakeFile({9, 7});
    // Knowing a format and listing a file are separate answers: the JPEG cut to 100 bytes is still
    // recognised as a JPEG, yet cannot be listed.
    const std::tuple<Bytes, CodecFormat, CodecResult> cases[] = {
        {jpeg, CODEC_FORMAT_JPEG, S_OK},
        {MakeFile({9, 7}, Format::Bmp), CODEC_FORMAT_BMP, S_OK},
        {MakeFile({9, 7}, Format::Png), CODEC_FORMAT_PNG, S_OK},
        {MakeFile({90, 70}, Format::Tiff), CODEC_FORMAT_UNKNOWN, E_FAIL},
        {{jpeg.begin(), jpeg.begin() + 100}, CODEC_FORMAT_JPEG, E_FAIL},
        {test::Noise(5000), CODEC_FORMAT_UNKNOWN, E_FAIL},
        {{}, CODEC_FORMAT_UNKNOWN, E_FAIL},
    };
    for (const auto& [file, format, code] : cases) {
        MetaDataInfo container;
        const std::wstring path = Write(file);
        EXPECT_EQ(m_codec->GetImageFormat(path.c_str()), format);
        EXPECT_EQ(List(path, 135, container), code) << format;
        EXPECT_EQ(container.file.ImageWidth, code == S_OK ? 9 : 0);
    }

    MetaDataInfo container;
    // Nobody writes to this pipe, so a plain open for reading would block for good; the server has
    // to refuse it and return.
    ASSERT_EQ(mkfifo((m_folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(List(Wide(m_folder / "missing"), 1, container), CODEC_FILE_NOT_FOUND);
    // A lone dash is a file name like any other here, not standard input.
    EXPECT_EQ(List(L"-", 135, container), CODEC_FILE_NOT_FOUND);
    EXPECT_NE(List(Wide(m_folder / "pipe"), 135, container), S_OK);
    EXPECT_NE(List(Wide(m_folder.Path()), 135, container), S_OK);
}

TEST_F(CodecServer, DecodesIntoTheCallersRowsAndNowhereElse)
{
    // Rows take 16 * 4 = 64 bytes, so a stride of 70 leaves 6 bytes between them. The buffer also
    // runs 100 bytes past the 70 * 8 = 560 that are declared.
    const ImageBaseInfo info{.nWidth = 16, .nHeight = 8, .nBytesPerPixel = 4, .nStride = 70};
    const Bytes blank(70 * 8 + 100, kUntouched);
    Bytes pixels = blank;
    // One byte less than stride times height is refused, as is a picture whose height differs from
    // the requested one. Neither these calls nor the noise may change a byte.
    EXPECT_EQ(Decode(Write(MakeFile({16, 8})), info, pixels, 70 * 8 - 1), E_INVALIDARG);
    EXPECT_EQ(Decode(Write(MakeFile({16, 80})), info, pixels, 70 * 8), CODEC_DECODE_FAILED);
    EXPECT_EQ(Decode(Write(test::Noise(100)), info, pixels, 70 * 8), CODEC_DECODE_UNSUPPORTED);
    EXPECT_EQ(pixels, blank);

    const Bytes jpeg = MakeFile({16, 8});
    Bytes expected = blank;
    // The same pixels decoded without the server. Comparing whole buffers also covers the gaps
    // between rows and the tail.
    formats::ReadPixels(formats::Source::FromMemory(jpeg), {expected.data(), 16, 8, 70});
    EXPECT_EQ(Decode(Write(jpeg), info, pixels, 70 * 8), S_OK);
    EXPECT_EQ(pixels, expected);

    // Without a buffer, Decode only answers the size. Nine pixels of 3 bytes make 27, rounded up
    // to a multiple of 4: 28 for each of 7 rows.
    DecodeParam param{.nImageFormat = CODEC_FORMAT_JPEG};
    ImageData query;
    EXPECT_EQ(m_codec->Decode(Write(MakeFile({9, 7})).c_str(), &param, &query), S_OK);
    EXPECT_EQ(query.llSize, 28 * 7);
}

TEST_F(CodecServer, EncodesIntoNoMoreThanItIsGiven)
{
    Bytes pixels = test::Noise(8 * 8 * 3);
    ImageData source{.pBuffer = pixels.data(), .llSize = 8 * 8 * 3, .stImageBaseInfo = {8, 8, 3, 24}};
    EncodeParam param{.nImageFormat = CODEC_FORMAT_JPEG};
    ImageData output;
    // The first call has no buffer and yields the size needed.
    ASSERT_EQ(m_codec->Encode(&source, &param, &output), S_OK);
    // The decrement shortens both the vector and the size declared to the server, so the second
    // call is exactly one byte short.
    Bytes tooSmall(--output.llSize, kUntouched);
    output.pBuffer = tooSmall.data();
    EXPECT_EQ(m_codec->Encode(&source, &param, &output), E_INVALIDARG);
    EXPECT_THAT(tooSmall, Each(kUntouched));
}

TEST_F(CodecServer, ListsFacesOfEitherSchemaWhateverThePrefixes)
{
    const auto photoRegions = [](const std::string& items) {
        return "<MP:RegionInfo rdf:parseType='Resource'><i:Regions><rdf:Bag>" + items +
               "</rdf:Bag></i:Regions></MP:RegionInfo>";
    };
    const std::string photo = photoRegions("<rdf:li r:Rectangle='0.1, 0.2, 0.3, 0.4' r:PersonDisplayName='Zoë'/>"
                                           "<rdf:li r:Rectangle='0, 0, 1, 1'/>");
    // The first item is no face and must be left out. Here the area is given by its centre, so the
    // left edge is 0.5 - 0.2 / 2 = 0.4 and the top 0.3 - 0.1 / 2 = 0.25. The line feed in the name
    // comes out as a space.
    const std::string workingGroup =
        "<w:Regions rdf:parseType='Resource'><w:RegionList><rdf:Bag><rdf:li w:Type='Focus'/>"
        "<rdf:li rdf:parseType='Resource'><w:Type>Face</w:Type><w:Name>Al&#10;Bo</w:Name>"
        "<w:Area a:x='0.5' a:y='0.3' a:w='0.2' a:h='0.1'/></rdf:li></rdf:Bag></w:RegionList></w:Regions>";
    const auto facesOf = [&](const std::string& properties, int catalogs = CATALOG_XMP) {
        MetaDataInfo container;
        EXPECT_EQ(List(Write(WithXmp(properties)), catalogs, container), S_OK);
        return container.xmp.Faces;
    };

    const auto twoFaces = Optional(ElementsAre(FieldsAre(L"0.1, 0.2, 0.3, 0.4", L"Zoë", L"Face"),
                                               FieldsAre(L"0, 0, 1, 1", std::nullopt, L"Face")));
    EXPECT_THAT(facesOf(photo), twoFaces);
    // With both schemas present the photo regions win, although they come second in the file.
    EXPECT_THAT(facesOf(workingGroup + photo), twoFaces);
    EXPECT_THAT(facesOf(workingGroup), Optional(ElementsAre(FieldsAre(L"0.4, 0.25, 0.2, 0.1", L"Al Bo", L"Face"))));
    // An empty bag gives an empty list, whereas a file without regions, or with XMP that cannot be
    // parsed, gives no list at all; listing succeeds in each case.
    EXPECT_THAT(facesOf(photoRegions("")), Optional(IsEmpty()));
    EXPECT_FALSE(facesOf(""));
    EXPECT_FALSE(facesOf("<broken"));
    // Faces are there only when asked for: the same file yields none with this other mask.
    EXPECT_FALSE(facesOf(photo, 135));
}

// Builds 200000 RIFF headers of 12 bytes, each inside the one before. The size field falls from
// 2400000 to 12, so a parser that calls itself for each level goes 200000 deep. The server must
// survive that and answer that the format is unknown.
TEST_F(CodecServer, StopsAParserThatRecursesWithoutEnd)
{
    Bytes nested;
    for (DWORD left = 200000 * 12; left > 0; left -= 12) {
        nested.insert(nested.end(), {'R', 'I', 'F', 'F'});
        formats::AppendNumber(nested, left, 4);
        nested.insert(nested.end(), {'A', 'V', 'I', ' '});
    }
    EXPECT_EQ(m_codec->GetImageFormat(Write(nested).c_str()), CODEC_FORMAT_UNKNOWN);
}

TEST(CodecEncoder, ScalesTurnsAndWritesTheSameToMemoryAndToAFile)
{
    struct Case
    {
        QZIMG_PIXF format;
        DWORD orientation;
        double percent;
        Size size;
        bool blueFirst, greenFirst; ///< whether the top left corner has these colours
    };
    // The expected corner follows from the gradient: orientation 2 mirrors, which brings the blue
    // right side to the left, and 6 turns the green lower left corner to the top. Orientations 6
    // and 8 swap the sides. Half of 41 x 30 is 20 x 15, with the fraction dropped.
    const Case cases[] = {
        {QZIMG_PIXF_24BPP_RGB, 1, 100, {41, 30}, false, false}, {QZIMG_PIXF_32BPP_ARGB, 2, 50, {20, 15}, true, false},
        {QZIMG_PIXF_24BPP_RGB, 3, 200, {82, 60}, true, true},   {QZIMG_PIXF_32BPP_RGB, 6, 100, {30, 41}, false, true},
        {QZIMG_PIXF_24BPP_RGB, 8, 100, {30, 41}, true, false},
    };
    const test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        std::shared_ptr<QZImageLib::IQZImageBuffer> source;
        MakeImageBuffer<QZImageLib::QZImageBuffer>(source, c.format, 41, 30);
        // The lock lasts only for this statement, so the source is unlocked again before the
        // encoder needs it.
        if (const LockedImage image(source); SUCCEEDED(image.hr))
            PaintGradient({image.pBits, 41, 30, image.nStride, c.format ? Layout::Bgra32 : Layout::Bgr24});
        EncoderPtr encoder;
        ASSERT_EQ(GetImageFactory()->CreateImageEncoder(QZIMG_ENGINE_IMAGECODEC, QZIMG_ENCTYPE_JPEG, source, &encoder),
                  S_OK);
        const auto toFile = [&](const char* name) {
            return encoder->EncodeToFile(Wide(folder / name).c_str(), QZIMG_PIXF_24BPP_RGB, QZIMG_ENCTYPE_JPEG,
                                         c.orientation, c.percent);
        };

        Bytes jpeg;
        QZImageRawBuffer output(&jpeg, nullptr);
        ASSERT_EQ(encoder->Encode(&output, QZIMG_PIXF_24BPP_RGB, QZIMG_ENCTYPE_JPEG, c.orientation, c.percent), S_OK);
        const Picture picture = Picture::Allocate(c.size, Layout::Bgr24);
        ASSERT_EQ(formats::ReadPixels(formats::Source::FromMemory(jpeg), picture.View()), formats::Status::Ok);
        // The gradient ends at 248 or less and scaling and JPEG shift it a little, hence 240 with
        // a tolerance of 20.
        EXPECT_NEAR(picture.View().data[0], c.blueFirst ? 240 : 10, 20);
        EXPECT_NEAR(picture.View().data[1], c.greenFirst ? 240 : 10, 20);

        EXPECT_EQ(toFile("out.jpg"), S_OK);
        EXPECT_EQ(test::ReadBytes(folder / "out.jpg"), jpeg);
        // The folder does not exist, and the encoder does not create it.
        EXPECT_EQ(toFile("missing/out.jpg"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(encoder->Encode(&output, QZIMG_PIXF_32BPP_ARGB, QZIMG_ENCTYPE_JPEG, 1, 100), E_INVALIDARG);
        // Orientations run from 1 to 8.
        EXPECT_EQ(encoder->Encode(&output, QZIMG_PIXF_24BPP_RGB, QZIMG_ENCTYPE_JPEG, 9, 100), E_INVALIDARG);
    }
}

TEST(CodecLibrary, LoadsAPrivateCopyOfTheServer)
{
    const test::TempFolder folder;
    QZICLib lib(Wide(folder.Path()).c_str());
    IImageCodec* codec = nullptr;
    // The folder is still empty. The failure is not remembered: the same object loads the server
    // once the copy is in place.
    EXPECT_EQ(lib.Create(&codec), E_FAIL);

    std::filesystem::copy(test::DistFolder() / "Common/QZImageCodec.so", folder.Path());
    ASSERT_EQ(lib.Create(&codec), S_OK);
    // The library was loaded by Create, so loading it again changes nothing and says so with
    // S_FALSE.
    EXPECT_EQ(lib.LoadLib(), S_FALSE);
    EXPECT_EQ(codec->GetImageFormat(Wide(folder.Write("a", MakeFile({8, 8}))).c_str()), CODEC_FORMAT_JPEG);
    // This pointer is a raw one, so it has to be given back by hand.
    EXPECT_EQ(lib.ReleaseInterface(codec), S_OK);
    EXPECT_EQ(lib.ReleaseInterface(nullptr), E_UNEXPECTED);
}

} // namespace
