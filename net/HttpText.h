// Taking addresses apart, and keeping secrets out of the log.
#pragma once

#include "platform/wininet/WinInet.h"

#include <string>

struct UrlParts
{
    bool bSecure = false;
    std::string strHost;
    INTERNET_PORT nPort = 0;
    std::string strPath; ///< from its first '/' on

    friend bool operator==(const UrlParts&, const UrlParts&) = default;
};

/// An address that begins with neither "http://" nor "https://" comes out as a path without a host. A user name and
/// password in it are not used.
UrlParts ParseUrl(std::string_view url);

/// A header block with the values of its Authorization, Proxy-Authorization and Cookie lines masked.
std::string MaskHeaders(std::string_view headers);
