// One request and its response over libcurl, which is driven only as far as the caller asks. Private to this folder.
#pragma once

#include "platform/win32/Types.h"
#include "platform/wininet/Headers.h"

#include <curl/curl.h>

#include <chrono>
#include <span>

namespace wininet {

/// How a step inside this folder gives up. The public functions turn it into the last error.
struct Failure
{
    DWORD error;
};

inline void Require(bool condition, DWORD error)
{
    if (!condition)
        throw Failure{error};
}

struct TransferPlan
{
    std::string url;
    std::string verb;
    std::string agent;
    std::optional<std::string> proxy; ///< nothing: the environment's; empty: none
    Headers headers;
    DWORD bodyLength = 0;
    std::chrono::milliseconds sendTimeout{30000};
    std::chrono::milliseconds receiveTimeout{30000};
};

class Transfer
{
public:
    explicit Transfer(const TransferPlan& plan);
    Transfer(const Transfer&) = delete;
    ~Transfer();

    void AwaitConnection();
    /// Returns when the library has taken all of the bytes.
    void Write(std::span<const char> bytes);
    void AwaitHeaders();
    /// Answers 0 at the end of the body.
    std::size_t Read(std::span<char> bytes);

    long StatusCode() const { return m_statusCode; }
    const Headers& ResponseHeaders() const { return m_responseHeaders; }

private:
    void Configure(const TransferPlan& plan);
    void Release() noexcept;

    /// Drives the library until the condition holds, for as long as no wait for progress exceeds the time-out.
    template <class Condition>
    void DriveUntil(std::chrono::milliseconds timeout, Condition holds);

    // The library's callbacks.
    std::size_t OnSend(std::span<char> room);
    std::size_t OnHeader(std::span<char> line);
    std::size_t OnBody(std::span<char> bytes);
    template <std::size_t (Transfer::*kHandler)(std::span<char>)>
    static std::size_t Callback(char* bytes, std::size_t size, std::size_t count, void* self) noexcept;

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_requestHeaders = nullptr;
    const std::chrono::milliseconds m_sendTimeout;
    const std::chrono::milliseconds m_receiveTimeout;

    bool m_connected = false;
    std::chrono::steady_clock::time_point m_lastProgress;
    std::optional<CURLcode> m_outcome; ///< set when the transfer has ended

    std::span<const char> m_unsent;
    std::size_t m_headerBytes = 0;
    bool m_hasResponse = false;
    long m_statusCode = 0;
    Headers m_responseHeaders;
    std::string m_received; ///< no more than one turn of the library brings
    std::size_t m_delivered = 0;
};

} // namespace wininet
