// The debugger output: standard error, in UTF-8, one write per message.
#pragma once

void OutputDebugStringA(const char* text) noexcept;
void OutputDebugStringW(const wchar_t* text) noexcept;
