// Formatting, code pages and paths.
#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"
#include "platform/win32/Format.h"
#include "platform/win32/Paths.h"

#include <gtest/gtest.h>

namespace {

// Picks the narrow or wide formatter at compile time from `Char`. The buffer is read back up to
// its first null, so `size` includes the terminator: 4 leaves "too" of "too long".
template <class Char>
std::basic_string<Char> Format(std::size_t size, const Char* format, ...)
{
    std::vector<Char> buffer(size);
    va_list arguments;
    va_start(arguments, format);
    if constexpr (std::is_same_v<Char, char>)
        _vsnprintf_s(buffer.data(), size, format, arguments);
    else
        _vsnwprintf_s(buffer.data(), size, format, arguments);
    va_end(arguments);
    return buffer.data();
}

TEST(Format, SpeaksTheWindowsDialect)
{
    EXPECT_EQ(Format(99, "%s %S %lu %ld %I64d 0x%08x %f 5%%", "a", L"\xE9", 0xFFFFFFFFU, -1, 1LL << 40, E_FAIL, 0.5),
              "a \xC3\xA9 4294967295 -1 1099511627776 0x80004005 0.500000 5%");
    // `%S` means the opposite width to the format string: wide text in a narrow format, narrow
    // text in a wide one.
    EXPECT_EQ(Format(99, L"%s %S %s", L"wide", "narrow", nullptr), L"wide narrow (null)");
    EXPECT_EQ(Format(4, "%s", "too long"), "too");
    EXPECT_EQ(Format(99, "stops at %n and %"), "stops at ");
}

TEST(CodePages, RefusesInvalidUtf8AndReadsAnyAnsi)
{
    // In order: Latin-1 bytes, an overlong slash, a surrogate, a value above U+10FFFF and a
    // sequence cut short.
    for (const char* invalid : {"\xE9t\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, invalid, -1, nullptr, 0), 0) << invalid;

    wchar_t wide[3];
    // Three units are the euro sign, the emoji and the null, as `wchar_t` has 32 bits here.
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE2\x82\xAC\xF0\x9F\x98\x80", -1, wide, 3), 3);
    EXPECT_STREQ(wide, L"\x20AC\x1F600");
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x80\xE9", -1, wide, 3), 3);
    EXPECT_STREQ(wide, L"\x20AC\xE9");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);

    char narrow[4];
    // U+4E2D has no counterpart in the code page and becomes "?".
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\x178\xE9\x4E2D", -1, narrow, 4, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "\x9F\xE9?");
}

TEST(CodePages, FileNamesSurviveTheRoundTrip)
{
    // The last two names aren't valid UTF-8, yet their bytes must come back unchanged.
    for (const std::string name : {"plain", "caf\xC3\xA9", "latin-1 caf\xE9", "\xFF\xC3"})
        EXPECT_EQ(platform::ToUtf8(platform::FromUtf8(name)), name);
    EXPECT_EQ(platform::ToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(Paths, JoinWithSlashesAndAreNeverCut)
{
    wchar_t path[MAX_PATH] = L"/opt/player/host";
    EXPECT_TRUE(PathRemoveFileSpecW(path));
    EXPECT_TRUE(PathAppendW(path, L"Common"));
    EXPECT_STREQ(path, L"/opt/player/Common");
    // The path has 18 characters and the slash makes 19, so this name would fill MAX_PATH and
    // leave no room for the null. One character less fits exactly.
    EXPECT_FALSE(PathAppendW(path, std::wstring(MAX_PATH - 19, L'x').c_str()));
    EXPECT_STREQ(path, L"/opt/player/Common");
    EXPECT_TRUE(PathAppendW(path, std::wstring(MAX_PATH - 20, L'x').c_str()));
    EXPECT_EQ(PathAddBackslashW(path), nullptr);

    EXPECT_STREQ(PathFindExtensionW(L"my.pics/a.b.JPG"), L".JPG");
    EXPECT_STREQ(PathFindExtensionW(L"my.pics/photo"), L"");
}

} // namespace
