// PyBitmap: every way of loading a picture.
#include "Utility/PyAllowThreads.h"
#include "Utility/WebAddress.h"
#include "ZuRedar/Bitmap/PyBitmap.h"
#include "ZuRedar/Bitmap/PyStrings.h"
#include "ZuRedar/Factory/FactoryCalls.h"
#include "platform/wininet/WinInet.h"

namespace {

struct StereoLayout
{
    std::wstring_view name;
    QZIMG_STEREO eType;
    BOOL bLeftFirst;
};

constexpr StereoLayout StereoLayoutNames[] = {
    {L"side-by-side-lr", QZIMG_STEREO_SIDE_BY_SIDE, TRUE},
    {L"side-by-side-rl", QZIMG_STEREO_SIDE_BY_SIDE, FALSE},
    {L"top-down-lr", QZIMG_STEREO_TOP_DOWN, TRUE},
    {L"top-down-rl", QZIMG_STEREO_TOP_DOWN, FALSE},
    {L"mpo", QZIMG_STEREO_MPO, FALSE},
    {L"non-stereo", QZIMG_STEREO_NONE, FALSE},
};

StereoLayout ParseStereoLayout(std::wstring_view name)
{
    const auto* pLayout = std::ranges::find(StereoLayoutNames, name, &StereoLayout::name);
    return pLayout != std::end(StereoLayoutNames) ? *pLayout : StereoLayout{name, QZIMG_STEREO_DETECT, FALSE};
}

bool IsInternetError(HRESULT hr)
{
    constexpr DWORD kErrors[] = {ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_CONNECTION_ABORTED, ERROR_INTERNET_DISCONNECTED,
                                 ERROR_INTERNET_INTERNAL_ERROR};
    return std::ranges::count(kErrors, hr, HRESULT_FROM_WIN32) != 0;
}

} // namespace

int PyBitmap::SetDecoder(DecoderPtr spDecoder)
{
    Close();
    m_spoDecoder = std::move(spDecoder);
    return HasDecoder();
}

int PyBitmap::Load(const wchar_t* wszPath, bool bThumbnail, bool bParseExif, int nDecoderType)
{
    return Load(wszPath, L"", bThumbnail, bParseExif, nDecoderType);
}

int PyBitmap::Load(const wchar_t* wszPath, const wchar_t* wszStereoLayout, bool bThumbnail, bool bParseExif,
                   int nDecoderType)
{
    m_strFile = MaskAddress(wszPath);
    LogW(5, L"[PyBitmap] Load image: %s. bThumbnail=%d, bParseExif=%d", m_strFile.c_str(), bThumbnail, bParseExif);
    return LoadImpl(wszPath, wszStereoLayout, bThumbnail, bParseExif, nDecoderType);
}

int PyBitmap::LoadImpl(const wchar_t* wszPath, const wchar_t* wszStereoLayout, bool bThumbnail, bool bParseExif,
                       int nDecoderType)
{
    const CPyAllowThreads allowThreads;
    const StereoLayout layout = ParseStereoLayout(wszStereoLayout);
    DecoderPtr spDecoder;
    if (nDecoderType == 0)
        FactoryCreateFileDecoderEx(wszPath, layout.eType, layout.bLeftFirst, bParseExif, &spDecoder);
    else
        FactoryCreateFileDecoderOfType(static_cast<QZIMG_DECODER>(nDecoderType), wszPath, &spDecoder);

    if (!SetDecoder(std::move(spDecoder)))
        return 0;
    m_spoDecoder->SetUseThumbnail(bThumbnail);
    return 1;
}

int PyBitmap::LoadImageByDCRaw(const wchar_t* wszFileName, bool bThumbnail, bool bShrinkDecode)
{
    return LoadRawFile(wszFileName, bThumbnail, bShrinkDecode, false);
}

int PyBitmap::LoadImageByDCRaw2(const wchar_t* wszFileName, bool bThumbnail, bool bShrinkDecode)
{
    return LoadRawFile(wszFileName, bThumbnail, bShrinkDecode, true);
}

int PyBitmap::LoadRawFile(const wchar_t* wszFileName, bool bThumbnail, bool bShrinkDecode, bool bReuseDecoder)
{
    m_strFile = MaskAddress(wszFileName);
    LogW(5, L"[PyBitmap] LoadImageByDCRaw: %s. bThumbnail=%d, bShrinkDecode=%d", m_strFile.c_str(), bThumbnail,
         bShrinkDecode);

    const CPyAllowThreads allowThreads;
    if (bReuseDecoder && HasDecoder() &&
        SUCCEEDED(CatchAsHResult([&] { return m_spoDecoder->LoadImage(wszFileName, bShrinkDecode, TRUE); })))
        return SetDecoder(m_spoDecoder);

    DecoderPtr spDecoder;
    FactoryCreateFileDecoderOfType(bShrinkDecode ? QZIMG_DECODER_IMAGECODEC_SHRINK : QZIMG_DECODER_IMAGECODEC,
                                   wszFileName, &spDecoder);
    return SetDecoder(std::move(spDecoder));
}

PyObject* PyBitmap::LoadFromURL(const wchar_t* szURL, bool bDisableProxy, bool bCloseHeader)
{
    DecoderPtr spDecoder;
    const HRESULT hr = CatchAsHResult([&] {
        m_strFile = MaskAddress(szURL);
        LogW(5, L"[PyBitmap] Load image from URL: %s. bDisableProxy=%d, bCloseHeader=%d", m_strFile.c_str(),
             bDisableProxy, bCloseHeader);
        const CPyAllowThreads allowThreads;
        return FactoryCreateURLDecoder(szURL, bDisableProxy, &spDecoder, bCloseHeader);
    });
    if (SetDecoder(std::move(spDecoder)))
        return PyString_FromString("");
    return PyString_FromString(IsInternetError(hr) ? "Internet Error" : "Load failed");
}

int PyBitmap::LoadFromBuffer(std::string_view buffer, bool bParseExif, int nDecoderType)
{
    const auto [pData, nSize] = AsBlock(buffer);
    if (!pData)
        return 0;

    const CPyAllowThreads allowThreads;
    Close();
    if (nDecoderType == 0)
        FactoryCreateBufferDecoder(pData, nSize, bParseExif, &m_spoDecoder);
    else
        FactoryCreateBufferDecoderOfType(static_cast<QZIMG_DECODER>(nDecoderType), pData, nSize, &m_spoDecoder);
    return HasDecoder();
}

int PyBitmap::LoadFromRGBPixelBuffer(int nWidth, int nHeight, std::string_view buffer)
{
    return LoadPixels(QZIMG_PIXF_24BPP_RGB, nWidth, nHeight, buffer);
}

int PyBitmap::LoadFromARGBPixelBuffer(int nWidth, int nHeight, std::string_view buffer)
{
    return LoadPixels(QZIMG_PIXF_32BPP_ARGB, nWidth, nHeight, buffer);
}

int PyBitmap::LoadPixels(QZIMG_PIXF eFormat, int nWidth, int nHeight, std::string_view buffer)
{
    if (nWidth < 1 || nHeight < 1 || buffer.size() < GetImageBytes(eFormat, nWidth, nHeight))
        return 0;

    const CPyAllowThreads allowThreads;
    Close();
    FactoryCreatePixelBufferDecoder(eFormat, buffer.data(), nWidth, nHeight, &m_spoDecoder);
    return HasDecoder();
}
