#include "platform/wininet/Request.h"

#include "platform/win32/Errors.h"
#include "platform/wininet/WinInet.h"

#include <algorithm>
#include <cstdio>

namespace wininet {
namespace {

constexpr int kMaxRedirects = 10;

std::string Escaped(std::string_view path)
{
    std::string escaped;
    for (const unsigned char c : path) {
        Require(c >= ' ' && c != 0x7F, ERROR_INTERNET_INVALID_URL);
        char text[4];
        std::snprintf(text, sizeof text, c == ' ' || c > 0x7F ? "%%%02X" : "%c", c);
        escaped += text;
    }
    return escaped;
}

/// An address taken apart.
class Url
{
public:
    explicit Url(const std::string& text) { MoveTo(text); }

    /// `reference` may be relative to the address so far.
    void MoveTo(const std::string& reference)
    {
        Require(m_parts && curl_url_set(m_parts.get(), CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK,
                ERROR_HTTP_REDIRECT_FAILED);
    }

    std::string Get(CURLUPart part, unsigned flags = 0) const
    {
        char* text = nullptr;
        Require(curl_url_get(m_parts.get(), part, &text, flags) == CURLUE_OK, ERROR_HTTP_REDIRECT_FAILED);
        return std::unique_ptr<char, decltype(&curl_free)>(text, curl_free).get();
    }

    std::string Origin() const
    {
        return Get(CURLUPART_SCHEME) + ' ' + Get(CURLUPART_HOST) + ' ' + Get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }

private:
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> m_parts{curl_url(), curl_url_cleanup};
};

} // namespace

std::string MakeUrl(bool secure, std::string_view host, WORD port, std::string_view path)
{
    constexpr std::string_view kHostCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
    Require(!host.empty() && host.find_first_not_of(kHostCharacters) == std::string_view::npos,
            ERROR_INTERNET_INVALID_URL);
    std::string url = secure ? "https://" : "http://";
    url += host;
    if (port != 0)
        url += ':' + std::to_string(port);
    if (!path.starts_with('/'))
        url += '/';
    return url + Escaped(path);
}

void Request::Begin(TransferPlan plan)
{
    const auto isVisible = [](char c) { return c > ' ' && c < 0x7F; };
    Require(std::ranges::all_of(plan.verb, isVisible), ERROR_INVALID_PARAMETER);
    m_plan = std::move(plan);
    m_unwritten = m_plan.bodyLength;
    m_ended = false;
    m_transfer = std::make_unique<Transfer>(m_plan);
    m_transfer->AwaitConnection();
}

void Request::Write(std::span<const char> bytes)
{
    Require(m_transfer && bytes.size() <= m_unwritten, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    m_transfer->Write(bytes);
    m_unwritten -= bytes.size();
}

void Request::End()
{
    Require(m_transfer && m_unwritten == 0, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    m_transfer->AwaitHeaders();
    for (int redirects = 0; FollowRedirect(); ++redirects) {
        Require(redirects < kMaxRedirects, ERROR_HTTP_REDIRECT_FAILED);
        m_transfer.reset();
        m_transfer = std::make_unique<Transfer>(m_plan);
        m_transfer->AwaitHeaders();
    }
    m_ended = true;
}

Transfer& Request::Response() const
{
    Require(m_ended, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return *m_transfer;
}

bool Request::FollowRedirect()
{
    const long status = m_transfer->StatusCode();
    const auto location = m_transfer->ResponseHeaders().Find("Location");
    const bool keepsRequest = status == 307 || status == 308;
    if (!location || !(keepsRequest ? m_plan.bodyLength == 0 : status >= 301 && status <= 303))
        return false;

    const Url from(m_plan.url);
    Url to(m_plan.url);
    to.MoveTo(Escaped(*location));
    const std::string scheme = to.Get(CURLUPART_SCHEME);
    Require(scheme == "https" || (scheme == "http" && from.Get(CURLUPART_SCHEME) == "http"),
            ERROR_HTTP_REDIRECT_FAILED);
    m_plan.url = to.Get(CURLUPART_URL);

    if (to.Origin() != from.Origin()) {
        for (const std::string_view name : {"Host", "Authorization", "Cookie"})
            m_plan.headers.Remove(name);
    }
    if (!keepsRequest && m_plan.verb != "HEAD") {
        m_plan.verb = "GET";
        m_plan.bodyLength = 0;
        m_plan.headers.Remove("Content-Length");
        m_plan.headers.Remove("Content-Type");
    }
    return true;
}

} // namespace wininet
