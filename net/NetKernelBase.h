// The HTTP client. Sending is in NetKernelSend.cpp and receiving in NetKernelReceive.cpp.
#pragma once

#include "net/HttpText.h"
#include "net/NetKernelInterfaces.h"

#include <memory>
#include <optional>
#include <span>

/// Does one request at a time, on the calling thread, and holds no connection in between.
class NetKernelBase final : public INetKernelBase
{
public:
    /// The observer may be null, and stays the caller's.
    NetKernelBase(HWND hParentWindow, INetKernelObserver* pObserver)
        : m_hParentWindow(hParentWindow), m_pObserver(pObserver)
    {}
    NetKernelBase(const NetKernelBase&) = delete;
    ~NetKernelBase() override { Close(); }

    void SetBufferSize(DWORD nSize) override { m_nChunkSize = nSize != 0 ? nSize : kDefaultChunkSize; }
    HRESULT OpenUrl(const char* szUrl, const char* szVerb, const wchar_t* wszProxy, BOOL bDisableProxy,
                    const char* szHeaders, const wchar_t* wszResponseFile, const void* pBody, DWORD nBodyLength,
                    INetKernelContentStream* pStream) override;
    void CloseConnection() override { CloseHandles(); }
    HRESULT Close() override;
    int GetErrorType() override { return m_nErrorType; }
    void SetReceiveTimeout(DWORD nMilliseconds) override;
    void SetSendTimeout(DWORD nMilliseconds) override;

private:
    static constexpr DWORD kDefaultChunkSize = 0x20000;
    static constexpr DWORD kDefaultReceiveTimeout = 30000;

    /// What OpenUrl was given, with empty texts for null ones.
    struct Request
    {
        std::string_view url;
        std::string strVerb;
        const wchar_t* wszProxy;
        bool bDisableProxy;
        std::string_view headers;
        std::wstring_view responseFile;
        std::span<const char> body;
        INetKernelContentStream* pStream;
    };

    struct Response
    {
        DWORD nStatusCode = 0;
        DWORD nContentLength = 0;     ///< 0 when it is not known
        bool bHasBody = true;         ///< false when the length speaks of a body that is not sent, as for HEAD
        std::unique_ptr<char[]> data; ///< the body, when it is received into memory
    };

    bool Perform(const Request& request, Response& response);
    bool IsCancelled(const char* szStage, DWORD nDone, DWORD nTotal);
    void CloseHandles();

    bool SendUrlRequestImpl(const Request& request, Response& response);
    bool PrepareConnection(const std::string& strVerb, const UrlParts& url);
    /// Whether a proxy is in use; nothing when it cannot be set.
    std::optional<bool> ApplyProxy(const Request& request);
    void ApplyTimeouts();
    void SendPlain(bool bUseProxy, const std::string& strHeaders);
    bool SendHttpReq(bool bUseProxy, const std::string& strHeaders, DWORD& nStatusCode);
    bool SendBody(const std::string& strHeaders, std::span<const char> body);
    bool SendUploadStream(const std::string& strHeaders, INetKernelContentStream& stream);
    bool BeginUpload(const std::string& strHeaders, DWORD nLength, const char* szCallName);
    bool EndUpload();
    bool WriteContent(std::span<const char> data, DWORD& nSent, DWORD nTotal);
    bool WriteStreamContent(INetKernelContentStream& stream, DWORD nLength);

    bool QueryResponseInfo(Response& response, INetKernelContentStream* pStream);
    bool QueryNumber(DWORD nQuery, DWORD& nValue);
    /// A header's text, read into `nCapacity` bytes; one that does not fit is read again at its own size when
    /// `bMayGrow`, and is left unread otherwise.
    std::optional<std::string> QueryText(DWORD nQuery, const std::string& strCustomName = {},
                                         DWORD nCapacity = MAX_PATH, bool bMayGrow = true);

    bool ReceiveUrlDataImpl(const Request& request, Response& response);
    /// The count of the bytes read; nothing, with a line in the log, when the read fails.
    std::optional<DWORD> ReadBlock(std::span<char> block, const char* szReceiver);
    bool ReceiveResponseToFile(const Response& response, std::wstring_view path);
    bool ReceiveResponseToBuffer(Response& response);
    bool ReceiveResponseToStream(const Response& response, INetKernelContentStream& stream);
    bool ReceiveResponseToStream2(const Response& response, INetKernelContentStream& stream);
    static bool IsComplete(const Response& response, UINT64 nReceived);

    static const char* TrueOrFalse(bool bValue) { return bValue ? "True" : "False"; }

    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnection = nullptr;
    HINTERNET m_hRequest = nullptr;
    HWND m_hParentWindow;
    INetKernelObserver* m_pObserver;
    int m_nErrorType = 0;
    DWORD m_nChunkSize = kDefaultChunkSize;
    DWORD m_nReceiveTimeout = kDefaultReceiveTimeout;
    DWORD m_nSendTimeout = 0;
};
