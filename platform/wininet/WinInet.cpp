#include "platform/wininet/WinInet.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"
#include "platform/wininet/Request.h"

#include <charconv>
#include <cstring>
#include <utility>

using wininet::Require;

struct InternetHandle
{
    virtual ~InternetHandle() = default;
};

namespace {

/// Shared with the session's requests, which see a change that is made after they were opened.
struct Settings
{
    std::string agent;
    std::optional<std::string> proxy;
};

struct SessionHandle final : InternetHandle
{
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
};

struct ConnectionHandle final : InternetHandle
{
    std::shared_ptr<const Settings> settings;
    std::string host;
    INTERNET_PORT port = 0;
};

struct RequestHandle final : InternetHandle
{
    void Begin(const char* headers, DWORD headersLength, DWORD bodyLength)
    {
        wininet::TransferPlan whole = plan;
        whole.agent = settings->agent;
        whole.proxy = settings->proxy;
        whole.bodyLength = bodyLength;
        if (headers)
            whole.headers.AddLines({headers, headersLength});
        request.Begin(std::move(whole));
    }

    std::shared_ptr<const Settings> settings;
    wininet::TransferPlan plan;
    wininet::Request request;
};

template <class Handle>
Handle& As(HINTERNET handle)
{
    auto* typed = dynamic_cast<Handle*>(handle);
    Require(typed != nullptr, ERROR_INVALID_HANDLE);
    return *typed;
}

/// The frame of every call: FALSE, with the last error set, when `step` gives up.
template <class Step>
BOOL Attempt(Step step) noexcept
{
    try {
        step();
        return TRUE;
    } catch (const wininet::Failure& failure) {
        SetLastError(failure.error);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return FALSE;
}

/// A new handle that `fill` has set up, or null.
template <class Handle, class Fill>
HINTERNET Open(Fill fill) noexcept
{
    std::unique_ptr<Handle> handle;
    const BOOL opened = Attempt([&] {
        handle = std::make_unique<Handle>();
        fill(*handle);
    });
    return opened ? handle.release() : nullptr;
}

template <class Value>
const Value& OptionValue(const void* value, DWORD size)
{
    Require(value && size == sizeof(Value), ERROR_INVALID_PARAMETER);
    return *static_cast<const Value*>(value);
}

std::string ProxyOf(const INTERNET_PROXY_INFO& info)
{
    if (info.dwAccessType == INTERNET_OPEN_TYPE_DIRECT)
        return {};
    Require(info.dwAccessType == INTERNET_OPEN_TYPE_PROXY && info.lpszProxy && !info.lpszProxyBypass,
            ERROR_INVALID_PARAMETER);
    return platform::ToUtf8(info.lpszProxy);
}

std::string Lookup(const wininet::Transfer& response, DWORD what, std::string_view customName)
{
    if (what == HTTP_QUERY_STATUS_CODE)
        return std::to_string(response.StatusCode());
    const std::pair<DWORD, std::string_view> names[] = {{HTTP_QUERY_CONTENT_TYPE, "Content-Type"},
                                                        {HTTP_QUERY_CONTENT_LENGTH, "Content-Length"},
                                                        {HTTP_QUERY_ETAG, "ETag"},
                                                        {HTTP_QUERY_CUSTOM, customName}};
    for (const auto& [query, name] : names) {
        if (const auto value = query == what ? response.ResponseHeaders().Find(name) : std::nullopt)
            return std::string(*value);
    }
    throw wininet::Failure{ERROR_HTTP_HEADER_NOT_FOUND};
}

} // namespace

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char*, const char*, DWORD)
{
    return Open<SessionHandle>([&](SessionHandle& session) {
        Require(agent && accessType == INTERNET_OPEN_TYPE_PRECONFIG, ERROR_INVALID_PARAMETER);
        session.settings->agent = agent;
    });
}

HINTERNET InternetConnectA(HINTERNET session, const char* host, INTERNET_PORT port, const char*, const char*,
                           DWORD service, DWORD, ULONG_PTR)
{
    return Open<ConnectionHandle>([&](ConnectionHandle& connection) {
        Require(host && *host && service == INTERNET_SERVICE_HTTP, ERROR_INVALID_PARAMETER);
        connection.settings = As<SessionHandle>(session).settings;
        connection.host = host;
        connection.port = port;
    });
}

HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* path, const char*, const char*,
                           const char**, DWORD flags, ULONG_PTR)
{
    return Open<RequestHandle>([&](RequestHandle& request) {
        Require(verb && *verb && path, ERROR_INVALID_PARAMETER);
        const auto& server = As<ConnectionHandle>(connection);
        request.settings = server.settings;
        request.plan.url = wininet::MakeUrl(flags & INTERNET_FLAG_SECURE, server.host, server.port, path);
        request.plan.verb = verb;
    });
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    return Attempt([&] { delete &As<InternetHandle>(handle); });
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, const void* value, DWORD size)
{
    return Attempt([&] {
        if (option == INTERNET_OPTION_PROXY) {
            As<SessionHandle>(handle).settings->proxy = ProxyOf(OptionValue<INTERNET_PROXY_INFO>(value, size));
            return;
        }
        Require(option == INTERNET_OPTION_SEND_TIMEOUT || option == INTERNET_OPTION_RECEIVE_TIMEOUT,
                ERROR_INVALID_PARAMETER);
        wininet::TransferPlan& plan = As<RequestHandle>(handle).plan;
        (option == INTERNET_OPTION_SEND_TIMEOUT ? plan.sendTimeout : plan.receiveTimeout) =
            std::chrono::milliseconds(OptionValue<DWORD>(value, size));
    });
}

BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, const void* optional,
                      DWORD optionalLength)
{
    return Attempt([&] {
        auto& handle = As<RequestHandle>(request);
        handle.Begin(headers, headersLength, optionalLength);
        handle.request.Write({static_cast<const char*>(optional), optionalLength});
        handle.request.End();
    });
}

BOOL HttpSendRequestExA(HINTERNET request, const INTERNET_BUFFERS* buffers, INTERNET_BUFFERS*, DWORD, ULONG_PTR)
{
    return Attempt([&] {
        Require(buffers && buffers->dwStructSize == sizeof *buffers, ERROR_INVALID_PARAMETER);
        As<RequestHandle>(request).Begin(buffers->lpcszHeader, buffers->dwHeadersLength, buffers->dwBufferTotal);
    });
}

BOOL InternetWriteFile(HINTERNET request, const void* bytes, DWORD count, DWORD* written)
{
    return Attempt([&] {
        Require(bytes && written, ERROR_INVALID_PARAMETER);
        *written = 0;
        As<RequestHandle>(request).request.Write({static_cast<const char*>(bytes), count});
        *written = count;
    });
}

BOOL HttpEndRequestW(HINTERNET request, INTERNET_BUFFERS*, DWORD, ULONG_PTR)
{
    return Attempt([&] { As<RequestHandle>(request).request.End(); });
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD query, void* buffer, DWORD* size, DWORD*)
{
    return Attempt([&] {
        Require(buffer && size, ERROR_INVALID_PARAMETER);
        char* text = static_cast<char*>(buffer);
        const DWORD what = query & ~HTTP_QUERY_FLAG_NUMBER;
        std::string value = Lookup(As<RequestHandle>(request).request.Response(), what,
                                   {text, what == HTTP_QUERY_CUSTOM ? strnlen(text, *size) : 0});

        const bool asNumber = query & HTTP_QUERY_FLAG_NUMBER;
        const DWORD needed = asNumber ? sizeof(DWORD) : value.size() + 1;
        Require(std::exchange(*size, needed) >= needed, ERROR_INSUFFICIENT_BUFFER);
        if (asNumber) {
            DWORD number = 0;
            Require(std::from_chars(value.data(), value.data() + value.size(), number).ec == std::errc(),
                    ERROR_HTTP_INVALID_HEADER);
            std::memcpy(buffer, &number, sizeof number);
        } else {
            std::memcpy(buffer, value.c_str(), needed);
            *size = value.size();
        }
    });
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD* bytesRead)
{
    return Attempt([&] {
        Require(buffer && size != 0 && bytesRead, ERROR_INVALID_PARAMETER);
        *bytesRead = 0;
        *bytesRead = As<RequestHandle>(request).request.Response().Read({static_cast<char*>(buffer), size});
    });
}

DWORD InternetErrorDlg(HWND, HINTERNET request, DWORD, DWORD, void**)
{
    return request ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
