// PyBitmap: decoding into a pixel string for Python, and into the object's bitmap.
#include "Utility/ImageCodecs/PixelUtils.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Bitmap/Layouts.h"
#include "ZuRedar/Bitmap/PyBitmap.h"
#include "ZuRedar/Bitmap/PyStrings.h"
#include "ZuRedar/Bitmap/Transforms.h"

namespace {

constexpr char kTraceSource[] = "ZuRedar";
constexpr QZIMG_PIXF kFormat = QZIMG_PIXF_32BPP_ARGB;

/// Decodes to B, G, R, A; by way of 24-bit pixels when the decoder has only those.
HRESULT DecodeArgb(IQZImageDecoder& decoder, UINT nWidth, UINT nHeight, BYTE* pBits, UINT nSize)
{
    if (const HRESULT hr = decoder.Decode(kFormat, pBits, nSize); hr != E_NOTIMPL)
        return hr;
    platform::PixelBlock narrow;
    PROPAGATE_FAILURE(QZImageUtils::AllocImageBuffer(narrow, GetImageBytes(QZIMG_PIXF_24BPP_RGB, nWidth, nHeight)));
    PROPAGATE_FAILURE(decoder.Decode(QZIMG_PIXF_24BPP_RGB, narrow.data(), narrow.size()));
    return QZImageUtils::RGBColorSpace24To32(nWidth, nHeight, narrow.data(), narrow.size(),
                                             GetImageStride(QZIMG_PIXF_24BPP_RGB, nWidth), pBits, nSize,
                                             GetImageStride(kFormat, nWidth));
}

UINT64 ByteCount(Size size)
{
    return GetImageBytes(kFormat, size.width, size.height);
}

} // namespace

/// One call of Decode: a chain of steps that each read the last one's pixels and then free them. The size that comes
/// out is known in advance, so the last step writes straight into the str that Python gets.
class PyBitmap::DecodeJob
{
public:
    DecodeJob(PyBitmap& owner, Size stored, Size box, bool bAutoTone)
        : m_owner(owner),
          m_nRotateFlip(owner.m_eRotateFlip),
          m_stored(stored),
          m_turned(TurnedSize(stored, m_nRotateFlip)),
          m_fitted(FitIntoBox(m_turned, box)),
          m_bAutoTone(bAutoTone),
          m_nStepsLeft(1 + Turns(m_nRotateFlip) + Mirrors(m_nRotateFlip) + (m_fitted != m_turned) + bAutoTone),
          m_spResult(NewUnwrittenString(ByteCount(m_fitted)))
    {}

    /// The tuple, or null.
    PyObject* Run()
    {
        if (!WithoutInterpreterLock([&] { return DecodeWhole() && Turn() && Mirror() && Shrink(); }))
            return nullptr;
        if (m_bAutoTone)
            Tone();

        LogA(5, "[PyBitmap] PyBitmap::Decode PyString_FromStringAndSize size: %d", m_current.nSize);
        if (m_current.block)
            m_spResult = NewString(m_current.pBits, m_current.nSize);
        return m_spResult ? NewPixelTuple(m_current.nWidth, m_current.nHeight, std::move(m_spResult)) : nullptr;
    }

private:
    struct Frame : ImageBits
    {
        platform::PixelBlock block; ///< empty when the pixels are the result's
    };

    /// The destination of the next step; without pixels, and with a log line, when memory is short.
    Frame NextFrame(Size size, const wchar_t* wszFailure)
    {
        Frame frame;
        if (--m_nStepsLeft == 0 && size == m_fitted && m_spResult) {
            frame.pBits = BytesOf(m_spResult);
        } else {
            frame.block = platform::PixelBlock::Allocate(ByteCount(size));
            frame.pBits = frame.block.data();
        }
        frame.eFormat = kFormat;
        frame.nWidth = size.width;
        frame.nHeight = size.height;
        frame.nStride = GetImageStride(kFormat, size.width);
        frame.nSize = static_cast<DWORD>(ByteCount(size));
        if (!frame.pBits)
            LogW(3, wszFailure, frame.nSize);
        return frame;
    }

    bool DecodeWhole()
    {
        m_current = NextFrame(m_stored, L"[Error][PyBitmap] PyBitmap::Decode new buffer(%d) failed");
        if (!m_current.pBits)
            return false;
        const HRESULT hr =
            DecodeArgb(*m_owner.m_spoDecoder, m_current.nWidth, m_current.nHeight, m_current.pBits, m_current.nSize);
        if (FAILED(hr))
            TraceW(L"[Error][PyBitmap] Decode failed hr=0x%08x.", hr);
        return SUCCEEDED(hr);
    }

    bool Turn()
    {
        if (!Turns(m_nRotateFlip))
            return true;
        Frame turned = NextFrame(m_turned, L"[Error][PyBitmap] PyBitmap::Decode new rotate buffer(%d) failed");
        if (!turned.pBits)
            return false;
        if (FAILED(TurnImage(m_current, turned, m_nRotateFlip))) {
            TraceW(L"[Error][PyBitmap] Decode failed due to rotate failed.");
            return false;
        }
        LogA(4, "[PyBitmap] PyBitmap::Decode RotateImage success. RotateImage %dx%d to %dx%d", m_current.nWidth,
             m_current.nHeight, turned.nWidth, turned.nHeight);
        m_current = std::move(turned);
        return true;
    }

    bool Mirror()
    {
        if (!Mirrors(m_nRotateFlip))
            return true;
        Frame mirrored = NextFrame(m_turned, L"[Error][PyBitmap] PyBitmap::Decode new flip buffer(%d) failed");
        if (!mirrored.pBits)
            return false;
        if (FAILED(MirrorImage(m_current, mirrored))) {
            TraceW(L"[Error][PyBitmap] Decode failed due to flip failed.");
            return false;
        }
        LogA(4, "[PyBitmap] PyBitmap::Decode FlipImage success. ");
        m_current = std::move(mirrored);
        return true;
    }

    /// When the resampling itself fails, the picture goes on at its full size.
    bool Shrink()
    {
        if (m_fitted == m_turned)
            return true;
        Frame shrunk = NextFrame(m_fitted, kNoResizeBuffer);
        if (!shrunk.pBits)
            return false;
        if (ShrinkImage(m_current, shrunk)) {
            LogA(4, "[PyBitmap] PyBitmap::Decode ResizeRGBBuffers success. Resize %dx%d to %dx%d", m_current.nWidth,
                 m_current.nHeight, shrunk.nWidth, shrunk.nHeight);
            m_current = std::move(shrunk);
        } else {
            TraceW(L"[PyBitmap] Decode failed when resize it");
        }
        return true;
    }

    /// Whatever fails here, the picture goes on untoned.
    void Tone()
    {
        Frame toned;
        const auto getOutput = [&] {
            toned = NextFrame(ToSize(m_current.nWidth, m_current.nHeight), kNoResizeBuffer);
            return toned.pBits;
        };
        if (CatchAs(false, [&] { return m_owner.AutoTone(m_current, getOutput); }))
            m_current = std::move(toned);
    }

    static constexpr wchar_t kNoResizeBuffer[] =
        L"[Error][PyBitmap] PyBitmap::Decode Decode new resize buffer %d failed";

    PyBitmap& m_owner;
    const int m_nRotateFlip;
    const Size m_stored;
    const Size m_turned;
    const Size m_fitted;
    const bool m_bAutoTone;
    int m_nStepsLeft;
    binding::PyRef m_spResult;
    Frame m_current;
};

PyObject* PyBitmap::Decode(int nMaxWidth, int nMaxHeight, BOOL bAutoTone)
{
    LogA(3, "[PyBitmap] PyBitmap::Decode");
    PyObject* pResult = CatchAs<PyObject*>(nullptr, [&]() -> PyObject* {
        if (!HasDecoder()) {
            TraceW(L"[Error][PyBitmap] Decode failed due to no decoder");
            return nullptr;
        }
        UINT nWidth = 0;
        UINT nHeight = 0;
        if (const HRESULT hr = m_spoDecoder->GetSize(&nWidth, &nHeight); FAILED(hr) || nWidth == 0 || nHeight == 0) {
            TraceW(L"[Error][PyBitmap] Decode get size failed. hr=0x%08x, width=%d, height=%d.", hr, nWidth, nHeight);
            return nullptr;
        }
        return DecodeJob(*this, ToSize(nWidth, nHeight), {nMaxWidth, nMaxHeight}, bAutoTone).Run();
    });
    if (pResult)
        return pResult;
    Close();
    return NewPixelTuple(0, 0, nullptr);
}

HRESULT PyBitmap::DecodeToBitmap(bool bGetExif)
{
    LogA(4, "[PyBitmap] PyBitmap::DecodeToBitmap");
    if (!HasDecoder())
        return E_FAIL;
    UINT nWidth = 0;
    UINT nHeight = 0;
    RETURN_IF_FAILED(m_spoDecoder->GetSize(&nWidth, &nHeight));

    const BitmapPtr spBitmap = MakeArgbBitmap(ToSize(nWidth, nHeight));
    {
        Gdiplus::Status eStatus = Gdiplus::Ok;
        const BitmapLock lock = LockArgb(spBitmap, Gdiplus::ImageLockModeWrite, &eStatus);
        LogA(4, "[PyBitmap] PyBitmap::DecodeToBitmap LockBits status: %d", eStatus);
        if (eStatus != Gdiplus::Ok)
            return E_FAIL;
        const HRESULT hr =
            CatchAsHResult([&] { return DecodeArgb(*m_spoDecoder, nWidth, nHeight, lock.Bits(), lock.ByteCount()); });
        LogA(4, "[PyBitmap] PyBitmap::DecodeToBitmap Decode result: 0x%08X", hr);
        if (FAILED(hr))
            return E_FAIL;
    }
    if (bGetExif) {
        const HRESULT hr = m_spoDecoder->GetExifInfo(spBitmap.get());
        LogA(4, "[PyBitmap] PyBitmap::DecodeToBitmap GetExifInfo result: 0x%08X", hr);
    }
    m_spBitmap = spBitmap;
    return S_OK;
}

bool PyBitmap::NeedBitmapOrTraceResult()
{
    if (!m_spBitmap && HasDecoder()) {
        if (const HRESULT hr = DecodeToBitmap(true); FAILED(hr))
            TraceW(L"[Error][PyBitmap] Fail to decode as bitmap, hr = 0x%08x", hr);
    }
    return m_spBitmap != nullptr;
}

bool PyBitmap::NeedBitmapOrTraceStep()
{
    return m_spBitmap || (HasDecoder() && SUCCEEDED(TRACED(DecodeToBitmap(true))));
}

bool PyBitmap::NeedBitmapOrClose(const wchar_t* wszOperation, bool bGetExif)
{
    const bool bHadDecoder = HasDecoder();
    if (m_spBitmap || (bHadDecoder && SUCCEEDED(WithoutInterpreterLock([&] { return DecodeToBitmap(bGetExif); }))))
        return true;
    Close();
    TraceW(L"[Error][PyBitmap] %s failed due to %s", wszOperation,
           bHadDecoder ? L"Bitmap load failed." : L"decoder does not exist.");
    return false;
}
