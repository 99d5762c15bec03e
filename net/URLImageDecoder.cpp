/*
 * Fetches a picture over HTTP into memory and turns it into a bitmap, reporting the outcome
 * through the constructor's HRESULT pointer. Load has the library loaded before GetImageFromURL
 * narrows the address and makes up to three GETs through one client. The stream of the successful
 * try goes to MakeBitmap, and HoldPicture takes the result.
 */
#include "net/URLImageDecoder.h"

#include "Utility/ImageCodecs/MemoryStream.h"
#include "Utility/WebAddress.h"
#include "net/URLImageDownloadStream.h"
#include "platform/win32/CodePages.h"

namespace {

constexpr char kTraceSource[] = "QZURLImageDecoder";

constexpr int kAttempts = 3;
constexpr DWORD kReceiveTimeoutMs = 1000;

/// The address in the ANSI code page or, when that would turn a character into '?' and so ask for another picture, in
/// UTF-8. Empty when it cannot be sent.
std::string ToNarrowAddress(std::wstring_view url)
{
    const auto nLength = static_cast<int>(platform::BlockSize(url.size()).value_or(0));
    std::string strNarrow(nLength, '\0');
    BOOL bLossy = FALSE;
    // A control character or a failed conversion gives the empty string, which GetImageFromURL
    // answers with E_FAIL before any request is made.
    if (std::ranges::any_of(url, IsControlCharacter<wchar_t>) ||
        WideCharToMultiByte(CP_ACP, 0, url.data(), nLength, strNarrow.data(), nLength, nullptr, &bLossy) == 0)
        return {};
    return bLossy ? platform::ToUtf8(url) : strNarrow;
}

} // namespace

QZURLImageDecoder::QZURLImageDecoder(LibPtr spLib, const wchar_t* wszUrl, BOOL bDisableProxy, HRESULT* phr,
                                     BOOL bCloseHeader)
    : BitmapDecoderBase(std::move(spLib))
{
    ReportResult(phr, Load(wszUrl, bDisableProxy, bCloseHeader));
}

std::shared_ptr<NetKernelBase> QZURLImageDecoder::GetNetKernel()
{
    if (!m_spNetKernel)
        m_spNetKernel = std::make_shared<NetKernelBase>(nullptr, nullptr);
    return m_spNetKernel;
}

HRESULT QZURLImageDecoder::Load(const wchar_t* wszUrl, BOOL bDisableProxy, BOOL bCloseHeader)
{
    if (!m_spLib || !wszUrl)
        return E_POINTER;
    PROPAGATE_FAILURE(m_spLib->LoadLib());
    ComPtr<IStream> spStream;
    RETURN_IF_FAILED_AS(GetImageFromURL(wszUrl, bDisableProxy, &spStream.p, bCloseHeader), "hr");
    const BitmapPtr spBitmap = MakeBitmap(spStream.p);
    return spBitmap ? HoldPicture(spBitmap) : E_FAIL;
}

HRESULT QZURLImageDecoder::GetImageFromURL(const wchar_t* wszUrl, BOOL bDisableProxy, IStream** ppStream,
                                           BOOL bCloseHeader)
{
    LogW(5, L"[QZURLImageDecoder] QZURLImageDecoder::GetImageFromURL start to get image from %s",
         MaskAddress(wszUrl).c_str());
    const std::shared_ptr<NetKernelBase> spClient = GetNetKernel();
    spClient->SetReceiveTimeout(kReceiveTimeoutMs);
    const std::string strUrl = ToNarrowAddress(wszUrl);
    if (strUrl.empty())
        return E_FAIL;

    HRESULT hr = E_FAIL;
    // hr starts as a failure so that the first attempt runs; the first success ends the loop.
    for (int nAttempt = 0; nAttempt < kAttempts && FAILED(hr); ++nAttempt) {
        // A new stream for each attempt, so that the bytes of a broken download do not precede
        // those of the next.
        ComPtr<IStream> spIStream;
        RETURN_IF_FAILED(QZImageUtils::MemoryStream::CreateInstance(&spIStream.p));
        URLImageDownloadStream download(spIStream.p, bCloseHeader);
        hr = spClient->OpenUrl(strUrl.c_str(), "GET", nullptr, bDisableProxy, nullptr, nullptr, nullptr, 0, &download);
        // Detach hands the reference to the caller. After a failed attempt the stream is released
        // and *ppStream stays untouched.
        if (SUCCEEDED(hr))
            *ppStream = spIStream.Detach();
    }
    spClient->Close();
    m_spNetKernel.reset();
    return hr;
}
