// NetKernelBase: its settings, and the course of a request.
#include "net/NetKernelBase.h"

#include "Utility/Log.h"
#include "Utility/WebAddress.h"

#include <utility>

HRESULT NetKernelBase::OpenUrl(const char* szUrl, const char* szVerb, const wchar_t* wszProxy, BOOL bDisableProxy,
                               const char* szHeaders, const wchar_t* wszResponseFile, const void* pBody,
                               DWORD nBodyLength, INetKernelContentStream* pStream)
{
    SetLastError(ERROR_SUCCESS);
    Response response;
    const bool bDone =
        szUrl && CatchAs(false, [&] {
            const std::span body(static_cast<const char*>(pBody), pBody ? nBodyLength : 0);
            const char* szDefaultVerb = body.empty() ? "GET" : "POST";
            return Perform({szUrl, szVerb && *szVerb ? szVerb : szDefaultVerb, wszProxy, bDisableProxy != FALSE,
                            szHeaders ? szHeaders : "", wszResponseFile ? wszResponseFile : L"", body, pStream},
                           response);
        });
    const DWORD nLastError = GetLastError();
    CloseHandles();
    if (bDone && m_pObserver)
        m_pObserver->OnComplete(nLastError, response.nStatusCode, response.data.release(), response.nContentLength);
    return bDone ? S_OK : E_FAIL;
}

bool NetKernelBase::Perform(const Request& request, Response& response)
{
    const std::string strShown = MaskAddress(request.url.data());
    LogA(3, "[NetKernelBase] NetKernelBase::OpenUrl Open URL: %s", strShown.c_str());
    if (request.responseFile.size() > MAX_PATH) {
        LogW(3, L"[NetKernelBase][Error] NetKernelBase::OpenUrl Response file length too long (%d): '%s' ",
             static_cast<int>(request.responseFile.size()), request.responseFile.data());
    }

    // A line break in the address would let it add headers, or a whole request.
    if (std::ranges::any_of(request.url, IsControlCharacter<char>) || !SendUrlRequestImpl(request, response)) {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::OpenUrl Fail to send URL request: %s", strShown.c_str());
        return false;
    }
    if (!ReceiveUrlDataImpl(request, response)) {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::OpenUrl Fail to receive URL request: %s", strShown.c_str());
        return false;
    }
    return true;
}

bool NetKernelBase::IsCancelled(const char* szStage, DWORD nDone, DWORD nTotal)
{
    return m_pObserver && m_pObserver->OnProgress(szStage, nDone, nTotal) != 0;
}

void NetKernelBase::CloseHandles()
{
    for (HINTERNET* phHandle : {&m_hRequest, &m_hConnection, &m_hSession}) {
        if (*phHandle)
            InternetCloseHandle(std::exchange(*phHandle, nullptr));
    }
}

HRESULT NetKernelBase::Close()
{
    CloseHandles();
    m_hParentWindow = nullptr;
    m_pObserver = nullptr;
    return S_OK;
}

void NetKernelBase::SetReceiveTimeout(DWORD nMilliseconds)
{
    LogA(5, "[NetKernelBase] NetKernelBase::SetReceiveTimeout to: %lu", nMilliseconds);
    m_nReceiveTimeout = nMilliseconds;
}

void NetKernelBase::SetSendTimeout(DWORD nMilliseconds)
{
    LogA(5, "[NetKernelBase] NetKernelBase::SetSendTimeout to: %lu", nMilliseconds);
    m_nSendTimeout = nMilliseconds;
}
