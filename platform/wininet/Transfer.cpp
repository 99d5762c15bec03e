#include "platform/wininet/Transfer.h"

#include "platform/win32/Errors.h"
#include "platform/win32/ExitGate.h"
#include "platform/win32/ForkSafeMutex.h"
#include "platform/wininet/WinInet.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace wininet {
namespace {

using Clock = std::chrono::steady_clock;

/// For the name, the connection and the TLS handshake together.
constexpr long kConnectTimeoutMs = 10000;
/// How often a wait looks at the clock and at the gate.
constexpr int kPollMs = 50;
constexpr std::size_t kMaxHeaderBytes = 256 << 10;

constinit platform::ExitGate g_gate;

/// Held while libcurl starts, which starts the TLS library, and around each easy handle's making: a fork waits for it,
/// so that no child finds either half started, or finds a static's guard or the library's spinlock held for ever.
constinit platform::ForkSafeMutex g_starting{platform::ForkOrder::AcrossLibraryCalls};
constinit bool g_started = false;
constinit bool g_startFailed = false;

void CloseGate()
{
    const platform::ExitGate::Closer closer{g_gate};
}

/// Starts libcurl once. The TLS library frees its state at exit, so the gate must close before that: the handler that
/// closes it is registered after the library's own, and runs before them.
bool StartLibrary()
{
    const std::lock_guard lock(g_starting);
    if (!g_started && !g_startFailed) {
        g_started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        g_startFailed = !g_started;
        if (g_started)
            std::atexit(CloseGate);
    }
    return g_started;
}

DWORD ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OUT_OF_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return ERROR_INTERNET_INVALID_CA;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

} // namespace

template <std::size_t (Transfer::*kHandler)(std::span<char>)>
std::size_t Transfer::Callback(char* bytes, std::size_t size, std::size_t count, void* self) noexcept
{
    auto& transfer = *static_cast<Transfer*>(self);
    transfer.m_lastProgress = Clock::now();
    return CatchAs<std::size_t>(CURL_WRITEFUNC_ERROR, [&] { return (transfer.*kHandler)({bytes, size * count}); });
}

Transfer::Transfer(const TransferPlan& plan) : m_sendTimeout(plan.sendTimeout), m_receiveTimeout(plan.receiveTimeout)
{
    const platform::ExitGate::Pass pass(g_gate);
    Require(pass && StartLibrary(), ERROR_INTERNET_INTERNAL_ERROR);
    try {
        {
            // Both make an easy handle (the multi handle one of its own, for closing connections), which looks under
            // a spinlock of the library's whether it has started, and starts it there if a host that uses libcurl too
            // has cleaned it up since: a fork waits for that as for the start.
            const std::lock_guard lock(g_starting);
            m_multi = curl_multi_init();
            m_easy = curl_easy_init();
        }
        Require(m_multi && m_easy, ERROR_NOT_ENOUGH_MEMORY);
        Configure(plan);
        Require(curl_multi_add_handle(m_multi, m_easy) == CURLM_OK, ERROR_INTERNET_INTERNAL_ERROR);
    } catch (...) {
        Release();
        throw;
    }
}

Transfer::~Transfer()
{
    if (const platform::ExitGate::Pass pass(g_gate); pass)
        Release();
}

void Transfer::Release() noexcept
{
    curl_multi_remove_handle(m_multi, m_easy);
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_requestHeaders);
}

void Transfer::Configure(const TransferPlan& plan)
{
    const auto set = [&](CURLoption option, auto value) {
        Require(curl_easy_setopt(m_easy, option, value) == CURLE_OK, ERROR_INTERNET_INTERNAL_ERROR);
    };
    set(CURLOPT_URL, plan.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    set(CURLOPT_USERAGENT, plan.agent.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (const char* certificates = std::getenv("SSL_CERT_FILE"); certificates && *certificates)
        set(CURLOPT_CAINFO, certificates);
    if (plan.proxy) {
        set(CURLOPT_PROXY, plan.proxy->c_str());
        set(CURLOPT_NOPROXY, "");
    }

    set(CURLOPT_CUSTOMREQUEST, plan.verb.c_str());
    if (plan.bodyLength != 0 || plan.verb == "POST" || plan.verb == "PUT") {
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_INFILESIZE_LARGE, curl_off_t{plan.bodyLength});
    } else if (plan.verb == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    }

    // A header without a value keeps the library from adding its own of that name.
    Headers headers = plan.headers;
    headers.AddLines("Accept:\nExpect:");
    for (const std::string& line : headers.Lines()) {
        curl_slist* longer = curl_slist_append(m_requestHeaders, line.c_str());
        Require(longer != nullptr, ERROR_NOT_ENOUGH_MEMORY);
        m_requestHeaders = longer;
    }
    set(CURLOPT_HTTPHEADER, m_requestHeaders);

    set(CURLOPT_READFUNCTION, &Callback<&Transfer::OnSend>);
    set(CURLOPT_HEADERFUNCTION, &Callback<&Transfer::OnHeader>);
    set(CURLOPT_WRITEFUNCTION, &Callback<&Transfer::OnBody>);
    set(
        CURLOPT_PREREQFUNCTION, +[](void* self, char*, char*, int, int) {
            static_cast<Transfer*>(self)->m_connected = true;
            return int{CURL_PREREQFUNC_OK};
        });
    for (const CURLoption option : {CURLOPT_READDATA, CURLOPT_HEADERDATA, CURLOPT_WRITEDATA, CURLOPT_PREREQDATA})
        set(option, this);
}

template <class Condition>
void Transfer::DriveUntil(std::chrono::milliseconds timeout, Condition holds)
{
    m_lastProgress = Clock::now();
    for (bool first = true; !holds(); first = false) {
        Require(!m_outcome, ErrorOf(m_outcome.value_or(CURLE_OK)));
        if (!m_connected) // the library bounds that wait itself
            m_lastProgress = Clock::now();
        Require(first || Clock::now() - m_lastProgress <= timeout, ERROR_INTERNET_TIMEOUT);

        const platform::ExitGate::Pass pass(g_gate);
        int count = 0;
        Require(pass && (first ? curl_easy_pause(m_easy, CURLPAUSE_CONT) == CURLE_OK || !m_connected
                               : curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr) == CURLM_OK),
                ERROR_INTERNET_INTERNAL_ERROR);
        Require(curl_multi_perform(m_multi, &count) == CURLM_OK, ERROR_INTERNET_INTERNAL_ERROR);
        if (const CURLMsg* message = curl_multi_info_read(m_multi, &count))
            m_outcome = message->data.result;
    }
}

void Transfer::AwaitConnection()
{
    DriveUntil(m_sendTimeout, [&] { return m_connected; });
}

void Transfer::Write(std::span<const char> bytes)
{
    m_unsent = bytes;
    try {
        // A server that has answered already will not read on, and its answer would pile up.
        DriveUntil(m_sendTimeout, [&] { return m_unsent.empty() || m_hasResponse; });
        Require(m_unsent.empty(), ERROR_INTERNET_CONNECTION_ABORTED);
    } catch (...) {
        m_unsent = {};
        throw;
    }
}

void Transfer::AwaitHeaders()
{
    AwaitConnection();
    DriveUntil(m_receiveTimeout, [&] { return m_hasResponse; });
}

std::size_t Transfer::Read(std::span<char> bytes)
{
    if (m_delivered == m_received.size()) {
        m_received.clear();
        m_delivered = 0;
        DriveUntil(m_receiveTimeout, [&] { return !m_received.empty() || m_outcome == CURLE_OK; });
    }
    const std::size_t count = m_received.copy(bytes.data(), bytes.size(), m_delivered);
    m_delivered += count;
    return count;
}

std::size_t Transfer::OnSend(std::span<char> room)
{
    if (m_unsent.empty())
        return CURL_READFUNC_PAUSE;
    const std::size_t count = std::min(room.size(), m_unsent.size());
    std::copy_n(m_unsent.data(), count, room.data());
    m_unsent = m_unsent.subspan(count);
    return count;
}

std::size_t Transfer::OnHeader(std::span<char> line)
{
    const std::string_view text(line.data(), line.size());
    m_headerBytes += text.size();
    if (m_headerBytes > kMaxHeaderBytes)
        return CURL_WRITEFUNC_ERROR;
    if (m_hasResponse) // a trailer
        return text.size();

    m_responseHeaders.AddLines(text);
    if (text == "\r\n" || text == "\n") {
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_statusCode);
        m_hasResponse = m_statusCode >= 200;
        if (!m_hasResponse) // an interim response; the real one follows
            m_responseHeaders = {};
    }
    return text.size();
}

std::size_t Transfer::OnBody(std::span<char> bytes)
{
    m_received.append(bytes.data(), bytes.size());
    return bytes.size();
}

} // namespace wininet
