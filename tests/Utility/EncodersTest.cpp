// The GDI+ encoder and the JPEG library's, most of which Python cannot reach.
#include "Utility/ImageCodecs/GDIPlusImageEncoder.h"
#include "ZuRedar/Factory/FactoryCalls.h"
#include "platform/formats/Formats.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <map>

using QZImageLib::IQZImageEncoder;

namespace {

// Source pixels are 32-bit with alpha, while the JPEG encodes that succeed here ask for this
// format, so they also take the conversion down to three bytes a pixel.
constexpr QZIMG_PIXF k24Bit = QZIMG_PIXF_24BPP_RGB;
constexpr QZIMG_PIXF kArgb = QZIMG_PIXF_32BPP_ARGB;

/// 40 x 32 B,G,R,A pixels of the caller's: white in the top left quarter, and black elsewhere.
class Encoders : public testing::Test
{
protected:
    Encoders()
    {
        // As little-endian DWORDs, both values have an alpha of 255. One white quarter is enough
        // to tell the eight orientations apart by corner and size, apart from mirrored pairs such
        // as 1 and 5, which differ in size only.
        for (int i = 0; i < 40 * 32; ++i)
            m_pixels.push_back(i % 40 < 20 && i / 40 < 16 ? 0xFFFFFFFF : 0xFF000000);
        // The vector is filled before its address is handed over, since a later push_back could
        // move the storage. The stride of 160 is 40 pixels of 4 bytes.
        MakeImageBuffer<QZImageLib::QZImageBuffer>(m_source, kArgb, 40, 32, 160, m_pixels.data());
    }

    EncoderPtr Create(QZIMG_ENGINE engine)
    {
        EncoderPtr encoder;
        // EXPECT, not ASSERT, because ASSERT_EQ returns without a value and this method has to
        // return the encoder.
        EXPECT_EQ(FactoryCreateImageEncoder(engine, QZIMG_ENCTYPE_JPEG, m_source, &encoder), S_OK);
        return encoder;
    }

    HRESULT Encode(IQZImageEncoder& encoder, QZIMG_PIXF format, QZIMG_ENCTYPE type, DWORD orientation, double percent)
    {
        // The raw buffer writes into m_encoded, which is where the tests look for the result once
        // the call returns.
        QZImageRawBuffer buffer(&m_encoded, nullptr);
        return encoder.Encode(&buffer, format, type, orientation, percent);
    }

    /// The size of an encoded picture, and which of its corners is white: 0 to 3, in reading order.
    static std::pair<Size, int> Inspect(const test::Bytes& encoded)
    {
        const auto source = formats::Source::FromMemory(encoded);
        formats::Header header;
        formats::ReadHeader(source, header);
        const auto picture = primitives::Picture::Allocate(header.size, primitives::Layout::Bgr24);
        const primitives::PixelView& view = picture.View();
        // A failed read reports corner 0, the same as white in the top left, so callers compare
        // the size along with the corner.
        if (formats::ReadPixels(source, view) != formats::Status::Ok)
            return {};
        // The corner's quotient by 2 picks the first or last row and its remainder the first or
        // last column, three bytes a pixel. Corner 2, for instance, is the last row's first pixel.
        // Only the blue byte is read, and the limit of 200 leaves room for JPEG's losses. The
        // result is 4 when no corner is white, and the bound is tested before the pixel is read.
        int corner = 0;
        while (corner < 4 && view.Row(corner / 2 * (view.height - 1))[corner % 2 * (view.width - 1) * 3] < 200)
            ++corner;
        return {header.size, corner};
    }

    std::vector<DWORD> m_pixels;
    std::shared_ptr<QZImageLib::IQZImageBuffer> m_source;
    test::Bytes m_encoded;
};

TEST_F(Encoders, ScaleAndTurnAlikeIntoMemoryAndFiles)
{
    const test::TempFolder folder;
    // Indexed by orientation, with 0 treated like 1. Orientation 6, a quarter turn clockwise,
    // takes the top left to the top right, which is corner 1.
    constexpr int kWhiteCorner[] = {0, 0, 1, 3, 2, 0, 1, 3, 2};
    for (const QZIMG_ENGINE engine : {QZIMG_ENGINE_GDIPLUS, QZIMG_ENGINE_IJL}) {
        // One encoder serves all nine orientations in memory and on disk, so anything it carried
        // over from one call to the next would show up as a wrong size or corner.
        const EncoderPtr encoder = Create(engine);
        for (DWORD orientation = 0; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "engine " << engine << ", orientation " << orientation);
            // Sizes are truncated, not rounded: 56 percent of 40 is 22.4 and of 32 is 17.92,
            // giving 22 x 17. Orientations 5 to 8 exchange the axes and so the two sides.
            const std::pair expected(orientation < 5 ? Size{22, 17} : Size{17, 22}, kWhiteCorner[orientation]);
            ASSERT_EQ(Encode(*encoder, k24Bit, QZIMG_ENCTYPE_JPEG, orientation, 56.0), S_OK);
            EXPECT_EQ(Inspect(m_encoded), expected);
            // FF D9 is JPEG's end-of-image marker. Finding it in the last two bytes shows that the
            // stream is complete and that no spare buffer space follows it.
            EXPECT_THAT(std::span(m_encoded).last(2), testing::ElementsAre(0xFF, 0xD9));
            ASSERT_EQ(
                encoder->EncodeToFile(test::Wide(folder / "a").c_str(), k24Bit, QZIMG_ENCTYPE_JPEG, orientation, 56.0),
                S_OK);
            EXPECT_EQ(Inspect(test::ReadBytes(folder / "a")), expected);
        }
        // The subfolder "no" is never created, so the file cannot be opened. Only failure is
        // required, not one particular code for both engines.
        EXPECT_TRUE(
            FAILED(encoder->EncodeToFile(test::Wide(folder / "no/a").c_str(), k24Bit, QZIMG_ENCTYPE_JPEG, 1, 100.0)));
    }
}

TEST_F(Encoders, TurningLeavesTheCallersPixelsAlone)
{
    // The format is the source's own and the scale is 100 percent, so neither a conversion nor a
    // resize calls for a second buffer. A half turn also keeps the size, so one done in place
    // would fit the caller's memory and go unnoticed without this copy to compare with.
    const std::vector<DWORD> before = m_pixels;
    for (const QZIMG_ENCTYPE type : {QZIMG_ENCTYPE_PNG, QZIMG_ENCTYPE_BMP}) {
        ASSERT_EQ(Encode(*Create(QZIMG_ENGINE_GDIPLUS), kArgb, type, 3, 100.0), S_OK);
        EXPECT_EQ(Inspect(m_encoded), std::pair(Size{40, 32}, 3));
        EXPECT_EQ(m_pixels, before);
    }
}

TEST_F(Encoders, Refusals)
{
    // Shared by the three refused calls, so that the check after them shows that none of them left
    // an encoder behind.
    EncoderPtr none;
    EXPECT_EQ(FactoryCreateImageEncoder(QZIMG_ENGINE_IJL, QZIMG_ENCTYPE_PNG, m_source, &none), E_INVALIDARG);
    EXPECT_EQ(FactoryCreateImageEncoder(static_cast<QZIMG_ENGINE>(3), QZIMG_ENCTYPE_JPEG, m_source, &none),
              E_INVALIDARG);
    EXPECT_EQ(FactoryCreateImageEncoder(QZIMG_ENGINE_GDIPLUS, QZIMG_ENCTYPE_JPEG, nullptr, &none), E_POINTER);
    EXPECT_FALSE(none);

    const EncoderPtr gdiplus = Create(QZIMG_ENGINE_GDIPLUS);
    DWORD types[3] = {};
    // Goes in as 0 and comes back as 3, so it is purely an output and not the capacity of the
    // array. The caller has to provide room for the three types.
    DWORD count = 0;
    EXPECT_EQ(gdiplus->GetSupportedEncodeTypes(types, &count), S_OK);
    EXPECT_THAT(std::span(types, count), testing::ElementsAre(1, 2, 3));
    EXPECT_EQ(gdiplus->IsPixelFormatSupported(static_cast<QZIMG_ENCTYPE>(4), k24Bit), E_INVALIDARG);
    // JPEG has no alpha channel, so a format with one is refused, although the source itself is in
    // it.
    EXPECT_EQ(Encode(*gdiplus, kArgb, QZIMG_ENCTYPE_JPEG, 1, 100.0), E_INVALIDARG);
    // One percent of 40 x 32 would be 0.4 x 0.32, less than a pixel each way.
    EXPECT_EQ(Encode(*gdiplus, k24Bit, QZIMG_ENCTYPE_JPEG, 1, 1.0), E_INVALIDARG);
    // Orientations end at 8. The code for going past them is E_FAIL, unlike the E_INVALIDARG of
    // the refusals above.
    EXPECT_EQ(Encode(*Create(QZIMG_ENGINE_IJL), k24Bit, QZIMG_ENCTYPE_JPEG, 9, 100.0), E_FAIL);
    // Has to stay last: the lock lasts to the end of the test, and while it is held an otherwise
    // valid encode is denied access to the pixels.
    const LockedImage lockedElsewhere(m_source);
    EXPECT_EQ(Encode(*gdiplus, k24Bit, QZIMG_ENCTYPE_JPEG, 1, 100.0), E_ACCESSDENIED);
}

/// Holds an ISO speed, an exposure bias, an f-number and a make, and a flash value of the wrong type.
class CameraMetadata : public IQZImageMetadata
{
public:
    HRESULT GetCount(UINT* count) override { return StoreResult(count, m_types.size()); }
    // S_FALSE is a success code, so a caller that tests with SUCCEEDED would take a missing key
    // for a present one.
    HRESULT HasItem(DWORD key) override { return m_types.contains(key) ? S_OK : S_FALSE; }
    // The map's at() throws for a key it does not hold, so HasItem has to be asked first.
    HRESULT GetItemType(DWORD key, DWORD* type) override { return StoreResult(type, m_types.at(key)); }
    HRESULT GetINT32(DWORD, INT32* value) override { return StoreResult(value, 1); }
    // Too large for 16 bits on purpose: the encoder keeps the low half, 0x0190 or 400, which the
    // test finds as the bytes 90 01.
    HRESULT GetUINT32(DWORD, UINT32* value) override { return StoreResult(value, 0x10190); }
    // Two 32-bit halves in one number: the low one, 0xFFFFFFFF, is the numerator -1 and the high
    // one, 3, the denominator, so the value reads -1/3.
    HRESULT GetINT64(DWORD, INT64* value) override { return StoreResult(value, 0x3FFFFFFFF); }
    // This failure costs the item its place in the picture but must not fail the encode.
    HRESULT GetUINT64(DWORD, UINT64*) override { return E_FAIL; }
    // The length leaves out the terminating zero, yet the encoded property has to end with one.
    HRESULT GetASCIIStringLength(DWORD, UINT* length) override { return StoreResult(length, 3); }
    HRESULT GetBlob(DWORD, BYTE*, UINT, UINT*) override { return E_FAIL; }
    HRESULT GetBlobSize(DWORD, UINT*) override { return E_FAIL; }

    HRESULT GetASCIIString(DWORD, char* text, UINT capacity, UINT* length) override
    {
        // std::string::copy writes at most capacity characters and no terminator, and returns how
        // many it wrote, so the encoder cannot count on a zero after the text.
        return StoreResult(length, std::string("Ace").copy(text, capacity));
    }

private:
    // Pairs each key with the type code that GetItemType reports. The getters ignore their key, so
    // the value handed out depends only on which getter is called.
    std::map<DWORD, DWORD> m_types = {{13, 2}, {14, 3}, {17, 4}, {23, 5}, {12, 1}};
};

TEST_F(Encoders, GdiplusCopiesTheMetadataItemsThatWork)
{
    // Built directly, because the factory call that Create uses has no parameter for metadata.
    QZImageLib::QZGDIPlusImageEncoder encoder(std::make_shared<QZImageLib::QZGDIPlusLib>(), m_source,
                                              std::make_shared<CameraMetadata>(), nullptr);
    ASSERT_EQ(Encode(encoder, k24Bit, QZIMG_ENCTYPE_JPEG, 1, 100.0), S_OK);
    formats::Metadata metadata;
    formats::ReadMetadata(formats::Source::FromMemory(m_encoded), metadata);
    using testing::FieldsAre;
    // The matcher allows exactly these three, so the item whose getter fails and the one of the
    // wrong type have to be absent. Types 2, 3 and 10 are Exif's ASCII, SHORT and SRATIONAL.
    EXPECT_THAT(metadata.properties,
                testing::UnorderedElementsAre(FieldsAre(0x010F, 2, test::Bytes{'A', 'c', 'e', 0}),
                                              FieldsAre(0x8827, 3, test::Bytes{0x90, 0x01}),
                                              FieldsAre(0x9204, 10, test::Bytes{255, 255, 255, 255, 3, 0, 0, 0})));
}

} // namespace
