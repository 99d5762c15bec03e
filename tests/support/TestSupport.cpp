/*
 * Supplies tests with paths, bytes and scratch folders. A TempFolder makes its directory when
 * constructed and deletes it with its contents when destroyed, so paths taken from it are good
 * only during its lifetime.
 */
#include "tests/support/TestSupport.h"

#include "platform/win32/CodePages.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace test {

namespace fs = std::filesystem;

fs::path DistFolder()
{
    return DIST_DIR;
}

fs::path FixtureFolder()
{
    return FIXTURE_DIR;
}

std::wstring Wide(const fs::path& path)
{
    return platform::FromUtf8(path.native());
}

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The standard fixes the output of mt19937, so a seed gives the same bytes everywhere.
Bytes Noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (BYTE& byte : bytes)
        byte = static_cast<BYTE>(random());
    return bytes;
}

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X in place, so `pattern` then holds the real name.
    std::string pattern = fs::temp_directory_path() / "qzimage-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

fs::path TempFolder::Write(const std::string& name, std::span<const BYTE> bytes) const
{
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

fs::path TempFolder::Write(const std::string& name, std::string_view text) const
{
    // The temporary stream closes at the end of this statement, so the content is written before
    // the path is returned.
    std::ofstream(m_path / name, std::ios::binary) << text;
    return m_path / name;
}

} // namespace test
