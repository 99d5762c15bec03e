/*
 * Keeps GDI+ started for a library object and answers lookups from small constant tables. LoadLib
 * puts the token from StartGdiplus into a shared owner whose destructor shuts GDI+ down, so later
 * calls find the owner and do nothing. The translations keep no state and give a fallback for a
 * value without an entry. GetEncoderClsid asks GDI+ itself for the encoders.
 */
#include "Utility/ImageCodecs/GdiplusLib.h"

#include "Utility/Objects.h"

#include <cwchar>
#include <vector>

using namespace Gdiplus;

HRESULT QZImageLib::QZGDIPlusLib::LoadLib()
{
    if (m_spShutdown)
        return S_FALSE;
    const ULONG_PTR nToken = StartGdiplus();
    m_spShutdown = MakeShared<GdiplusShutdown_t>(nToken);
    if (m_spShutdown)
        return S_OK;
    // Without an owner nothing would end this start later, so it is undone here.
    GdiplusShutdown(nToken);
    return E_FAIL;
}

ULONG_PTR StartGdiplus()
{
    const GdiplusStartupInput input;
    ULONG_PTR nToken = 0;
    GdiplusStartup(&nToken, &input, nullptr);
    return nToken;
}

PixelFormat PixelFormatToGdiplus(QZIMG_PIXF eFormat)
{
    // The enum value is the index, so the order of the entries matters: 1 gives
    // PixelFormat32bppARGB.
    constexpr PixelFormat kFormats[] = {PixelFormat24bppRGB, PixelFormat32bppARGB, PixelFormat32bppRGB};
    return eFormat < std::size(kFormats) ? kFormats[eFormat] : PixelFormatUndefined;
}

RotateFlipType ExifOrientationToRotateFlip(DWORD nOrientation)
{
    // Indexed by the orientation itself, with entry 0 as filler: 6 gives Rotate90FlipNone, and 9
    // is past the end and turns nothing.
    constexpr RotateFlipType kUpright[] = {RotateNoneFlipNone, RotateNoneFlipNone, RotateNoneFlipX,
                                           Rotate180FlipNone,  Rotate180FlipX,     Rotate90FlipX,
                                           Rotate90FlipNone,   Rotate270FlipX,     Rotate270FlipNone};
    return nOrientation < std::size(kUpright) ? kUpright[nOrientation] : RotateNoneFlipNone;
}

HRESULT GdiplusStatusToHResult(Status eStatus)
{
    constexpr std::pair<Status, HRESULT> kResults[] = {
        {Ok, S_OK},
        {GenericError, E_FAIL},
        {InvalidParameter, E_INVALIDARG},
        {OutOfMemory, E_OUTOFMEMORY},
        {NotImplemented, E_NOTIMPL},
        {Aborted, E_ABORT},
        {FileNotFound, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {AccessDenied, E_ACCESSDENIED},
        {UnknownImageFormat, HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE)},
    };
    for (const auto& [eKnown, hr] : kResults) {
        if (eKnown == eStatus)
            return hr;
    }
    // A status in the known range but without a row, such as ObjectBusy, becomes E_UNEXPECTED.
    return eStatus > Ok && eStatus <= PropertyNotSupported ? E_UNEXPECTED : E_FAIL;
}

HRESULT GdiplusEncoderStatusToHResult(Status eStatus)
{
    // Without a last error the translation would be S_OK, and a failure would pass for success.
    const bool bHasLastError = eStatus == Win32Error && GetLastError() != ERROR_SUCCESS;
    return bHasLastError ? HRESULT_FROM_WIN32(GetLastError()) : GdiplusStatusToHResult(eStatus);
}

int GetEncoderClsid(const wchar_t* wszMimeType, CLSID* pClsid)
{
    UINT nCount = 0;
    UINT nSize = 0;
    if (!wszMimeType || !pClsid || GdipGetImageEncodersSize(&nCount, &nSize) != Ok || nSize == 0)
        return -1;
    return CatchAs(-1, [&] {
        // GDI+ wants nSize bytes, more than nCount entries take, because the strings follow the
        // entries. The division rounds down, and the extra entry makes up for it.
        std::vector<ImageCodecInfo> voEncoders(nSize / sizeof(ImageCodecInfo) + 1);
        if (GdipGetImageEncoders(nCount, nSize, voEncoders.data()) != Ok)
            return -1;
        for (UINT i = 0; i < nCount; ++i) {
            if (std::wcscmp(voEncoders[i].MimeType, wszMimeType) == 0) {
                *pClsid = voEncoders[i].Clsid;
                return static_cast<int>(i);
            }
        }
        return -1;
    });
}
