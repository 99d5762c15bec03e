// Bounded printf in the Windows dialect: %s is text of the format's own width and %S text of the other width,
// %ld and %lu take 32 bits, and %I64d takes 64. Narrow text is UTF-8.
#pragma once

#include <cstdarg>
#include <cstddef>

// Both write at most size - 1 characters and a terminator, and answer the length, or -1 when the text was cut.

int _vsnprintf_s(char* buffer, std::size_t size, const char* format, va_list arguments) noexcept;
int _vsnwprintf_s(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list arguments) noexcept;
