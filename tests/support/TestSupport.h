// What the C++ tests share.
#pragma once

#include "platform/win32/Types.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<BYTE>;

/// The build's output folder.
std::filesystem::path DistFolder();

/// Where the shared objects are that only tests load.
std::filesystem::path FixtureFolder();

std::wstring Wide(const std::filesystem::path& path);

Bytes ReadBytes(const std::filesystem::path& path);

/// Bytes that look random and are the same in every run.
Bytes Noise(std::size_t count, unsigned seed = 1);

/// A folder that is removed with the object.
class TempFolder
{
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    /// Writes a file into the folder and answers its path.
    std::filesystem::path Write(const std::string& name, std::span<const BYTE> bytes) const;
    std::filesystem::path Write(const std::string& name, std::string_view text) const;

private:
    std::filesystem::path m_path;
};

} // namespace test
