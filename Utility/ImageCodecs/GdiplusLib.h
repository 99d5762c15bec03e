// Keeping GDI+ started, and translating between its codes and ours.
#pragma once

#include "Utility/ImageCodecs/ImageTypes.h"
#include "platform/gdiplus/Gdiplus.h"

#include <memory>

namespace QZImageLib {

struct GdiplusShutdown_t
{
    explicit GdiplusShutdown_t(ULONG_PTR nStartupToken) : nToken(nStartupToken) {}
    GdiplusShutdown_t(const GdiplusShutdown_t&) = delete;
    ~GdiplusShutdown_t() { Gdiplus::GdiplusShutdown(nToken); }

    const ULONG_PTR nToken;
};

/// Starts GDI+ at most once and shuts it down when it goes; its owners release their bitmaps first.
class QZGDIPlusLib
{
public:
    /// S_FALSE when this object has started GDI+ already.
    HRESULT LoadLib();

private:
    std::shared_ptr<GdiplusShutdown_t> m_spShutdown;
};

} // namespace QZImageLib

/// Starts GDI+ and answers the token; 0 when it failed.
ULONG_PTR StartGdiplus();

/// PixelFormatUndefined for a code that is no pixel format.
Gdiplus::PixelFormat PixelFormatToGdiplus(QZIMG_PIXF eFormat);

/// What makes a picture upright; nothing for an orientation outside 2 to 8.
Gdiplus::RotateFlipType ExifOrientationToRotateFlip(DWORD nOrientation);

HRESULT GdiplusStatusToHResult(Gdiplus::Status eStatus);
/// The same, except that Win32Error stands for the thread's last error.
HRESULT GdiplusEncoderStatusToHResult(Gdiplus::Status eStatus);

/// Finds the encoder of exactly this MIME type. Answers its index, or -1 and writes nothing.
int GetEncoderClsid(const wchar_t* wszMimeType, CLSID* pClsid);
