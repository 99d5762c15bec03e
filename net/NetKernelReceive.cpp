// NetKernelBase: reading a response's headers, and receiving its body into one of four targets.
#include "Utility/Log.h"
#include "net/NetKernelBase.h"
#include "platform/win32/CodePages.h"
#include "platform/win32/Memory.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

constexpr int kErrorRead = 1;
constexpr int kErrorTimeout = 2;

/// An ETag that does not fit, terminator included, is not read at all.
constexpr DWORD kETagCapacity = 256;

constexpr DWORD kFirstCapacityUnknown = 4096;
/// A Content-Length is only a claim, so beyond this the memory grows as bytes arrive.
constexpr DWORD kMaxFirstCapacity = 1 << 20;

} // namespace

bool NetKernelBase::QueryNumber(DWORD nQuery, DWORD& nValue)
{
    DWORD nSize = sizeof nValue;
    return HttpQueryInfoA(m_hRequest, nQuery | HTTP_QUERY_FLAG_NUMBER, &nValue, &nSize, nullptr);
}

std::optional<std::string> NetKernelBase::QueryText(DWORD nQuery, const std::string& strCustomName, DWORD nCapacity,
                                                    bool bMayGrow)
{
    auto nSize = static_cast<DWORD>(std::max<std::size_t>(nCapacity, strCustomName.size() + 1));
    for (int nAttempt = 0; nAttempt < (bMayGrow ? 2 : 1); ++nAttempt) {
        std::string strText = strCustomName;
        strText.resize(nSize);
        if (HttpQueryInfoA(m_hRequest, nQuery, strText.data(), &nSize, nullptr))
            return strText.substr(0, nSize);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    return std::nullopt;
}

bool NetKernelBase::QueryResponseInfo(Response& response, INetKernelContentStream* pStream)
{
    LogA(4, "[NetKernelBase] NetKernelBase::QueryResponseInfo");
    if (!QueryNumber(HTTP_QUERY_STATUS_CODE, response.nStatusCode)) {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::QueryResponseInfo Status code query failed, error code: %lu",
             GetLastError());
        return false;
    }
    if (QueryNumber(HTTP_QUERY_CONTENT_LENGTH, response.nContentLength)) {
        LogA(3, "[NetKernelBase] NetKernelBase::QueryResponseInfo Content-Length: %lu", response.nContentLength);
    } else {
        LogA(3, "[NetKernelBase][Error] NetKernelBase::QueryResponseInfo Content-Length query failed, error code: %lu",
             GetLastError());
    }
    const std::string strContentType = QueryText(HTTP_QUERY_CONTENT_TYPE).value_or("");
    LogA(3, "[NetKernelBase] Content-Type: %s", strContentType.c_str());
    if (!pStream)
        return true;

    pStream->SetContentLength(response.nContentLength);
    pStream->SetContentType(strContentType.c_str());
    if (const auto strETag = QueryText(HTTP_QUERY_ETAG, {}, kETagCapacity, false)) {
        LogA(3, "[NetKernelBase] NetKernelBase::QueryResponseInfo Response ETag: %s", strETag->c_str());
        pStream->SetETag(strETag->c_str());
    }
    if (pStream->WantsResponseHeaders()) {
        for (const std::string& strName : pStream->GetQueryHeaders()) {
            LogA(3, "[NetKernelBase] Query header: %s", strName.c_str());
            if (const auto strValue = QueryText(HTTP_QUERY_CUSTOM, strName))
                pStream->OnQueryHeader(strName, strValue->c_str());
        }
    }
    return true;
}

bool NetKernelBase::ReceiveUrlDataImpl(const Request& request, Response& response)
{
    LogA(4, "[NetKernelBase] NetKernelBase::ReceiveUrlDataImpl");
    INetKernelContentStream* pStream = request.pStream;
    bool bReceived = false;
    if (!request.responseFile.empty())
        bReceived = ReceiveResponseToFile(response, request.responseFile);
    else if (pStream && pStream->IsFileTarget())
        bReceived = ReceiveResponseToFile(response, pStream->GetFilePath());
    else if (pStream && pStream->IsBufferTarget())
        bReceived = ReceiveResponseToStream2(response, *pStream);
    else if (pStream && pStream->IsStreamTarget())
        bReceived = ReceiveResponseToStream(response, *pStream);
    else
        bReceived = ReceiveResponseToBuffer(response);

    if (!bReceived)
        LogA(
            3,
            "[NetKernelBase] NetKernelBase::ReceiveUrlDataImpl Does not receive response data correctly. Fail return.");
    return bReceived;
}

bool NetKernelBase::IsComplete(const Response& response, UINT64 nReceived)
{
    return !response.bHasBody || nReceived >= response.nContentLength;
}

std::optional<DWORD> NetKernelBase::ReadBlock(std::span<char> block, const char* szReceiver)
{
    DWORD nRead = 0;
    if (InternetReadFile(m_hRequest, block.data(), static_cast<DWORD>(block.size()), &nRead))
        return nRead;
    LogA(3, "[NetKernelBase][Error] NetKernelBase::%s InternetReadFile failed. Last error: %lu", szReceiver,
         GetLastError());
    return std::nullopt;
}

bool NetKernelBase::ReceiveResponseToFile(const Response& response, std::wstring_view path)
{
    std::ofstream file(platform::ToUtf8(path), std::ios::binary | std::ios::app);
    std::vector<char> block(m_nChunkSize);
    UINT64 nReceived = 0;
    while (file && !IsCancelled("receive", static_cast<DWORD>(nReceived), response.nContentLength)) {
        const auto nRead = ReadBlock(block, "ReceiveResponseToFile");
        if (nRead.value_or(0) == 0)
            return nRead && file.flush() && IsComplete(response, nReceived);
        file.write(block.data(), *nRead);
        nReceived += *nRead;
    }
    return false;
}

bool NetKernelBase::ReceiveResponseToBuffer(Response& response)
{
    DWORD nCapacity =
        response.nContentLength != 0 ? std::min(response.nContentLength, kMaxFirstCapacity) + 1 : kFirstCapacityUnknown;
    auto data = std::make_unique<char[]>(nCapacity);
    DWORD nReceived = 0;
    while (!IsCancelled("receive", nReceived, response.nContentLength)) {
        if (nReceived == nCapacity) {
            const auto nDoubled = platform::BlockSize(nCapacity, 2);
            if (!nDoubled)
                return false;
            nCapacity = *nDoubled;
            auto larger = std::make_unique<char[]>(nCapacity);
            std::copy_n(data.get(), nReceived, larger.get());
            data = std::move(larger);
        }
        const auto nRead = ReadBlock({&data[nReceived], nCapacity - nReceived}, "ReceiveResponseToBuffer");
        if (!nRead || (*nRead == 0 && !IsComplete(response, nReceived)))
            return false;
        if (*nRead == 0) {
            response.nContentLength = nReceived;
            response.data = std::move(data);
            return true;
        }
        nReceived += *nRead;
    }
    return false;
}

// For the two stream targets a cancel only stops the reading; what has arrived by then decides.

bool NetKernelBase::ReceiveResponseToStream(const Response& response, INetKernelContentStream& stream)
{
    LogA(3, "[NetKernelBase] NetKernelBase::ReceiveResponseToStream");
    std::vector<char> block(m_nChunkSize);
    UINT64 nReceived = 0;
    std::optional<DWORD> nRead = m_nChunkSize;
    while (nRead.value_or(0) != 0 && !IsCancelled("receive", static_cast<DWORD>(nReceived), response.nContentLength)) {
        nRead = ReadBlock(block, "ReceiveResponseToStream");
        if (nRead && !stream.WriteInputStream(block.data(), *nRead))
            return false;
        nReceived += nRead.value_or(0);
    }
    stream.OnWriteComplete();

    const bool bSuccess = nRead && IsComplete(response, nReceived);
    LogA(4, "[NetKernelBase] NetKernelBase::ReceiveResponseToStream End Success: %s Read: %lu Content Length: %lu",
         TrueOrFalse(bSuccess), static_cast<DWORD>(nReceived), response.nContentLength);
    return bSuccess;
}

bool NetKernelBase::ReceiveResponseToStream2(const Response& response, INetKernelContentStream& stream)
{
    const DWORD nLength = response.nContentLength;
    LogA(3, "[NetKernelBase] NetKernelBase::ReceiveResponseToStream2 Content length: %lu", nLength);
    DWORD nReceived = 0;
    bool bReadFailed = false;
    for (DWORD nRead = m_nChunkSize; nRead != 0 && (nLength == 0 || nReceived < nLength); nReceived += nRead) {
        if (IsCancelled("receive", nReceived, nLength)) {
            LogA(3, "[NetKernelBase] NetKernelBase::ReceiveResponseToStream2 Cancel when downloading.");
            break;
        }
        void* pBuffer = nullptr;
        DWORD nSize = 0;
        if (!stream.GetWriteBuffer(&pBuffer, nReceived, &nSize))
            return false;
        if (nSize == 0)
            break;
        bReadFailed = !InternetReadFile(m_hRequest, pBuffer, std::min(nSize, m_nChunkSize), &nRead);
        if (bReadFailed) {
            LogA(3, "[NetKernelBase][Error] NetKernelBase::ReceiveResponseToStream2 Read file failed, last error: %lu",
                 GetLastError());
            m_nErrorType = GetLastError() == ERROR_INTERNET_TIMEOUT ? kErrorTimeout : kErrorRead;
            break;
        }
    }
    IsCancelled("receive", nReceived, nLength); // only to report the end
    stream.OnWriteComplete();

    const bool bSuccess = !bReadFailed && IsComplete(response, nReceived);
    LogA(4, "[NetKernelBase] NetKernelBase::ReceiveResponseToStream2 End Success: %s", TrueOrFalse(bSuccess));
    return bSuccess;
}
