// Pictures for the tests of the primitives.
#pragma once

#include "platform/primitives/Pixels.h"
#include "tests/support/TestSupport.h"

namespace test {

/// Noise in rows at odd addresses, with gaps between them and none after the last, where the heap block ends.
struct Canvas
{
    Canvas(primitives::Size pixels, primitives::Layout kind, unsigned seed = 1)
        : size(pixels),
          layout(kind),
          channels(BytesPerPixel(kind)),
          stride(pixels.width * channels + 3),
          bytes(Noise(std::size_t{1} * stride * pixels.height - 2, seed))
    {}

    primitives::PixelView View() { return {At(0, 0), size.width, size.height, stride, layout}; }
    BYTE* At(int x, int y) { return &bytes[1 + y * stride + x * channels]; }

    /// Calls `visit(x, y, pixel)` for every pixel.
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x)
                visit(x, y, At(x, y));
        }
    }

    primitives::Size size;
    primitives::Layout layout;
    int channels;
    int stride;
    Bytes bytes;
};

} // namespace test
