/*
 * Fitting a 40 x 30 picture into a side of 40 must answer S_FALSE even while another lock is held,
 * whereas a side of 20 needs the lock and yields 20 x 15.
 */
#include "ZuRedar/Bitmap/Transforms.h"

#include <gtest/gtest.h>

namespace {

TEST(ResizeImageBufferToFit, APictureThatFitsIsAnsweredWithoutLockingIt)
{
    std::shared_ptr<IQZImageBuffer> spSource;
    ASSERT_EQ(MakeImageBuffer<QZImageBuffer>(spSource, QZIMG_PIXF_24BPP_RGB, 40, 30, 0), S_OK);
    std::shared_ptr<IQZImageBuffer> spResult;
    {
        // Held only to the end of the block, since the resize after it has to lock the same
        // source.
        const ScopedImageBufferLock<IQZImageBuffer> elsewhere(spSource, nullptr, nullptr, nullptr);
        EXPECT_EQ(ResizeImageBufferToFit(spSource, 40, &spResult), S_FALSE);
        EXPECT_EQ(ResizeImageBufferToFit(spSource, 20, &spResult), E_ACCESSDENIED);
        EXPECT_FALSE(spResult);
    }
    ASSERT_EQ(ResizeImageBufferToFit(spSource, 20, &spResult), S_OK);
    DWORD nWidth = 0;
    DWORD nHeight = 0;
    ASSERT_EQ(spResult->GetSize(&nWidth, &nHeight), S_OK);
    EXPECT_EQ(nWidth, 20U);
    EXPECT_EQ(nHeight, 15U);
}

} // namespace
