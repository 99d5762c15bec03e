#include "platform/win32/DebugOutput.h"

#include "platform/win32/CodePages.h"

#include <unistd.h>

#include <cstring>
#include <new>

void OutputDebugStringA(const char* text) noexcept
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
}

void OutputDebugStringW(const wchar_t* text) noexcept
{
    try {
        OutputDebugStringA(platform::ToUtf8(text).c_str());
    } catch (const std::bad_alloc&) {
        // The message is lost, which is better than failing the step that it tells of.
    }
}
