#include "platform/wininet/Headers.h"

#include <curl/curl.h>

#include <algorithm>

namespace wininet {
namespace {

bool HasName(const std::string& line, std::string_view name)
{
    return line.find(':') == name.size() && curl_strnequal(line.c_str(), name.data(), name.size());
}

} // namespace

void Headers::AddLines(std::string_view block)
{
    while (!block.empty()) {
        const std::size_t length = std::min(block.find_first_of("\r\n"), block.size());
        if (length != 0)
            m_lines.emplace_back(block.substr(0, length));
        block.remove_prefix(std::min(length + 1, block.size()));
    }
}

void Headers::Remove(std::string_view name)
{
    std::erase_if(m_lines, [&](const std::string& line) { return HasName(line, name); });
}

std::optional<std::string_view> Headers::Find(std::string_view name) const
{
    const auto line = std::ranges::find_if(m_lines, [&](const std::string& each) { return HasName(each, name); });
    if (line == m_lines.end())
        return std::nullopt;
    std::string_view value = std::string_view(*line).substr(name.size() + 1);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    return value.substr(0, value.find_last_not_of(" \t") + 1);
}

} // namespace wininet
