#include "platform/formats/WebP.h"

#include "platform/formats/Bytes.h"
#include "platform/formats/Rows.h"
#include "platform/win32/ForkSafeMutex.h"

#include <climits>
#include <shared_mutex>

#include <webp/decode.h>
#include <webp/demux.h>

namespace formats {
namespace {

using primitives::PixelView;

/// Lossy coding spends more than half a bit on a block of 256 pixels. The lossless one has no such bound.
constexpr UINT64 kMaxLossyPixelsPerByte = 4096;

/// Held shared while libwebp decodes, and whole by a fork: each decode sets the library's routines up under mutexes of
/// its own for the whole process, which a forked child must not find held.
constinit platform::ForkSafeSharedMutex g_decoding{platform::ForkOrder::AcrossLibraryCalls};

void Check(VP8StatusCode code)
{
    Require(code == VP8_STATUS_OK, code == VP8_STATUS_OUT_OF_MEMORY ? Status::OutOfMemory : Status::Corrupt);
}

void DecodeFrame(const WebPData& frame, PixelView destination)
{
    Require(destination.stride <= INT_MAX, Status::InvalidArgument);
    WebPDecoderConfig config;
    Require(WebPInitDecoderConfig(&config));
    config.output.colorspace = destination.layout == primitives::Layout::Bgr24 ? MODE_BGR : MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA = {
        destination.data, static_cast<int>(destination.stride),
        static_cast<std::size_t>(destination.stride * (destination.height - 1) + destination.RowBytes())};
    const VP8StatusCode code = [&] {
        const std::shared_lock decoding(g_decoding);
        return WebPDecode(frame.bytes, frame.size, &config);
    }();
    Check(code);
    Require(primitives::Size{config.output.width, config.output.height} == destination.GetSize());
}

class WebPDecoder final : public Decoder
{
public:
    explicit WebPDecoder(const Input& input) : m_input(input)
    {
        constexpr int kLossless = 2;
        std::array<BYTE, 64> start{};
        WebPBitstreamFeatures features{};
        Check(WebPGetFeatures(start.data(), input.ReadAt(0, start), &features));
        m_header = {Format::WebP, CheckedSize(features.width, features.height), 3, features.has_alpha != 0};
        m_fileSize = UINT64{8} + LoadNumber(std::span(start).subspan(4, 4), ByteOrder::Little);
        Require(m_fileSize <= input.Size());
        if (features.format != kLossless)
            RequirePlausible(UINT64{1} * features.width * features.height, kMaxLossyPixelsPerByte, input);
    }

    void Decode(PixelView destination) override
    {
        const auto file = platform::PixelBlock::Allocate(m_fileSize);
        Require(static_cast<bool>(file), Status::OutOfMemory);
        const WebPData data{file.data(), m_input.ReadAt(0, {file.data(), file.size()})};
        const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&data), WebPDemuxDelete);
        WebPIterator frame{};
        Require(demuxer && WebPDemuxGetFrame(demuxer.get(), 1, &frame));

        // The first frame of an animation may cover only some of the canvas.
        const primitives::Rect area{frame.x_offset, frame.y_offset, frame.width, frame.height};
        Require(destination.Contains(area));
        if (primitives::Size{area.width, area.height} != destination.GetSize())
            Fill(destination, {0, 0, 0, 0});
        DecodeFrame(frame.fragment, destination.Crop(area));
        if (!m_header.hasAlpha || destination.layout != primitives::Layout::Bgra32)
            MakeOpaque(destination);
    }

private:
    const Input& m_input;
    UINT64 m_fileSize = 0;
};

} // namespace

std::unique_ptr<Decoder> OpenWebP(const Input& input)
{
    return std::make_unique<WebPDecoder>(input);
}

} // namespace formats
