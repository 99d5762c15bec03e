/*
 * Ties an owning block of memory to the view that describes it; both stay empty on failure.
 */
#include "platform/primitives/Pixels.h"

namespace primitives {

Picture Picture::Allocate(Size size, Layout layout) noexcept
{
    Picture picture;
    if (size.width < 1 || size.height < 1)
        return picture;
    // Rounds up to 4 bytes: 5 Bgr24 pixels fill 15, so 16.
    const std::ptrdiff_t stride = (std::ptrdiff_t{size.width} * BytesPerPixel(layout) + 3) / 4 * 4;
    picture.m_block = platform::PixelBlock::Allocate(platform::BlockSize(stride, size.height).value_or(0));
    if (picture.m_block)
        picture.m_view = {picture.m_block.data(), size.width, size.height, stride, layout};
    return picture;
}

} // namespace primitives
