/*
 * Converts text between wide characters, UTF-8 and Windows-1252, and compares wide strings without
 * regard to ASCII case. The Win32 functions build the whole result first and then let Deliver
 * measure or copy it; they report failure by returning 0 and setting the last error. ToUtf8 and
 * FromUtf8 have no error result: bytes that are not valid UTF-8 are kept as escape characters and
 * turn back into the same bytes. Both ways of decoding UTF-8 rest on TakeUtf8, and a wchar_t must
 * be wide enough for a whole code point.
 */
#include "platform/win32/CodePages.h"

#include "platform/win32/Errors.h"

#include <algorithm>
#include <optional>

namespace {

// A stray byte 0x80 to 0xFF becomes 0xDC80 to 0xDCFF. These are surrogates, which TakeUtf8 refuses
// to decode, so an escape cannot be confused with a decoded character.
constexpr wchar_t kEscapedByteBase = 0xDC00;
constexpr char32_t kLastCodePoint = 0x10FFFF;

/// The characters 0x80 to 0x9F of Windows-1252; all others equal their code point.
constexpr std::wstring_view kAnsiSpecials = L"\x20AC\x81\x201A\x192\x201E\x2026\x2020\x2021\x2C6\x2030\x160\x2039\x152"
                                            L"\x8D\x17D\x8F\x90\x2018\x2019\x201C\x201D\x2022\x2013\x2014\x2DC\x2122"
                                            L"\x161\x203A\x153\x9D\x17E\x178";
// The position in the table is the byte minus 0x80, so one missing entry would shift all that
// follow.
static_assert(kAnsiSpecials.size() == 32);

constexpr bool InRange(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

/// Takes one character off the front of `text`; takes nothing when no valid sequence stands there.
std::optional<wchar_t> TakeUtf8(std::string_view& text)
{
    const auto lead = static_cast<BYTE>(text.front());
    // The lead byte gives the length of the sequence. 0x80 to 0xBF can only continue a sequence,
    // hence the 0. `text` must not be empty.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 0 || lead > 0xF4 || length > text.size())
        return std::nullopt;

    // Keeps the payload bits of the lead byte. For E2 82 AC, the mask is 0x0F and leaves 2; the
    // loop then makes 0x82 and finally 0x20AC.
    char32_t c = length == 1 ? lead : lead & (0x7FU >> length);
    for (const char next : text.substr(1, length - 1)) {
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects a character written with more bytes than it needs, such as C0 80, whose value 0 is
    // below 0x80. Surrogates and values past the last code point are refused too.
    if (!InRange(c, kSmallest[length], kLastCodePoint) || InRange(c, 0xD800, 0xDFFF))
        return std::nullopt;
    text.remove_prefix(length);
    return static_cast<wchar_t>(c);
}

void AppendUtf8(std::string& text, char32_t c)
{
    if (c > kLastCodePoint)
        c = 0xFFFD;
    const int trailing = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    constexpr BYTE kLeadBits[] = {0x00, 0xC0, 0xE0, 0xF0};
    // The lead byte takes the bits that the trailing bytes leave over. 0x20AC has two trailing
    // bytes, so the lead is 0xE0 | 2, followed by 0x82 and 0xAC.
    text += static_cast<char>(kLeadBits[trailing] | c >> (6 * trailing));
    for (int i = trailing - 1; i >= 0; --i)
        text += static_cast<char>(0x80 | (c >> (6 * i) & 0x3F));
}

wchar_t FromAnsi(char c)
{
    const auto byte = static_cast<BYTE>(c);
    return InRange(byte, 0x80, 0x9F) ? kAnsiSpecials[byte - 0x80] : byte;
}

std::optional<char> ToAnsi(wchar_t c)
{
    if (InRange(c, 0, 0x7F) || InRange(c, 0xA0, 0xFF))
        return static_cast<char>(c);
    // Five positions of the table, such as 0x81, hold their own value, so these characters convert
    // as well. 0x80 is not in the table and has no counterpart.
    if (const std::size_t index = kAnsiSpecials.find(c); index != std::wstring_view::npos)
        return static_cast<char>(0x80 + index);
    return std::nullopt;
}

template <class Char>
std::basic_string_view<Char> InputText(const Char* text, int length)
{
    // A negative length means that the text ends at its null, which is then counted and converted
    // too, so the result is terminated. With an explicit length, nothing is added.
    return {text, length < 0 ? std::char_traits<Char>::length(text) + 1 : static_cast<std::size_t>(length)};
}

int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

template <class Char>
int Deliver(const std::basic_string<Char>& result, Char* destination, int capacity)
{
    // A capacity of 0 only asks for the required length. Otherwise the result is copied whole or
    // not at all.
    if (capacity != 0) {
        if (!destination || capacity < 0 || result.size() > static_cast<std::size_t>(capacity))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::copy(result.begin(), result.end(), destination);
    }
    return static_cast<int>(result.size());
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length, wchar_t* wide, int capacity)
{
    // An explicit length of 0 is an error, not an empty result.
    if (!text || length == 0 || (codePage != CP_ACP && codePage != CP_UTF8))
        return Fail(ERROR_INVALID_PARAMETER);

    std::wstring result;
    for (std::string_view rest = InputText(text, length); !rest.empty();) {
        if (codePage == CP_ACP) {
            result += FromAnsi(rest.front());
            rest.remove_prefix(1);
        } else if (const auto c = TakeUtf8(rest)) {
            result += *c;
        } else {
            // One invalid sequence fails the whole call and nothing is delivered, whereas FromUtf8
            // would escape the byte and go on.
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
    }
    return Deliver(result, wide, capacity);
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* wide, int length, char* text, int capacity,
                        const char* defaultChar, BOOL* usedDefault)
{
    // Converts to the ANSI code page only. A caller cannot choose the replacement, which is always
    // a question mark.
    if (!wide || length == 0 || codePage != CP_ACP || defaultChar)
        return Fail(ERROR_INVALID_PARAMETER);

    std::string result;
    bool replaced = false;
    for (const wchar_t c : InputText(wide, length)) {
        const auto ansi = ToAnsi(c);
        replaced = replaced || !ansi;
        result += ansi.value_or('?');
    }
    // Set before the result is delivered, so it is also valid when the call only measures or the
    // buffer is too small.
    if (usedDefault)
        *usedDefault = replaced;
    return Deliver(result, text, capacity);
}

int _wcsicmp(const wchar_t* a, const wchar_t* b)
{
    const auto lower = [](wchar_t c) { return InRange(c, 'A', 'Z') ? c - 'A' + 'a' : c; };
    // Testing `a` for its end is enough: if `b` ends first, its null differs from the current
    // character and stops the loop.
    while (*a && lower(*a) == lower(*b)) {
        ++a;
        ++b;
    }
    return (lower(*a) > lower(*b)) - (lower(*a) < lower(*b));
}

namespace platform {

std::string ToUtf8(std::wstring_view wide)
{
    std::string text;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t c = wide[i];
        // Joins a surrogate pair into one code point: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
        // 0x200, which is 0x1F600. This must come before the test for escapes, as the second half
        // of a pair may lie in their range.
        if (InRange(c, 0xD800, 0xDBFF) && i + 1 < wide.size() && InRange(wide[i + 1], 0xDC00, 0xDFFF))
            AppendUtf8(text, 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00));
        else if (InRange(c, kEscapedByteBase + 0x80, kEscapedByteBase + 0xFF))
            text += static_cast<char>(c - kEscapedByteBase);
        else
            AppendUtf8(text, c);
    }
    return text;
}

std::wstring FromUtf8(std::string_view text)
{
    std::wstring wide;
    while (!text.empty()) {
        if (const auto c = TakeUtf8(text)) {
            wide += *c;
        } else {
            // Only one byte is escaped before decoding is tried again. A cut-off E2 82 at the end
            // becomes 0xDCE2 and 0xDC82, and ToUtf8 restores both bytes.
            wide += static_cast<wchar_t>(kEscapedByteBase + static_cast<BYTE>(text.front()));
            text.remove_prefix(1);
        }
    }
    return wide;
}

} // namespace platform
