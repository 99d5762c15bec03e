// The benchmark's yardstick: prints the median milliseconds that bare libjpeg-turbo takes to decode a JPEG from
// memory into B,G,R,A rows that are mapped already.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<unsigned char>;

void Decode(const Bytes& jpeg, Bytes& pixels)
{
    jpeg_error_mgr errors;
    jpeg_decompress_struct decoder;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, jpeg.data(), jpeg.size());
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&decoder);
    const std::size_t stride = std::size_t{decoder.output_width} * 4;
    pixels.resize(stride * decoder.output_height);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = &pixels[decoder.output_scanline * stride];
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_destroy_decompress(&decoder);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: bare_decode PHOTO\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const Bytes jpeg{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Bytes pixels;
    Decode(jpeg, pixels);

    std::vector<double> times(15);
    for (double& time : times) {
        const auto start = std::chrono::steady_clock::now();
        Decode(jpeg, pixels);
        time = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::ranges::sort(times);
    std::printf("%f\n", times[times.size() / 2]);
}
