// The decoder operations that Python does not reach: other pixel formats, scaling, and destinations that are too small.
#include "ZuRedar/Factory/FactoryCalls.h"
#include "platform/formats/Formats.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

namespace {

constexpr QZIMG_PIXF k24Bit = QZIMG_PIXF_24BPP_RGB;
constexpr QZIMG_PIXF kArgb = QZIMG_PIXF_32BPP_ARGB;
constexpr BYTE kUntouched = 0xEE;

class Decoders : public testing::Test
{
protected:
    /// A decoder of one kind over a file whose pixels are all alike.
    DecoderPtr Open(QZIMG_DECODER kind, Size size, formats::Format format = formats::Format::Jpeg,
                    DWORD pixel = 0xFF808080)
    {
        const std::vector<DWORD> pixels(size.width * size.height, pixel);
        test::Bytes encoded;
        formats::WritePicture(format,
                              {reinterpret_cast<const BYTE*>(pixels.data()), size.width, size.height, size.width * 4},
                              {}, encoded);
        DecoderPtr decoder;
        // The counter gives each file a name of its own. A test may hold several decoders at once,
        // and with a shared name a later file would replace one still in use.
        const auto path = m_folder.Write(std::to_string(++m_files) + ".jps", encoded);
        EXPECT_EQ(FactoryCreateFileDecoderOfType(kind, test::Wide(path).c_str(), &decoder), S_OK);
        return decoder;
    }

    test::TempFolder m_folder;
    int m_files = 0;
};

TEST_F(Decoders, EachWritesPaddedRowsAndRefusesOneByteTooFew)
{
    // Five pixels of 3 bytes make 15, padded to 16, so two rows take 32 bytes. The destination
    // below is sized by the same sum.
    const test::Bytes grey(32, 0x80);
    DecoderPtr fake;
    ASSERT_EQ(FactoryCreatePixelBufferDecoder(k24Bit, grey.data(), 5, 2, &fake), S_OK);
    // The second value is what GetDecoderType answers, the third the code for a destination one
    // byte short, which is not the same for all. The 3D photo file is 10 wide because its decoder
    // reports half the width, so every case comes out as 5 x 2.
    const std::tuple<DecoderPtr, int, HRESULT> cases[] = {
        {Open(QZIMG_DECODER_WIC, {5, 2}), 1, E_INVALIDARG},
        {Open(QZIMG_DECODER_3DPHOTO, {10, 2}), 2, E_OUTOFMEMORY},
        {Open(QZIMG_DECODER_GDIPLUS, {5, 2}), 3, E_INVALIDARG},
        {fake, 5, MakeHResult(0x80290105)},
        {Open(QZIMG_DECODER_IJL, {5, 2}), 8, E_INVALIDARG},
    };
    for (const auto& [decoder, expectedKind, tooSmall] : cases) {
        SCOPED_TRACE(expectedKind);
        int kind = 0;
        // A structure size of 16 is refused, and the same decoder must still answer once the size
        // is 12.
        QZImageInfo info = {16};
        EXPECT_EQ(decoder->GetInfo(&info), E_INVALIDARG);
        info.cbSize = 12;
        decoder->GetInfo(&info);
        decoder->GetDecoderType(&kind);
        EXPECT_EQ(std::tuple(kind, info.nWidth, info.nHeight), std::tuple(expectedKind, 5U, 2U));

        test::Bytes pixels(32, kUntouched);
        EXPECT_EQ(decoder->Decode(k24Bit, pixels.data(), 31), tooSmall);
        EXPECT_TRUE(FAILED(decoder->Decode(static_cast<QZIMG_PIXF>(3), pixels.data(), 32)));
        // Both refusals, the one for size and the one for format, have to come before the first
        // byte is written.
        EXPECT_THAT(pixels, testing::Each(kUntouched));
        EXPECT_EQ(decoder->Decode(k24Bit, pixels.data(), 32), S_OK);
        // The last row starts at byte 16 and has 15 bytes of pixels. Byte 31 is padding, and its
        // value is left open.
        EXPECT_THAT(std::span(pixels).subspan(16, 15), testing::Each(0x80));
    }
}

TEST_F(Decoders, EachChoosesItsOwnTargetSize)
{
    // IJL picks the smallest of 1/8, 1/4, 1/2 and whole whose two sides both reach the target,
    // rounding sides up: half of 1001 x 999 is 501 x 500, enough for 500 but not for 501, which
    // gets the whole picture. A target of 0 means whole. WIC scales the longer side to the target
    // exactly and never enlarges here. GDI+ and the 3D photo decoder ignore the target, the latter
    // answering its half width, 500.
    const std::tuple<QZIMG_DECODER, UINT, Size> cases[] = {
        {QZIMG_DECODER_IJL, 100, {126, 125}},     {QZIMG_DECODER_IJL, 250, {251, 250}},
        {QZIMG_DECODER_IJL, 500, {501, 500}},     {QZIMG_DECODER_IJL, 501, {1001, 999}},
        {QZIMG_DECODER_IJL, 0, {1001, 999}},      {QZIMG_DECODER_WIC, 100, {100, 99}},
        {QZIMG_DECODER_WIC, 2000, {1001, 999}},   {QZIMG_DECODER_GDIPLUS, 100, {1001, 999}},
        {QZIMG_DECODER_3DPHOTO, 100, {500, 999}},
    };
    for (const auto& [kind, target, expected] : cases) {
        std::shared_ptr<IQZImageBuffer> buffer;
        ASSERT_EQ(Open(kind, {1001, 999})->DecodeToTargetSize(kArgb, target, &buffer), S_OK);
        const LockedImage image(buffer);
        EXPECT_EQ(ToSize(image.nWidth, image.nHeight), expected) << "kind " << kind << ", target " << target;
        // The last pixel shows that the buffer is filled to its end, and that a picture without
        // alpha comes out opaque.
        EXPECT_THAT(std::span(image.pBits, image.nSize).last(4), testing::ElementsAre(0x80, 0x80, 0x80, 0xFF));
    }
}

TEST_F(Decoders, ScalingIsExactOrRefused)
{
    // Here IJL accepts its fractions rounded down: 101 x 99 halves to 50 x 49, and 51 x 50 is
    // refused. The 3D photo decoder takes only its own 50 x 99, which needs 19800 bytes. The
    // buffer for 60 x 99 has 23760, so the size itself is refused, but the one for 9 x 9 has 324
    // and gets the code for a destination too small.
    const std::tuple<QZIMG_DECODER, Size, HRESULT> cases[] = {
        {QZIMG_DECODER_IJL, {50, 49}, S_OK},
        {QZIMG_DECODER_IJL, {12, 12}, S_OK},
        {QZIMG_DECODER_IJL, {51, 50}, E_NOTIMPL},
        {QZIMG_DECODER_WIC, {202, 7}, S_OK},
        {QZIMG_DECODER_GDIPLUS, {7, 200}, S_OK},
        {QZIMG_DECODER_GDIPLUS, {0, 1}, E_INVALIDARG},
        {QZIMG_DECODER_3DPHOTO, {50, 99}, S_OK},
        {QZIMG_DECODER_3DPHOTO, {60, 99}, E_NOTIMPL},
        {QZIMG_DECODER_3DPHOTO, {9, 9}, E_OUTOFMEMORY},
    };
    for (const auto& [kind, size, result] : cases) {
        // At least one element, so that the case of width 0 still passes a real buffer and the
        // check of the pixels has something to look at.
        std::vector<DWORD> pixels(std::max(size.width * size.height, 1));
        EXPECT_EQ(Open(kind, {101, 99})
                      ->DecodeScaled(kArgb, size.width, size.height, reinterpret_cast<BYTE*>(pixels.data()),
                                     pixels.size() * 4),
                  result)
            << "kind " << kind << ", width " << size.width;
        EXPECT_THAT(pixels, testing::Each(result == S_OK ? 0xFF808080 : 0));
    }
}

TEST_F(Decoders, WithoutAlphaGdiplusShowsThePictureOverBlack)
{
    // The pixel is white with alpha 0x80. Over black that gives 255 * 128 / 255 = 0x80, while WIC
    // drops the alpha and keeps 0xFF. Four pixels of 3 bytes fill the 12 bytes without padding.
    for (const auto& [kind, level] : {std::pair(QZIMG_DECODER_GDIPLUS, 0x80), {QZIMG_DECODER_WIC, 0xFF}}) {
        test::Bytes pixels(12);
        EXPECT_EQ(Open(kind, {4, 1}, formats::Format::Png, 0x80FFFFFF)->Decode(k24Bit, pixels.data(), 12), S_OK);
        EXPECT_THAT(pixels, testing::Each(level));
    }
}

TEST_F(Decoders, FourChannelsFromTheJpegLibraryAreRefused)
{
    DecoderPtr decoder;
    ASSERT_EQ(QZImageFactory(test::Wide(test::FixtureFolder()).c_str())
                  .CreateDecoderByType(QZIMG_DECODER_IJL, L"any.jpg", &decoder, FALSE),
              S_OK);
    // The library reports 4 x 4 pixels whatever the name, so 64 bytes are exactly enough at 4
    // bytes a pixel and the refusal cannot be about the size.
    test::Bytes pixels(64);
    EXPECT_EQ(decoder->Decode(kArgb, pixels.data(), 64), E_INVALIDARG);
}

} // namespace
