// NetKernelBase: connecting, and sending a request by one of three roads.
#include "Utility/Log.h"
#include "net/NetKernelBase.h"
#include "platform/win32/System.h"

#include <algorithm>

namespace {

constexpr char kUserAgent[] = "QZ-NetKernel";
// The largest slice SendBody hands to WriteContent at a time: 131072 bytes, so a body of 300000
// goes out as 131072, 131072 and 37856.
constexpr std::size_t kBodyRoundSize = 0x20000;

// Headers given with the request win over those of the stream, and a bare Host line is the last
// resort. Given headers get a Host line in front when they hold none, but no closing blank line.
// pStream may be null.
std::string MakeHeaderBlock(std::string_view headers, const UrlParts& url, INetKernelContentStream* pStream)
{
    const std::string strHostLine = "Host: " + url.strHost + "\r\n";
    if (!headers.empty())
        return headers.find("Host: ") == std::string_view::npos ? strHostLine + std::string(headers)
                                                                : std::string(headers);
    if (pStream && pStream->UseCustomHeaders())
        return pStream->GetRequestHeaders(url.strHost, url.strPath);
    return strHostLine + "\r\n";
}

/// Passes on whether a handle was opened, and logs the last error when it was not.
bool Opened(HINTERNET hHandle, const char* szCallName)
{
    if (!hHandle) {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::PrepareConnection %s failed, last error: %lu", szCallName,
             GetLastError());
    }
    return hHandle != nullptr;
}

/// Logs the last error of a step of sending, and answers false.
bool FailedToSend(const char* szCallName)
{
    LogA(3, "[NetKernelBase][Error] NetKernelBase::SendUrlRequestImpl %s failed, last error: %lu", szCallName,
         GetLastError());
    return false;
}

} // namespace

// The handles fix the order: ApplyProxy needs the session and ApplyTimeouts the request handle,
// both made by PrepareConnection, and the options must be in place before sending. True means that
// the response information was read; the status code is not judged here.
bool NetKernelBase::SendUrlRequestImpl(const Request& request, Response& response)
{
    const UrlParts url = ParseUrl(request.url);
    const std::string strHeaders = MakeHeaderBlock(request.headers, url, request.pStream);
    if (!PrepareConnection(request.strVerb, url))
        return false;
    // An empty optional ends the request, false goes on without a named proxy, and true makes
    // SendPlain consult InternetErrorDlg first. The two upload roads do not receive the value.
    const std::optional<bool> bUseProxy = ApplyProxy(request);
    if (!bUseProxy)
        return false;
    ApplyTimeouts();

    bool bSent = true;
    // A body given with the request takes precedence over the upload content of the stream. A
    // stream without upload content goes by the plain road, yet still reaches QueryResponseInfo.
    if (!request.body.empty())
        bSent = SendBody(strHeaders, request.body);
    else if (request.pStream && request.pStream->HasUploadContent())
        bSent = SendUploadStream(strHeaders, *request.pStream);
    else
        SendPlain(*bUseProxy, strHeaders);
    if (!bSent)
        return false;

    if (!QueryResponseInfo(response, request.pStream)) {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::SendUrlRequestImpl QueryResponseInfo failed.");
        return false;
    }
    // HTTP gives these answers no body: a GET answered with 200 sets the flag, one answered with
    // 204 or 304 does not.
    response.bHasBody = request.strVerb != "HEAD" && response.nStatusCode != 204 && response.nStatusCode != 304;
    return true;
}

// Each handle is opened from the one before it: session, connection, request. They are stored in
// members at once, and nothing here closes the earlier ones when a later step fails.
bool NetKernelBase::PrepareConnection(const std::string& strVerb, const UrlParts& url)
{
    if (IsCancelled("connect", 0, 0))
        return false;
    // With flags of zero the session is synchronous, so later calls on its handles finish before
    // they return. The system's proxy settings apply unless ApplyProxy replaces them.
    m_hSession = InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!Opened(m_hSession, "InternetOpen"))
        return false;
    m_hConnection =
        InternetConnectA(m_hSession, url.strHost.c_str(), url.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1);
    if (!Opened(m_hConnection, "InternetConnect"))
        return false;
    // INTERNET_FLAG_NO_COOKIES keeps WinINet from adding or storing cookies by itself, so a cookie
    // has to come in the header block.
    const DWORD nFlags =
        INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_NO_COOKIES | (url.bSecure ? INTERNET_FLAG_SECURE : 0);
    m_hRequest =
        HttpOpenRequestA(m_hConnection, strVerb.c_str(), url.strPath.c_str(), nullptr, nullptr, nullptr, nFlags, 1);
    return Opened(m_hRequest, "HttpOpenRequest");
}

std::optional<bool> NetKernelBase::ApplyProxy(const Request& request)
{
    const auto setProxy = [&](const INTERNET_PROXY_INFO& info) {
        return InternetSetOptionW(m_hSession, INTERNET_OPTION_PROXY, &info, sizeof info) != FALSE;
    };
    // Disabling beats a named proxy. A failure here is just logged and the request goes on,
    // whereas a named proxy that cannot be set ends the request through nullopt.
    if (request.bDisableProxy) {
        LogA(4, "[NetKernelBase] NetKernelBase::SendUrlRequestImpl Disable proxy. Success: %s",
             TrueOrFalse(setProxy({INTERNET_OPEN_TYPE_DIRECT})));
        return false;
    }
    // Without a name the session keeps the settings it was opened with.
    if (!request.wszProxy || !*request.wszProxy)
        return false;
    return setProxy({INTERNET_OPEN_TYPE_PROXY, request.wszProxy}) ? std::optional(true) : std::nullopt;
}

void NetKernelBase::ApplyTimeouts()
{
    const auto setTimeout = [&](DWORD nOption, const char* szWhich, DWORD nMilliseconds) {
        const BOOL bSet = InternetSetOptionW(m_hRequest, nOption, &nMilliseconds, sizeof nMilliseconds);
        LogA(4, "[NetKernelBase] NetKernelBase::SendUrlRequestImpl Set %s timeout to: %lu Success: %s", szWhich,
             nMilliseconds, TrueOrFalse(bSet));
    };
    // A receive timeout of zero falls back to kDefaultReceiveTimeout, while a send timeout of zero
    // leaves WinINet's own value in force.
    setTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, "receive",
               m_nReceiveTimeout != 0 ? m_nReceiveTimeout : kDefaultReceiveTimeout);
    if (m_nSendTimeout != 0)
        setTimeout(INTERNET_OPTION_SEND_TIMEOUT, "send", m_nSendTimeout);
}

/// A failure is only logged here; the query of the response that follows is what fails the request.
void NetKernelBase::SendPlain(bool bUseProxy, const std::string& strHeaders)
{
    DWORD nStatusCode = 0;
    const bool bRequestSent = SendHttpReq(bUseProxy, strHeaders, nStatusCode);
    LogA(3, "[NetKernelBase] SendUrlRequestImpl F4.0.1 bRequestSent = %d bUseProxy = %d dwStatusCode = %lu",
         bRequestSent, bUseProxy, nStatusCode);
    if (!bRequestSent)
        FailedToSend("SendHttpReq");
}

bool NetKernelBase::SendHttpReq(bool bUseProxy, const std::string& strHeaders, DWORD& nStatusCode)
{
    LogA(3, "[NetKernelBase] Send HTTP request with length: %lu header:\n%s", 0, MaskHeaders(strHeaders).c_str());
    if (bUseProxy) {
        LogA(3, "[NetKernelBase] PyNetKernel::SendHttpReq Use proxy in thread: %lu", GetCurrentThreadId());
        const DWORD nError = GetLastError();
        LogA(3, "[NetKernelBase] Last error before internet error dialog: 0x%08X", nError);
        const DWORD nResult = InternetErrorDlg(m_hParentWindow, m_hRequest, nError,
                                               FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                                                   FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
                                               nullptr);
        LogA(3, "[NetKernelBase] InternetErrorDlg result: 0x%08X", nResult);
        // Both accepted results lead to the one send below, without a loop for the forced retry.
        // Any other result gives up with nothing sent.
        if (nResult != ERROR_SUCCESS && nResult != ERROR_INTERNET_FORCE_RETRY)
            return false;
    }
    return HttpSendRequestA(m_hRequest, strHeaders.c_str(), static_cast<DWORD>(strHeaders.size()), "", 0) &&
           QueryNumber(HTTP_QUERY_STATUS_CODE, nStatusCode);
}

// HttpSendRequestEx leaves the body to InternetWriteFile, so a success must be followed by the
// writes and then by EndUpload. szCallName serves the log alone.
bool NetKernelBase::BeginUpload(const std::string& strHeaders, DWORD nLength, const char* szCallName)
{
    const INTERNET_BUFFERS buffers = {sizeof buffers, strHeaders.c_str(), static_cast<DWORD>(strHeaders.size()),
                                      nLength};
    return HttpSendRequestExA(m_hRequest, &buffers, nullptr, 0, 0) || FailedToSend(szCallName);
}

// Completes the request that BeginUpload started; the response can be queried only after this. A
// failed or cancelled write skips it.
bool NetKernelBase::EndUpload()
{
    return HttpEndRequestW(m_hRequest, nullptr, 0, 0) || FailedToSend("HttpEndRequest");
}

bool NetKernelBase::SendBody(const std::string& strHeaders, std::span<const char> body)
{
    const auto nTotal = static_cast<DWORD>(body.size());
    if (!BeginUpload(strHeaders, nTotal, "HttpSendRequestEx"))
        return false;
    // WriteContent moves nSent through its reference, so the loop needs no step. The slice is cut
    // from the old nSent before the call begins.
    for (DWORD nSent = 0; nSent < nTotal;) {
        if (!WriteContent(body.subspan(nSent, std::min(kBodyRoundSize, body.size() - nSent)), nSent, nTotal)) {
            LogA(3, "[NetKernelBase][Error] NetKernelBase::SendUrlRequestImpl Write content failed.");
            return false;
        }
    }
    return EndUpload();
}

bool NetKernelBase::WriteContent(std::span<const char> data, DWORD& nSent, DWORD nTotal)
{
    // InternetWriteFile may take less than it is offered: when 100000 of 131072 bytes are written,
    // the next round offers the remaining 31072. A cancel seen after the last write still fails
    // the request.
    while (!data.empty()) {
        DWORD nWritten = 0;
        if (!InternetWriteFile(m_hRequest, data.data(), static_cast<DWORD>(data.size()), &nWritten))
            return false;
        data = data.subspan(nWritten);
        nSent += nWritten;
        if (IsCancelled("transmit", nSent, nTotal))
            return false;
    }
    return true;
}

bool NetKernelBase::SendUploadStream(const std::string& strHeaders, INetKernelContentStream& stream)
{
    const DWORD nLength = stream.GetUploadLength();
    if (nLength == 0) {
        LogA(3, "[NetKernelBase][Error] Has upload stream but return 0 content length, should be error.");
        return false;
    }
    if (!BeginUpload(strHeaders, nLength, "HttpSendRequestExA"))
        return false;
    LogA(3, "[NetKernelBase] NetKernelBase::SendUrlRequestImpl Send request with Content-Length: %lu", nLength);
    if (!WriteStreamContent(stream, nLength)) {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::SendUrlRequestImpl Write stream content failed.");
        return false;
    }
    LogA(3, "[NetKernelBase] NetKernelBase::SendUrlRequestImpl Write stream content success.");
    if (!EndUpload())
        return false;
    LogA(3, "[NetKernelBase] NetKernelBase::SendUrlRequestImpl HttpEndRequest success");
    LogA(3, "[NetKernelBase] NetKernelBase::SendUrlRequestImpl Send multi-part request success end.");
    return true;
}

// The stream is asked by absolute offset. After a partial write the next request begins at the
// first byte not yet sent, so the stream has to serve offsets that are no multiple of the chunk
// size.
bool NetKernelBase::WriteStreamContent(INetKernelContentStream& stream, DWORD nLength)
{
    LogA(
        3,
        "[NetKernelBase] NetKernelBase::WriteStreamContent Write content data from stream buffer with content length: %lu",
        nLength);
    for (DWORD nOffset = 0; nOffset < nLength;) {
        void* pPiece = nullptr;
        // Goes in as the size wished for and comes back as the size of the piece, hence set afresh
        // each round.
        DWORD nSize = m_nChunkSize;
        // An empty piece before the end would be asked for again and again.
        if (FAILED(stream.GetUploadBuffer(nOffset, &pPiece, &nSize)) || nSize == 0) {
            LogA(3, "[NetKernelBase][Error] Read buffer instance from NetKernelStream failed.");
            return false;
        }
        DWORD nWritten = 0;
        // Keeps to the announced length: with nLength 1000, nOffset 900 and a piece of 400, at
        // most 100 bytes go out.
        if (!InternetWriteFile(m_hRequest, pPiece, std::min(nSize, nLength - nOffset), &nWritten)) {
            LogA(3, "[NetKernelBase][Error] InternetWriteFile failed. Last error: %lu", GetLastError());
            return false;
        }
        LogA(6, "[NetKernelBase] Use size to upload in this round: %lu success written: %lu", nSize, nWritten);
        nOffset += nWritten;
        if (IsCancelled("transmit", nOffset, nLength))
            return false;
    }
    LogA(3, "[NetKernelBase] Write content body from stream.");
    return true;
}
