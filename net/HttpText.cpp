#include "net/HttpText.h"

#include "platform/win32/CodePages.h"

#include <algorithm>
#include <charconv>

namespace {

bool IsSecretHeader(std::string_view name)
{
    constexpr const wchar_t* kNames[] = {L"Authorization", L"Proxy-Authorization", L"Cookie"};
    const std::wstring strName = platform::FromUtf8(name.substr(0, name.find_last_not_of(" \t") + 1));
    return std::ranges::any_of(kNames, [&](const wchar_t* wszName) { return _wcsicmp(wszName, strName.c_str()) == 0; });
}

} // namespace

UrlParts ParseUrl(std::string_view url)
{
    UrlParts parts;
    parts.bSecure = url.starts_with("https://");
    if (!parts.bSecure && !url.starts_with("http://")) {
        parts.strPath = url;
        return parts;
    }
    url.remove_prefix(url.find("//") + 2);

    std::string_view authority = url.substr(0, url.find('/'));
    parts.strPath = url.substr(authority.size());
    authority.remove_prefix(authority.rfind('@') + 1);
    parts.strHost = authority.substr(0, authority.find(':'));

    int nPort = parts.bSecure ? 443 : 80;
    if (parts.strHost.size() < authority.size()) {
        nPort = 0;
        std::from_chars(authority.data() + parts.strHost.size() + 1, authority.data() + authority.size(), nPort);
    }
    parts.nPort = static_cast<INTERNET_PORT>(nPort);
    return parts;
}

std::string MaskHeaders(std::string_view headers)
{
    std::string strMasked;
    while (!headers.empty()) {
        const std::string_view line = headers.substr(0, headers.find_first_of("\r\n"));
        const std::string_view name = line.substr(0, line.find(':'));
        if (IsSecretHeader(name))
            strMasked.append(name).append(": ***");
        else
            strMasked.append(line);
        strMasked.append(headers.substr(line.size(), 1));
        headers.remove_prefix(std::min(line.size() + 1, headers.size()));
    }
    return strMasked;
}
