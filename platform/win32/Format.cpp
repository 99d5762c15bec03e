/*
 * Formats a printf-style argument list into a bounded buffer, for narrow and wide text through one
 * template. FormatInto checks the buffer, lets a Formatter build the whole text in a growing
 * string, and then copies what fits. The Formatter walks the format once and each conversion takes
 * its argument from the same list, so each must be read in order and with its right size. Numbers
 * go through snprintf, and text is converted when its width differs from the format's.
 */
#include "platform/win32/Format.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Errors.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

namespace {

template <class Char>
class Formatter
{
public:
    using Text = std::basic_string<Char>;

    // A va_list may be an array type, which cannot be assigned, hence va_copy. The destructor ends
    // this copy, so a Formatter must not itself be copied.
    Formatter(const Char* format, va_list arguments) : m_next(format) { va_copy(m_arguments, arguments); }
    Formatter(const Formatter&) = delete;
    ~Formatter() { va_end(m_arguments); }

    Text Run()
    {
        while (*m_next) {
            if (!Skip("%"))
                m_text += *m_next++;
            else if (Skip("%"))
                m_text += '%';
            else if (!AppendConversion())
                break; // the arguments that follow cannot be told apart any more
        }
        return m_text;
    }

private:
    static constexpr bool kWide = std::is_same_v<Char, wchar_t>;

    static bool IsOneOf(Char c, std::string_view set) { return std::find(set.begin(), set.end(), c) != set.end(); }

    bool Skip(std::string_view prefix)
    {
        // The first mismatch ends the loop, so a format that breaks off, as in "%I", is not read
        // past its terminator.
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (m_next[i] != prefix[i])
                return false;
        }
        m_next += prefix.size();
        return true;
    }

    bool AppendConversion()
    {
        std::string style = "%";
        while (IsOneOf(*m_next, "-+ #.0123456789"))
            style += static_cast<char>(*m_next++);
        const bool is64Bit = Skip("I64");
        // The l is left out of the style too: the argument is read as an int, and snprintf must
        // not take it for a 64-bit long. So "%08lx" becomes "%08x", while "%I64x" becomes "%llx".
        Skip("l");

        const Char kind = *m_next++;
        if (IsOneOf(kind, "diuxX") && is64Bit)
            AppendNumber(style + "ll" + static_cast<char>(kind), va_arg(m_arguments, long long));
        else if (IsOneOf(kind, "diuxX"))
            AppendNumber(style + static_cast<char>(kind), va_arg(m_arguments, int));
        else if (kind == 'f')
            AppendNumber(style + 'f', va_arg(m_arguments, double));
        else if (kind == (kWide ? 's' : 'S'))
            AppendText(va_arg(m_arguments, const wchar_t*));
        else if (kind == (kWide ? 'S' : 's'))
            AppendText(va_arg(m_arguments, const char*));
        else
            return false;
        return true;
    }

    template <class Number>
    void AppendNumber(const std::string& conversion, Number value)
    {
        char digits[400]; // the largest double has 309 digits before the point
        std::snprintf(digits, sizeof digits, conversion.c_str(), value);
        AppendText(digits);
    }

    template <class Other>
    void AppendText(const Other* text)
    {
        if (!text)
            AppendText("(null)");
        else if constexpr (std::is_same_v<Other, Char>)
            m_text += text;
        else if constexpr (kWide)
            m_text += platform::FromUtf8(text);
        else
            m_text += platform::ToUtf8(text);
    }

    const Char* m_next;
    va_list m_arguments;
    Text m_text;
};

template <class Char>
int FormatInto(Char* buffer, std::size_t size, const Char* format, va_list arguments)
{
    if (!buffer || size == 0)
        return -1;
    buffer[0] = 0;
    return CatchAs(-1, [&] {
        const auto text = Formatter<Char>(format, arguments).Run();
        // With size 4, the text "abcdef" leaves "abc" in the buffer and the answer is -1.
        const std::size_t length = text.copy(buffer, size - 1);
        buffer[length] = 0;
        return length == text.size() ? static_cast<int>(length) : -1;
    });
}

} // namespace

int _vsnprintf_s(char* buffer, std::size_t size, const char* format, va_list arguments) noexcept
{
    return FormatInto(buffer, size, format, arguments);
}

int _vsnwprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list arguments) noexcept
{
    return FormatInto(buffer, size, format, arguments);
}
