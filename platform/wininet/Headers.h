// HTTP header lines. Private to this folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wininet {

/// Lines of the form "Name: value", without their line ends. Names ignore case.
class Headers
{
public:
    /// Adds the lines of a block, except empty ones.
    void AddLines(std::string_view block);
    void Remove(std::string_view name);

    /// The value of the first line of that name.
    std::optional<std::string_view> Find(std::string_view name) const;

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

} // namespace wininet
