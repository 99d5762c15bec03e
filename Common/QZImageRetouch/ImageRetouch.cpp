// The retouch engine's COM class: its images, their buffers, and the task queue of each.
#include "sdk/ImageRetouch.h"
#include "Common/QZImageRetouch/AutoTone.h"
#include "Common/QZImageRetouch/ToneCurve.h"
#include "platform/win32/ComObject.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace retouch {
namespace {

using primitives::Layout;
using primitives::PixelView;

/// The pixels that a record describes; not valid for an unknown format.
template <class Info>
PixelView ViewOf(const Info& info)
{
    // An empty view fails IsValid, which is how the callers notice the unknown format.
    if (info.eFormat != RETOUCH_FORMAT_BGR24 && info.eFormat != RETOUCH_FORMAT_BGRA32)
        return {};
    const Layout layout = info.eFormat == RETOUCH_FORMAT_BGR24 ? Layout::Bgr24 : Layout::Bgra32;
    return {info.pBits, info.nWidth, info.nHeight, info.nStride, layout};
}

bool IsUsable(const RetouchBufferInfo& info)
{
    return ViewOf(info).IsValid() && info.nBitDepth == 8;
}

/// The queued tasks, boiled down: each output with the curve of the tone tasks before it.
struct TaskQueue
{
    struct Output
    {
        ToneCurve curve;
        PixelView pixels;
    };

    ToneCurve curve;
    std::vector<Output> outputs;
};

// The pixels are a view of the caller's memory, which must stay valid for as long as the buffer is
// registered and used.
struct Buffer
{
    primitives::ConstPixelView pixels;
    TaskQueue queue;
};

HRESULT Push(Buffer& buffer, const RetouchTaskInfo& task)
{
    if (task.eTaskType == RETOUCH_TASK_TONE) {
        // The clamp in ToneLevel would let NaN through to the rounding of the table, which has no
        // defined result for it. Infinities need no check, as they are clamped.
        if (std::isnan(task.tone.Exposure))
            return E_INVALIDARG;
        buffer.queue.curve.Append(task.tone);
        return S_OK;
    }
    if (task.eTaskType != RETOUCH_TASK_OUTPUT)
        return E_NOTIMPL;
    const PixelView output = ViewOf(task.output);
    // ToneCurve::Apply walks both views by the source's size and pixel width, so a different
    // output would be overrun or garbled.
    if (!output.IsValid() || output.GetSize() != buffer.pixels.GetSize() || output.layout != buffer.pixels.layout)
        return E_INVALIDARG;
    // The curve is copied as it stands now. After tone A, output 1, tone B and output 2, the first
    // output gets A alone and the second gets A followed by B.
    buffer.queue.outputs.push_back({buffer.queue.curve, output});
    return S_OK;
}

/// Empties the queue even when it fails, since the caller then frees the outputs.
HRESULT Run(Buffer& buffer, const primitives::Rect& area)
{
    // The exchange also puts the curve back to the identity, so tones do not carry over into the
    // next run.
    const TaskQueue queue = std::exchange(buffer.queue, {});
    if (!buffer.pixels.Contains(area))
        return E_INVALIDARG;
    // Both views are cropped alike, so the result lands at the same place in the output and the
    // rest of it is left untouched.
    for (const TaskQueue::Output& output : queue.outputs)
        output.curve.Apply(buffer.pixels.Crop(area), output.pixels.Crop(area));
    return queue.outputs.empty() ? E_UNEXPECTED : S_OK;
}

// The calls build on each other: SetImage creates an image, RegisterImageRatio gives it a buffer,
// Image_PushTask fills that buffer's queue and Image_RunAllTask works it off. An unknown ID gives
// E_INVALIDARG.
class ImageRetouch final : public platform::ComObject<IImageRetouch>
{
public:
    HRESULT SetImage(LONG lImageID, RetouchBufferInfo* srcBuffer, RetouchImageSetting /*imgSetting*/) override
    {
        if (!srcBuffer)
            return E_POINTER;
        if (!IsUsable(*srcBuffer))
            return E_INVALIDARG;
        return Locked([&] {
            // Creates the image or empties an existing one, dropping its buffers and their queued
            // tasks. The pixels passed in are checked but not kept.
            m_images[lImageID].clear();
            return S_OK;
        });
    }

    HRESULT RegisterImageRatio(LONG lImageID, LONG lBufferID, float ratio, const RetouchBufferInfo& srcBuffer) override
    {
        // Written as a negation so that NaN is refused too.
        if (!(ratio > 0) || !IsUsable(srcBuffer))
            return E_INVALIDARG;
        return WithImage(lImageID, [&](Image& image) {
            // Registering an ID again replaces the whole buffer, including its queue.
            image[lBufferID] = {ViewOf(srcBuffer)};
            return S_OK;
        });
    }

    HRESULT UnregisterImageRatio(LONG lImageID, LONG lBufferID) override
    {
        return WithImage(lImageID, [&](Image& image) { return image.erase(lBufferID) ? S_OK : E_INVALIDARG; });
    }

    HRESULT RemoveImage(LONG lImageID) override
    {
        return Locked([&] { return m_images.erase(lImageID) ? S_OK : E_INVALIDARG; });
    }

    HRESULT Detect_AutoTone(LONG lImageID, LONG lBufferID, RetouchTaskInfo& trDetectTaskInfo) override
    {
        if (trDetectTaskInfo.eTaskType != RETOUCH_TASK_DETECT_AUTO_TONE)
            return E_INVALIDARG;
        return WithBuffer(lImageID, lBufferID, [&](Buffer& buffer) {
            // Measures the registered pixels as they are; queued tones have no influence.
            trDetectTaskInfo.tone = DetectTone(buffer.pixels);
            return S_OK;
        });
    }

    // Only reports whether an output is queued; the work is done in Image_RunAllTask.
    HRESULT Image_StartRunAllTask(LONG lImageID, LONG lBufferID) override
    {
        return WithBuffer(lImageID, lBufferID,
                          [](Buffer& buffer) { return buffer.queue.outputs.empty() ? E_UNEXPECTED : S_OK; });
    }

    HRESULT Image_RunAllTask(LONG lImageID, LONG lBufferID, RetouchRoi roi) override
    {
        return WithBuffer(lImageID, lBufferID, [&](Buffer& buffer) {
            return Run(buffer, {roi.nLeft, roi.nTop, roi.nWidth, roi.nHeight});
        });
    }

    HRESULT Image_PushTask(LONG lImageID, LONG lBufferID, RetouchTaskInfo& task) override
    {
        return WithBuffer(lImageID, lBufferID, [&](Buffer& buffer) { return Push(buffer, task); });
    }

private:
    using Image = std::map<LONG, Buffer>;

    // The mutex is not recursive, so a step must not call the interface's methods or these helpers
    // again. WithBuffer and WithImage pass through here, so each call locks once.
    template <class Step>
    HRESULT Locked(Step step)
    {
        const std::scoped_lock lock(m_mutex);
        return CatchAsHResult(step);
    }

    template <class Step>
    HRESULT WithImage(LONG imageId, Step step)
    {
        return Locked([&] {
            const auto image = m_images.find(imageId);
            return image == m_images.end() ? E_INVALIDARG : step(image->second);
        });
    }

    template <class Step>
    HRESULT WithBuffer(LONG imageId, LONG bufferId, Step step)
    {
        return WithImage(imageId, [&](Image& image) {
            const auto buffer = image.find(bufferId);
            return buffer == image.end() ? E_INVALIDARG : step(buffer->second);
        });
    }

    // Not fork-safe, as it is the object's own. The module calls it with the interpreter lock held, which a fork from
    // Python holds too, so a child never finds it held.
    std::mutex m_mutex;
    std::map<LONG, Image> m_images;
};

} // namespace
} // namespace retouch

DEFINE_COM_SERVER(CLSID_ImageRetouch, retouch::ImageRetouch)
