// Reading the texts of metadata items, which need not be terminated.
#pragma once

#include "platform/win32/CodePages.h"
#include "sdk/ImageCodecMetadata.h"

#include <algorithm>
#include <climits>
#include <optional>

/// The item's characters before its terminator, at most `nMaxLength` of them.
template <class Char>
std::basic_string<Char> ItemText(const MetadataItem& item, int nMaxLength = INT_MAX)
{
    const auto* pText = static_cast<const Char*>(item.pData);
    return {pText, std::find(pText, pText + std::max(std::min(item.nSize, nMaxLength), 0), 0)};
}

/// Nothing when the text is not valid in the code page.
inline std::optional<std::wstring> Widen(UINT nCodePage, const std::string& strText)
{
    std::wstring strWide(strText.size() + 1, 0);
    const int nLength =
        MultiByteToWideChar(nCodePage, 0, strText.c_str(), -1, strWide.data(), static_cast<int>(strWide.size()));
    return nLength > 0 ? std::optional(strWide.substr(0, nLength - 1)) : std::nullopt;
}
