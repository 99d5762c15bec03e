// Rectangles of 8-bit pixels: views of somebody's memory, and pictures that own theirs.
#pragma once

#include "platform/win32/Memory.h"

#include <algorithm>

namespace primitives {

enum class Layout
{
    Bgr24,
    Bgra32, ///< straight alpha
    Bgrx32, ///< the fourth byte carries nothing
};

constexpr int BytesPerPixel(Layout layout)
{
    return layout == Layout::Bgr24 ? 3 : 4;
}

struct Size
{
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

/// Rows run from the top, `stride` bytes apart. Nothing is assumed about alignment.
template <class Byte>
struct BasicPixelView
{
    Byte* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    Layout layout = Layout::Bgra32;

    Size GetSize() const { return {width, height}; }
    Byte* Row(int y) const { return data + y * stride; }
    std::ptrdiff_t RowBytes() const { return std::ptrdiff_t{width} * BytesPerPixel(layout); }

    /// Whether there are pixels, and a row fits the stride.
    bool IsValid() const { return data && width > 0 && height > 0 && stride >= RowBytes(); }

    bool Contains(const Rect& area) const
    {
        return area.x >= 0 && area.y >= 0 && area.width > 0 && area.height > 0 && area.width <= width - area.x &&
               area.height <= height - area.y;
    }

    /// What lies inside the view of an area that may reach past it; a side is below 1 when nothing does.
    Rect Clip(const Rect& area) const
    {
        const auto clamp = [](INT64 edge, int side) { return static_cast<int>(std::clamp<INT64>(edge, 0, side)); };
        const int left = clamp(area.x, width);
        const int top = clamp(area.y, height);
        return {left, top, clamp(INT64{area.x} + area.width, width) - left,
                clamp(INT64{area.y} + area.height, height) - top};
    }

    /// A part of the view, which must contain it.
    BasicPixelView Crop(const Rect& area) const
    {
        return {Row(area.y) + std::ptrdiff_t{area.x} * BytesPerPixel(layout), area.width, area.height, stride, layout};
    }

    operator BasicPixelView<const BYTE>() const { return {data, width, height, stride, layout}; }
};

using PixelView = BasicPixelView<BYTE>;
using ConstPixelView = BasicPixelView<const BYTE>;

/// Pixels in memory of their own, all zero at first, in rows that are padded to a multiple of 4 bytes.
class Picture
{
public:
    /// An empty picture when a side is below 1 or the memory cannot be had.
    static Picture Allocate(Size size, Layout layout) noexcept;

    const PixelView& View() const { return m_view; }
    explicit operator bool() const { return static_cast<bool>(m_block); }

private:
    platform::PixelBlock m_block;
    PixelView m_view;
};

} // namespace primitives
