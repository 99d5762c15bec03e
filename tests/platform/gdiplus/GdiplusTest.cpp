// The rules of GDI+ that the module's own use does not show.
#include "platform/gdiplus/Gdiplus.h"

#include <gmock/gmock.h>

using namespace Gdiplus;

namespace {

// Starts GDI+ for each test and shuts it down after it, then checks sticky statuses, locks and
// clipping. Bitmaps are locals of the test bodies, so they are destroyed before the shutdown. Two
// tests lay a bitmap over their own array and read the results from that array.
class Bitmaps : public testing::Test
{
protected:
    Bitmaps()
    {
        const GdiplusStartupInput input;
        GdiplusStartup(&m_token, &input, nullptr);
    }
    ~Bitmaps() override { GdiplusShutdown(m_token); }

    ULONG_PTR m_token = 0;
};

TEST_F(Bitmaps, AFailureStaysTheLastStatusUntilItIsRead)
{
    Bitmap bitmap(2, 2, PixelFormat32bppARGB);
    ARGB colour = 0;
    // Column 2 is outside a bitmap of width 2. GetWidth succeeds afterwards but does not clear the
    // failure; reading the status does.
    EXPECT_EQ(bitmap.GetPixel(2, 0, &colour), InvalidParameter);
    EXPECT_EQ(bitmap.GetWidth(), 2U);
    EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(bitmap.GetPropertyItemSize(0x0132), 0U);
    EXPECT_EQ(bitmap.GetLastStatus(), Ok);
    EXPECT_EQ(Bitmap(L"/no/such/file").GetLastStatus(), FileNotFound);
}

TEST_F(Bitmaps, ALockInAnotherFormatIsWrittenBackAndExcludesASecond)
{
    ARGB pixels[] = {0x11223344, 0x55667788};
    Bitmap bitmap(2, 1, 8, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels));
    const Rect second = {1, 0, 1, 1};
    BitmapData data{};
    BitmapData refused{};
    ASSERT_EQ(bitmap.LockBits(&second, ImageLockModeRead | ImageLockModeWrite, PixelFormat24bppRGB, &data), Ok);
    // The first lock is still held, so this one fails and `refused` describes no lock. Unlocking
    // it must not release the first.
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &refused), WrongState);
    EXPECT_EQ(bitmap.UnlockBits(&refused), InvalidParameter);
    ++*static_cast<BYTE*>(data.Scan0);
    EXPECT_EQ(bitmap.UnlockBits(&data), Ok);
    // Blue 0x88 became 0x89 through the 24-bit copy, which carries no alpha, so 0x55 comes back as
    // 0xFF. The first pixel lay outside the lock.
    EXPECT_THAT(pixels, testing::ElementsAre(0x11223344, 0xFF667789));
}

TEST_F(Bitmaps, DrawingIsClippedWhereverTheRectangleLies)
{
    ARGB colour = 0x00123456;
    Bitmap source(1, 1, 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(&colour));
    // INT_MIN + INT_MAX is -1, so the third area ends left of the target. The second and fourth
    // have right edges beyond an int. Zeros mark untouched pixels.
    const std::pair<Rect, std::vector<ARGB>> cases[] = {
        {{-1, -1, 3, 3}, {0xFF123456, 0xFF123456, 0}},
        {{2, 0, INT_MAX, INT_MAX}, {0, 0, 0xFF123456}},
        {{INT_MIN, 0, INT_MAX, 1}, {0, 0, 0}},
        {{INT_MAX, 0, 1, 1}, {0, 0, 0}},
    };
    for (const auto& [area, expected] : cases) {
        std::vector<ARGB> pixels(3);
        Bitmap target(3, 1, 12, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()));
        Graphics graphics(&target);
        graphics.SetCompositingMode(CompositingModeSourceCopy);
        EXPECT_EQ(graphics.DrawImage(&source, area), Ok);
        EXPECT_EQ(pixels, expected) << area.x;
    }
}

} // namespace
