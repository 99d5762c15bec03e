// PyBitmap: the automatic tone pass, which the retouch engine does.
#include "ZuRedar/Bitmap/PyBitmap.h"

namespace {

constexpr char kTraceSource[] = "ZuRedar";

/// The records are too large to keep three of them on the stack of a host's thread.
std::unique_ptr<RetouchTaskInfo> NewTask(RetouchTaskType eType)
{
    auto spTask = std::make_unique<RetouchTaskInfo>();
    spTask->eTaskType = eType;
    return spTask;
}

} // namespace

bool PyBitmap::LoadImageRetouch()
{
    if (m_pImageRetouch)
        return true;
    LogW(5, L"[PyBitmap] PyBitmap::LoadImageRetouch");
    // This need not be the thread that made the object, whose apartment the object holds.
    const couninit_t apartment(CoInitialize(nullptr));
    const HRESULT hr = CoCreateInstance(CLSID_ImageRetouch, nullptr, CLSCTX_INPROC_SERVER, IID_IImageRetouch,
                                        m_pImageRetouch.PutVoid());
    LogW(3, L"[PyBitmap] PyBitmap::LoadImageRetouch result: 0x%08X", hr);
    return SUCCEEDED(hr);
}

HRESULT PyBitmap::SetBufferDataByBPP(UINT nOutWidth, UINT nOutHeight, QZIMG_PIXF DecodePixelFormat,
                                     RetouchBufferInfo& srcBuffer)
{
    srcBuffer.nWidth = static_cast<int>(nOutWidth);
    srcBuffer.nHeight = static_cast<int>(nOutHeight);
    srcBuffer.nStride = static_cast<int>(GetImageStride(DecodePixelFormat, nOutWidth));
    if (BytesPerPixelForFormat(DecodePixelFormat) == 0) {
        LogW(3, L"Incorrect format: %d", DecodePixelFormat);
        return E_FAIL;
    }
    srcBuffer.nBitDepth = 8;
    srcBuffer.nMaxValue = 255;
    srcBuffer.eFormat = DecodePixelFormat == QZIMG_PIXF_24BPP_RGB ? RETOUCH_FORMAT_BGR24 : RETOUCH_FORMAT_BGRA32;
    srcBuffer.nFormatFlags = 0;
    return S_OK;
}

bool PyBitmap::AutoTone(const ImageBits& source, const std::function<BYTE*()>& getOutput)
{
    LogW(6, L"[PyBitmap] PyBitmap::Decode auto tone start!");
    if (!LoadImageRetouch()) {
        LogA(2, "[Error][PyBitmap] PyBitmap::Decode LoadImageRetouch failed!");
        return false;
    }
    RetouchBufferInfo srcBuffer;
    if (FAILED(TRACED_AS(SetBufferDataByBPP(source.nWidth, source.nHeight, source.eFormat, srcBuffer),
                         "SetBufferDataByBPP(nOutWidth, nOutHeight, DecodePixelFormat, srcBuffer)")))
        return false;
    srcBuffer.pBits = source.pBits;

    const LONG lImageID = NextImageID();
    const LONG lBufferID = NextBufferID();
    const HRESULT hr = CatchAsHResult([&] { return RunToneTasks(lImageID, lBufferID, srcBuffer, getOutput); });
    m_pImageRetouch->UnregisterImageRatio(lImageID, lBufferID);
    m_pImageRetouch->RemoveImage(lImageID);
    return SUCCEEDED(hr);
}

HRESULT PyBitmap::RunToneTasks(LONG lImageID, LONG lBufferID, RetouchBufferInfo& srcBuffer,
                               const std::function<BYTE*()>& getOutput)
{
    const RetouchImageSetting imgSetting;
    RETURN_IF_FAILED(m_pImageRetouch->SetImage(lImageID, &srcBuffer, imgSetting));
    RETURN_IF_FAILED(m_pImageRetouch->RegisterImageRatio(lImageID, lBufferID, 1.0f, srcBuffer));

    const auto spDetectTask = NewTask(RETOUCH_TASK_DETECT_AUTO_TONE);
    RETURN_IF_FAILED_AS(m_pImageRetouch->Detect_AutoTone(lImageID, lBufferID, *spDetectTask),
                        "m_pImageRetouch->Detect_AutoTone(lImageID, lBufferID, trDetectTaskInfo)");
    const RetouchTone& tone = spDetectTask->tone;
    LogA(5,
         "[PyBitmap] PyBitmap::Decode Detect_AutoTone result. Exposure: %d, Blacks: %d, Recovery: %d, FillLight: %d, "
         "Brightness: %d, Contrast: %d, Whites: %d",
         Truncate(tone.Exposure), tone.Blacks, tone.Recovery, tone.FillLight, tone.Brightness, tone.Contrast,
         tone.Whites);

    const auto spToneTask = NewTask(RETOUCH_TASK_TONE);
    spToneTask->tone = tone;
    RETURN_IF_FAILED_AS(m_pImageRetouch->Image_PushTask(lImageID, lBufferID, *spToneTask),
                        "m_pImageRetouch->Image_PushTask(lImageID, lBufferID, trToneTaskInfo)");

    const auto spOutputTask = NewTask(RETOUCH_TASK_OUTPUT);
    spOutputTask->output = {.pBits = getOutput(),
                            .nWidth = srcBuffer.nWidth,
                            .nHeight = srcBuffer.nHeight,
                            .nStride = srcBuffer.nStride,
                            .eFormat = srcBuffer.eFormat,
                            .nFormatFlags = srcBuffer.nFormatFlags};
    if (!spOutputTask->output.pBits)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED_AS(m_pImageRetouch->Image_PushTask(lImageID, lBufferID, *spOutputTask),
                        "m_pImageRetouch->Image_PushTask(lImageID, lBufferID, trTaskInfo_oBuffer)");

    if (const HRESULT hr = m_pImageRetouch->Image_StartRunAllTask(lImageID, lBufferID); FAILED(hr))
        LogW(3, L"[Error][PyBitmap] PyBitmap::Decode Image_StartRunAllTask, result: 0x%08X", hr);
    const RetouchRoi roi = {0, 0, srcBuffer.nWidth, srcBuffer.nHeight};
    RETURN_IF_FAILED(m_pImageRetouch->Image_RunAllTask(lImageID, lBufferID, roi));
    LogW(6, L"[PyBitmap] PyBitmap::Decode finish auto tone complete");
    return S_OK;
}
