// Graphics contexts, which draw one bitmap into another.
#include "platform/gdiplus/GpBitmap.h"
#include "platform/primitives/Draw.h"

namespace Gdiplus {

// What a context draws into, and how. The target is not owned and must outlive the context.
struct GpGraphics
{
    GpBitmap* target;
    InterpolationMode interpolation = InterpolationModeDefault;
    CompositingMode compositing = CompositingModeSourceOver;
};

Status GdipGetImageGraphicsContext(GpBitmap* image, GpGraphics** graphics)
{
    if (!image || !graphics)
        return InvalidParameter;
    *graphics = new (std::nothrow) GpGraphics{image};
    return *graphics ? Ok : OutOfMemory;
}

Status GdipDeleteGraphics(GpGraphics* graphics)
{
    if (!graphics)
        return InvalidParameter;
    delete graphics;
    return Ok;
}

Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode)
{
    // Smoothing concerns slanted edges. Rectangles on whole pixels, all that can be drawn, look the same in each mode.
    return graphics ? Ok : InvalidParameter;
}

Status GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode)
{
    if (!graphics)
        return InvalidParameter;
    // The mode is stored unchecked, as drawing only tells the default from the rest.
    graphics->interpolation = mode;
    return Ok;
}

Status GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode)
{
    if (!graphics)
        return InvalidParameter;
    graphics->compositing = mode;
    return Ok;
}

Status GdipDrawImageRectI(GpGraphics* graphics, GpBitmap* image, int x, int y, int width, int height)
{
    // A bitmap cannot be drawn into itself. An empty rectangle passes this check.
    if (!graphics || !image || image == graphics->target || width < 0 || height < 0)
        return InvalidParameter;
    // A new context starts with source-over, so nothing can be drawn until GdipSetCompositingMode
    // has chosen CompositingModeSourceCopy.
    if (graphics->compositing != CompositingModeSourceCopy)
        return NotImplemented;

    const Rect area = {x, y, width, height};
    primitives::PixelView target;
    RETURN_UNLESS_OK(graphics->target->GetPixels(target));
    // Without scaling or clipping a converting copy is enough, and an undecoded image is then read
    // straight into the target. On a 200 by 100 target, a 100 by 50 image at (10, 10) comes this
    // way; at (150, 10) it sticks out by 50 and is left to Draw.
    if (image->GetSize() == primitives::Size{width, height} && target.Contains(area))
        return image->CopyPixels(0, 0, target.Crop(area));

    primitives::PixelView source;
    RETURN_UNLESS_OK(image->GetPixels(source));
    // Any mode other than the default selects the cubic filter.
    const bool highQuality = graphics->interpolation != InterpolationModeDefault;
    const auto filter = highQuality ? primitives::Filter::Cubic : primitives::Filter::Linear;
    return primitives::Draw(source, target, area, filter) ? Ok : OutOfMemory;
}

} // namespace Gdiplus
