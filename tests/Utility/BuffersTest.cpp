// Pixel buffers and raw buffers.
#include "Utility/ImageCodecs/ImageBuffer.h"
#include "Utility/ImageCodecs/RawBuffer.h"

#include <gtest/gtest.h>

namespace {

// Checks how pixel buffers and raw buffers report bad sizes and guard their memory with a single
// lock. Failures come back through the constructor's result or the call's own. The assertion keeps
// the two interfaces of the same name, one global and one in QZImageLib, from being mixed up.
static_assert(!std::is_convertible_v<QZImageBuffer*, QZImageLib::IQZImageBuffer*>);

TEST(ImageBuffer, SizesThatCannotBe)
{
    // 32768 * 16384 * 4 is 2^31, one more than a signed 32-bit size can hold. The last two would
    // wrap in 32 bits to 4 and 2 bytes and seem to fit.
    const struct
    {
        DWORD format, width, height;
        HRESULT result;
    } cases[] = {
        {0, 0, 1, E_INVALIDARG},          {1, 1, 0, E_INVALIDARG},           {3, 1, 1, E_INVALIDARG},
        {1, 32768, 16384, E_OUTOFMEMORY}, {1, 0x40000001, 1, E_OUTOFMEMORY}, {0, 0x55555556, 1, E_OUTOFMEMORY},
    };
    for (const auto& [format, width, height, result] : cases) {
        HRESULT hr = S_OK;
        QZImageLib::QZImageBuffer buffer(static_cast<QZIMG_PIXF>(format), width, height, &hr);
        void* data = nullptr;
        EXPECT_EQ(hr, result) << width << " x " << height;
        EXPECT_EQ(buffer.LockBuffer(&data, nullptr), E_POINTER);
    }
}

TEST(ImageBuffer, StartsZeroedWithItsSpareBytesAndAdmitsOneLock)
{
    std::shared_ptr<IQZImageBuffer> buffer;
    // Rows of 15 bytes are padded to 16, so two take 32; the 16 spare bytes lie beyond the
    // reported size.
    ASSERT_EQ(MakeImageBuffer<QZImageBuffer>(buffer, QZIMG_PIXF_24BPP_RGB, 5, 2, 16), S_OK);
    {
        const LockedImage first(buffer);
        EXPECT_EQ(first.nStride, 16U);
        EXPECT_EQ(first.nSize, 32U);
        EXPECT_EQ(std::count(first.pBits, first.pBits + 48, 0), 48);
        EXPECT_EQ(LockedImage(buffer).hr, E_ACCESSDENIED);
        EXPECT_EQ(LockedImage(buffer).pBits, nullptr); // the failed lock has not undone the first
        EXPECT_EQ(buffer->UnlockBuffer(first.pBits + 1), E_INVALIDARG);
    }
    EXPECT_EQ(LockedImage(buffer).hr, S_OK);
    EXPECT_EQ(LockedImage(std::shared_ptr<IQZImageBuffer>()).hr, E_POINTER);
}

TEST(RawBuffer, FollowsTheCallersVector)
{
    std::vector<BYTE> bytes = {1, 2, 3};
    HRESULT hr = E_FAIL;
    QZImageRawBuffer buffer(&bytes, &hr);
    void* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(buffer.LockBuffer(&data, &size), S_OK);
    EXPECT_EQ(size, 3U);
    // Resizing could move the bytes under the pointer that was handed out, so it is denied while
    // locked.
    EXPECT_EQ(buffer.Resize(5), E_ACCESSDENIED);
    EXPECT_EQ(buffer.UnlockBuffer(data), S_OK);

    EXPECT_EQ(buffer.Create(0), E_INVALIDARG);
    EXPECT_EQ(buffer.Create(0x80000000), E_OUTOFMEMORY);
    EXPECT_EQ(buffer.Resize(2), S_OK);
    // Create keeps the two bytes that are left and adds zeros.
    EXPECT_EQ(buffer.Create(4), S_OK);
    EXPECT_EQ(buffer.GetSize(&size), S_OK);
    EXPECT_EQ(size, 4U);
    EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 0, 0}));
}

} // namespace
