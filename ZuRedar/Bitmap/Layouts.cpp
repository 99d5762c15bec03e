#include "ZuRedar/Bitmap/Layouts.h"

#include <algorithm>

namespace {

constexpr float kWideScreenRatio = 1.77F;
constexpr float kMaxBorderRatio = 0.2F;

constexpr float F(int nSide)
{
    return static_cast<float>(nSide);
}

float Aspect(Size size)
{
    return Ratio(size.width, size.height);
}

int AtLeastOne(float fSide)
{
    return std::max(1, Truncate(fSide));
}

/// A tenth is added so that a side which is whole but for rounding does not lose a pixel.
int ThumbSide(float fSide)
{
    return AtLeastOne(fSide + 0.1F);
}

} // namespace

Size FitIntoBox(Size picture, Size box)
{
    const auto limit = [](int nLimit, int nSide) { return nLimit <= 0 ? nSide : std::min(nLimit, nSide); };
    box = {limit(box.width, picture.width), limit(box.height, picture.height)};
    if (box == picture)
        return picture;
    const float fAspect = Aspect(picture);
    if (F(box.width) > F(box.height) * fAspect)
        return {AtLeastOne(F(box.height) * fAspect), box.height};
    return {box.width, AtLeastOne(F(box.width) / fAspect)};
}

Size FitWidthFirst(Size picture, Size box)
{
    if (picture.width > box.width)
        picture = {box.width, std::max(1, ScaleSide(picture.height, box.width, picture.width))};
    if (picture.height > box.height)
        picture = {std::max(1, ScaleSide(picture.width, box.height, picture.height)), box.height};
    return picture;
}

Rect CoverBox(Size picture, Size box)
{
    const float fScaleX = Ratio(box.width, picture.width);
    const float fScaleY = Ratio(box.height, picture.height);
    const float fWidth = F(picture.width) * std::max(fScaleX, fScaleY);
    const float fHeight = F(picture.height) * std::max(fScaleX, fScaleY);
    if (fScaleX > fScaleY)
        return {0, Truncate((F(box.height) - fHeight) * 0.5F), Truncate(fWidth), Truncate(fHeight)};
    return {Truncate((F(box.width) - fWidth) * 0.5F), 0, Truncate(fWidth), Truncate(fHeight)};
}

Rect PlaceCoverArt(Size picture, Size canvas)
{
    if (picture.width >= picture.height) {
        const int nHeight = Truncate(Ratio(canvas.width, picture.width) * F(picture.height));
        return {0, (canvas.height - nHeight) / 2, canvas.width, nHeight};
    }
    const int nWidth = Truncate(Ratio(canvas.height, picture.height) * F(picture.width));
    return {(canvas.width - nWidth) / 2, 0, nWidth, canvas.height};
}

Rect CalcCropRectForRatio(Size picture, float fRatio)
{
    if (fRatio > Aspect(picture)) {
        const int nMargin = (picture.height - Truncate(F(picture.width) / fRatio)) / 2;
        return {0, nMargin, picture.width, picture.height - 2 * nMargin};
    }
    const int nMargin = (picture.width - Truncate(F(picture.height) * fRatio)) / 2;
    return {nMargin, 0, picture.width - 2 * nMargin, picture.height};
}

Rect CalcCropRect16x9(Size picture)
{
    return CalcCropRectForRatio(picture, kWideScreenRatio);
}

ThumbLayout LayOutThumb(Size bitmap, Size original, Size box, int nDarkSteps)
{
    const float fOriginalAspect = Aspect(original);
    const Size canvas = Aspect(box) > fOriginalAspect ? Size{ThumbSide(F(box.height) * fOriginalAspect), box.height}
                                                      : Size{box.width, ThumbSide(F(box.width) / fOriginalAspect)};

    const float fBitmapAspect = Aspect(bitmap);
    Size drawn = fBitmapAspect > fOriginalAspect ? Size{ThumbSide(F(canvas.height) * fBitmapAspect), canvas.height}
                                                 : Size{canvas.width, ThumbSide(F(canvas.width) / fBitmapAspect)};
    if (nDarkSteps > 0) {
        const float fHalfSide = F(std::min(bitmap.width, bitmap.height)) * 0.5F;
        const float fVisible = 1.0F - std::min(F(nDarkSteps) / fHalfSide, kMaxBorderRatio);
        drawn = {Truncate(F(drawn.width) / fVisible), Truncate(F(drawn.height) / fVisible)};
    }
    return {canvas, {(canvas.width - drawn.width) / 2, (canvas.height - drawn.height) / 2, drawn.width, drawn.height}};
}
