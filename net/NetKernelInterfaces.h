// The HTTP client's interface, and the two through which its caller takes part in a request.
#pragma once

#include "platform/win32/Errors.h"

#include <list>
#include <string>

class INetKernelObserver
{
public:
    /// The stages are "connect", "transmit" and "receive". An answer other than 0 cancels.
    virtual int OnProgress(const char* szStage, DWORD nDone, DWORD nTotal) = 0;
    /// After a request that succeeded. `pData` is the body when it was received into memory, and otherwise null; the
    /// observer frees it with delete[].
    virtual void OnComplete(DWORD nLastError, DWORD nStatusCode, char* pData, DWORD nLength) = 0;

protected:
    ~INetKernelObserver() = default;
};

/// Shapes a request and takes its response. As it stands it does neither; a stream overrides what it cares for.
class INetKernelContentStream
{
public:
    // The request's body.
    virtual BOOL HasUploadContent() { return FALSE; }
    virtual DWORD GetUploadLength() { return 0; }
    /// The piece from `nOffset` on. `*pSize` is the most that is wanted on entry, and the piece's size afterwards.
    virtual HRESULT GetUploadBuffer(DWORD /*nOffset*/, void** /*ppData*/, DWORD* /*pSize*/) { return E_FAIL; }

    // The request's whole header block.
    virtual BOOL UseCustomHeaders() { return FALSE; }
    // NOLINTNEXTLINE(performance-unnecessary-value-param): by value is the interface
    virtual std::string GetRequestHeaders(std::string /*strHost*/, std::string /*strPath*/) { return {}; }

    // The response's headers: three always, and those that GetQueryHeaders names when they are wanted.
    virtual BOOL WantsResponseHeaders() { return FALSE; }
    virtual void SetContentLength(DWORD /*nLength*/) {}
    virtual void SetContentType(const char* /*szType*/) {}
    virtual void SetETag(const char* /*szETag*/) {}
    virtual std::list<std::string> GetQueryHeaders() { return {}; }
    // NOLINTNEXTLINE(performance-unnecessary-value-param): likewise
    virtual void OnQueryHeader(std::string /*strName*/, const char* /*szValue*/) {}

    // The response's body, block by block. FALSE stops the transfer.
    virtual BOOL IsStreamTarget() { return FALSE; }
    virtual BOOL WriteInputStream(const void* /*pData*/, DWORD /*nLength*/) { return FALSE; }
    virtual BOOL OnWriteComplete() { return TRUE; }

    // Or into the stream's own memory, which comes before blocks.
    virtual BOOL IsBufferTarget() { return FALSE; }
    /// Where the bytes from `nOffset` on go, and how many fit.
    virtual BOOL GetWriteBuffer(void** /*ppBuffer*/, DWORD /*nOffset*/, DWORD* /*pSize*/) { return FALSE; }

    // Or appended to a file, which comes before both.
    virtual BOOL IsFileTarget() { return FALSE; }
    virtual std::wstring GetFilePath() { return {}; }

protected:
    ~INetKernelContentStream() = default;
};

class INetKernelBase
{
public:
    /// The bytes of one read, and of one piece from an upload stream.
    virtual void SetBufferSize(DWORD nSize) = 0;

    /// Does a whole request. S_OK when all of the response arrived, whatever its status code; otherwise E_FAIL. Every
    /// pointer but the address may be null. The body is appended to `wszResponseFile`, or goes where the stream says,
    /// or else to the observer.
    virtual HRESULT OpenUrl(const char* szUrl, const char* szVerb, const wchar_t* wszProxy, BOOL bDisableProxy,
                            const char* szHeaders, const wchar_t* wszResponseFile, const void* pBody, DWORD nBodyLength,
                            INetKernelContentStream* pStream) = 0;

    virtual void CloseConnection() = 0;
    /// Also forgets the parent window and the observer.
    virtual HRESULT Close() = 0;

    /// Whether a read into a stream's own memory has ever failed (1) or timed out (2); else 0.
    virtual int GetErrorType() = 0;

    // In milliseconds, for each wait; 0 is the default.
    virtual void SetReceiveTimeout(DWORD nMilliseconds) = 0;
    virtual void SetSendTimeout(DWORD nMilliseconds) = 0;

    virtual ~INetKernelBase() = default;
};
