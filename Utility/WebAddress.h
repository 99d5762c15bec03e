// Keeping web addresses from doing harm, on the wire and in the log.
#pragma once

#include <algorithm>
#include <string>

template <class Char>
constexpr bool IsControlCharacter(Char c)
{
    constexpr bool kIsUnicode = sizeof(Char) > 1; // in narrow text the bytes from 0x80 on are letters
    return (c >= 0 && c < 0x20) || c == 0x7F || (kIsUnicode && (c & ~0x1F) == 0x80);
}

/// A file name or an address as it may be logged. An address has its password and its control characters masked.
template <class Char>
std::basic_string<Char> MaskAddress(const Char* szName)
{
    constexpr Char kSchemeEnd[] = {':', '/', '/', 0};
    std::basic_string<Char> strName;
    if (szName)
        strName = szName;
    const std::size_t nSchemeEnd = strName.find(kSchemeEnd);
    if (nSchemeEnd == strName.npos)
        return strName;

    const std::size_t nAuthority = nSchemeEnd + 3;
    const std::size_t nAt = strName.rfind('@', strName.find('/', nAuthority));
    const std::size_t nColon = strName.find(':', nAuthority);
    if (nAt != strName.npos && nColon < nAt)
        strName.replace(nColon + 1, nAt - nColon - 1, 3, '*');
    std::replace_if(strName.begin(), strName.end(), IsControlCharacter<Char>, '?');
    return strName;
}
