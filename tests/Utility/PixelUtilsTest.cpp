/*
 * Checks turning, resizing, scaling and colour conversion on buffers of noise, where a misplaced
 * pixel is likely to show. Expected results come from a table of positions, a direct call to the
 * resampler or figures worked out by hand. Image buffers are read and written under LockedImage,
 * whose lifetime matters, because a buffer locked elsewhere cannot be scaled.
 */
#include "Utility/ImageCodecs/PixelUtils.h"

#include "platform/primitives/Resample.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace QZImageUtils;
using primitives::Filter;

namespace {

ImageBufferPtr NoiseBuffer(QZIMG_PIXF format, UINT width, UINT height)
{
    ImageBufferPtr buffer;
    MakeImageBuffer<QZImageLib::QZImageBuffer>(buffer, format, width, height);
    const LockedImage image(buffer);
    // Fills nSize bytes, so any padding at the ends of rows is noise as well. The lock ends when
    // the function returns, which leaves the buffer free for the caller.
    std::ranges::copy(test::Noise(image.nSize), image.pBits);
    return buffer;
}

test::Bytes PixelAt(const ImageBits& image, int x, int y)
{
    const int size = BytesPerPixelForFormat(image.eFormat);
    const BYTE* pixel = image.pBits + y * image.nStride + x * size;
    return {pixel, pixel + size};
}

TEST(PixelUtils, EveryOrientationPutsEveryPixelInItsPlace)
{
    // Unequal sides make an exchange of width and height visible.
    constexpr int w = 5;
    constexpr int h = 3;
    for (const QZIMG_PIXF format : {QZIMG_PIXF_24BPP_RGB, QZIMG_PIXF_32BPP_ARGB, QZIMG_PIXF_32BPP_RGB}) {
        const auto buffer = NoiseBuffer(format, w, h);
        for (int orientation = 0; orientation <= 8; ++orientation) {
            // Turned before the source is locked below, so the call finds the buffer free.
            const LockedImage upright(RotateImageByOrientation(buffer, orientation));
            const LockedImage source(buffer);
            ASSERT_EQ(upright.hr, S_OK);
            for (int i = 0; i < w * h; ++i) {
                const int x = i % w;
                const int y = i / w;
                // Where the source pixel (x, y) has to land, indexed by orientation. With
                // orientation 6 the pixel (0, 0) goes to (h - 1 - y, x), which is (2, 0), the top
                // right of the 3 x 5 result.
                const std::pair<int, int> places[] = {{x, y},         {x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y},
                                                      {x, h - 1 - y}, {y, x}, {h - 1 - y, x}, {h - 1 - y, w - 1 - x},
                                                      {y, w - 1 - x}};
                test::Bytes expected = PixelAt(source, x, y);
                // The fourth byte carries nothing in this format and has to come out as 0, even
                // for orientations 0 and 1, which move no pixel.
                if (format == QZIMG_PIXF_32BPP_RGB)
                    expected[3] = 0;
                ASSERT_EQ(PixelAt(upright, places[orientation].first, places[orientation].second), expected)
                    << "format " << format << ", orientation " << orientation;
            }
        }
        EXPECT_FALSE(RotateImageByOrientation(buffer, 9));
    }
}

TEST(PixelUtils, ResizingChoosesItsFilterByTheSizes)
{
    const struct
    {
        // Shrinking both sides takes Area, and one side growing while the other shrinks takes
        // Lanczos. The last two rows both double the picture, so the choice between Cubic and
        // Linear there depends on the source's size and not on the ratio.
        primitives::Size from, to;
        Filter filter;
    } cases[] = {
        {{20, 20}, {9, 9}, Filter::Area},   {{5, 5}, {2, 2}, Filter::Area},    {{20, 20}, {40, 9}, Filter::Lanczos},
        {{5, 20}, {10, 40}, Filter::Cubic}, {{3, 9}, {6, 18}, Filter::Linear},
    };
    for (const auto& [from, to, filter] : cases) {
        const auto buffer = NoiseBuffer(QZIMG_PIXF_32BPP_ARGB, from.width, from.height);
        const LockedImage result(ResizeImage(buffer, to.width, to.height));
        test::Bytes expected(to.width * to.height * 4);
        // The temporary lock lasts until the end of this statement, so the source pixels stay
        // valid throughout the resampling. Rows of four-byte pixels need no padding, hence width *
        // 4 as the stride.
        primitives::Resample({LockedImage(buffer).pBits, from.width, from.height, from.width * 4},
                             {expected.data(), to.width, to.height, to.width * 4}, filter,
                             primitives::FourthByte::Resampled);
        EXPECT_EQ(test::Bytes(result.pBits, result.pBits + result.nSize), expected) << from.width << " to " << to.width;
    }
}

TEST(PixelUtils, ScalingTruncatesButKeepsAPixel)
{
    const auto buffer = NoiseBuffer(QZIMG_PIXF_24BPP_RGB, 3, 5);
    // 150 percent of 3 x 5 is 4.5 x 7.5, cut to 4 x 7, and 50 percent gives 1 x 2. A negative
    // scale still leaves one pixel each way.
    for (const auto& [percent, width, height] : {std::tuple(150.0, 4U, 7U), {50.0, 1U, 2U}, {-1.0, 1U, 1U}}) {
        const LockedImage scaled(ScaleImage(buffer, percent));
        EXPECT_EQ(std::pair(scaled.nWidth, scaled.nHeight), std::pair(width, height));
    }
    EXPECT_FALSE(ScaleImage(buffer, 1e300));
    // A buffer already in the wanted format comes back as the same object, not as a copy.
    EXPECT_EQ(ConvertToRGB24(buffer), buffer);
    // Comes last, because the lock is held to the end of the test and would make the earlier calls
    // fail too.
    const LockedImage lockedElsewhere(buffer);
    EXPECT_FALSE(ScaleImage(buffer, 50.0));
}

TEST(PixelUtils, ConversionsCheckSizesAndStrides)
{
    const BYTE narrow[] = {1, 2, 3, 4, 5, 6};
    test::Bytes wide(8);
    EXPECT_EQ(RGBColorSpace24To32(1, 2, narrow, 5, 3, nullptr, 8, 4), E_POINTER);
    // Two rows of 3 bytes need 6, and 5 is one short. The next call fails on the other side, where
    // a stride of 3 cannot hold a four-byte pixel.
    EXPECT_EQ(RGBColorSpace24To32(1, 2, narrow, 5, 3, wide.data(), 8, 4), E_INVALIDARG);
    EXPECT_EQ(RGBColorSpace24To32(1, 2, narrow, 6, 3, wide.data(), 8, 3), E_INVALIDARG);
    // 0x40000000 rows of 4 bytes are 2^32, which wraps to 0 in 32 bits and would then seem to fit
    // the six bytes.
    EXPECT_EQ(RGBColorSpace24To32(1, 0x40000000, narrow, 6, 4, wide.data(), 8, 4), E_INVALIDARG);
    EXPECT_EQ(RGBColorSpace24To32(1, 2, narrow, 6, 3, wide.data(), 8, 4), S_OK);
    EXPECT_EQ(wide, (test::Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

} // namespace
