// Where a picture goes: fitting, covering and cutting, as pure functions of sizes. All sides are at least 1.
// The arithmetic is single precision and truncates; stored thumbnails depend on that to the pixel.
#pragma once

#include "Utility/ImageCodecs/Geometry.h"

/// Shrinks a picture into a box, keeping its proportions. A side of the box below 1 sets no limit.
Size FitIntoBox(Size picture, Size box);

/// Shrinks a picture to the box's width, and the result to the box's height.
Size FitWidthFirst(Size picture, Size box);

/// Scales a picture so that it covers the box, and centres it.
Rect CoverBox(Size picture, Size box);

/// Scales a lying picture to the canvas's width and an upright one to its height, and centres it.
Rect PlaceCoverArt(Size picture, Size canvas);

/// The centred part of a picture that has the given width-to-height ratio, which is positive.
Rect CalcCropRectForRatio(Size picture, float fRatio);
/// The same for 1.77, a little under 16:9.
Rect CalcCropRect16x9(Size picture);

struct ThumbLayout
{
    Size canvas; ///< the box, cut to the original's proportions
    Rect drawn;  ///< where the bitmap covers it

    friend bool operator==(const ThumbLayout&, const ThumbLayout&) = default;
};

/// `bitmap` shows a picture whose full size is `original`, perhaps in other proportions. A dark border that reaches
/// `nDarkSteps` pixels into it is pushed off the canvas, up to a fifth of the picture.
ThumbLayout LayOutThumb(Size bitmap, Size original, Size box, int nDarkSteps);
