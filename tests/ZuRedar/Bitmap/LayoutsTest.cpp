/*
 * Checks the arithmetic that places pictures in boxes, covers and thumbnails, using tables of
 * sizes with their expected results. ExpectTable runs the functions that take a picture and a box;
 * cropping and thumbnails have other parameters and are checked directly. Results are whole
 * pixels, so many rows are there to pin down how fractions are cut.
 */
#include "ZuRedar/Bitmap/Layouts.h"

#include <gtest/gtest.h>

namespace {

template <class Result>
void ExpectTable(Result (*layOut)(Size, Size), std::initializer_list<std::tuple<Size, Size, Result>> cases)
{
    // Result is deduced from the function, so one table form serves layouts that return a size and
    // those that return a rectangle.
    for (const auto& [picture, box, expected] : cases) {
        EXPECT_EQ(layOut(picture, box), expected)
            << picture.width << "x" << picture.height << " in " << box.width << "x" << box.height;
    }
}

TEST(Layouts, FitIntoBox)
{
    // A box side of 0 or less sets no limit: with 801 x 0 the height follows from the width,
    // 600.75 cut to 600. A side never falls below 1, and a picture smaller than its box is not
    // enlarged.
    ExpectTable(FitIntoBox, {
                                {{4000, 3000}, {800, 800}, {800, 600}},
                                {{4000, 3000}, {801, 0}, {801, 600}},
                                {{3000, 4000}, {800, 800}, {600, 800}},
                                {{1920, 1080}, {1280, 1280}, {1280, 720}},
                                {{1000, 10}, {100, 100}, {100, 1}},
                                {{1000, 3}, {1000, 1}, {333, 1}},
                                {{640, 480}, {1024, -1}, {640, 480}},
                            });
}

TEST(Layouts, FitWidthFirst)
{
    // 200 x 300 already fits the width of 256, but its height does not, so the height decides: 200
    // * 256 / 300 is cut to 170.
    ExpectTable(FitWidthFirst, {
                                   {{4000, 3000}, {1920, 1080}, {1440, 1080}},
                                   {{800, 600}, {1920, 1080}, {800, 600}},
                                   {{200, 300}, {256, 256}, {170, 256}},
                                   {{1000, 3}, {100, 100}, {100, 1}},
                                   {{3, 1000}, {100, 100}, {1, 100}},
                               });
}

TEST(Layouts, CoverBox)
{
    // The picture fills the box and the surplus hangs over equally on both sides. 400 x 300
    // becomes 133 x 100, and half of 100 - 133 is cut toward zero to -16.
    ExpectTable(CoverBox, {
                              {{400, 300}, {100, 100}, {-16, 0, 133, 100}},
                              {{300, 400}, {100, 100}, {0, -16, 100, 133}},
                              {{400, 300}, {200, 150}, {0, 0, 200, 150}},
                          });
}

TEST(Layouts, PlaceCoverArt)
{
    // The tall picture takes the box's full height and the others its full width. In the flat box,
    // that makes the last one 150 high, so it overhangs by 25 at the top and bottom.
    ExpectTable(PlaceCoverArt, {
                                   {{1920, 1080}, {300, 400}, {0, 116, 300, 168}},
                                   {{1080, 1920}, {300, 400}, {37, 0, 225, 400}},
                                   {{1000, 1000}, {300, 400}, {0, 50, 300, 300}},
                                   {{2000, 1000}, {300, 100}, {0, -25, 300, 150}},
                               });
}

TEST(Layouts, CropBoxes)
{
    // Even a 1920 x 1080 picture loses 4 pixels on each side. The crops are centred: 1000 - 564
    // leaves 436, so the second starts at 218.
    EXPECT_EQ(CalcCropRect16x9({1920, 1080}), (Rect{4, 0, 1912, 1080}));
    EXPECT_EQ(CalcCropRect16x9({1000, 1000}), (Rect{0, 218, 1000, 564}));
    EXPECT_EQ(CalcCropRect16x9({1080, 1920}), (Rect{0, 655, 1080, 610}));
    EXPECT_EQ(CalcCropRectForRatio({4000, 3000}, 1.0F), (Rect{500, 0, 3000, 3000}));
    // One pixel away from the ratio is close enough, and the picture stays whole.
    EXPECT_EQ(CalcCropRectForRatio({1001, 1000}, 1.0F), (Rect{0, 0, 1001, 1000}));
}

TEST(Layouts, Thumbnail)
{
    const struct
    {
        // The original's shape sets the thumbnail's size, and the bitmap is laid over it in its
        // own shape. In the third row, a 4:3 bitmap of a 16:9 original is drawn 192 high in 144,
        // so 24 rows are cut off at the top and bottom.
        Size bitmap, original, box;
        // More steps enlarge the drawn picture so that its borders fall outside. The enlargement
        // has a ceiling: 300 steps draw 256 as 320, a factor of 1.25, the same as 10 steps on the
        // much smaller bitmap.
        int darkSteps;
        ThumbLayout expected;
    } cases[] = {
        {{4000, 3000}, {4000, 3000}, {256, 256}, 0, {{256, 192}, {0, 0, 256, 192}}},
        {{3000, 4000}, {3000, 4000}, {160, 160}, 0, {{120, 160}, {0, 0, 120, 160}}},
        {{160, 120}, {1920, 1080}, {256, 256}, 0, {{256, 144}, {0, -24, 256, 192}}},
        {{640, 480}, {640, 480}, {300, 100}, 0, {{133, 100}, {0, 0, 133, 99}}},
        {{200, 100}, {200, 100}, {100, 100}, 10, {{100, 50}, {-12, -6, 125, 62}}},
        {{1000, 1000}, {1000, 1000}, {256, 256}, 50, {{256, 256}, {-14, -14, 284, 284}}},
        {{1000, 1000}, {1000, 1000}, {256, 256}, 300, {{256, 256}, {-32, -32, 320, 320}}},
    };
    for (const auto& [bitmap, original, box, darkSteps, expected] : cases)
        EXPECT_EQ(LayOutThumb(bitmap, original, box, darkSteps), expected) << bitmap.width << " in " << box.width;
}

} // namespace
