// Conversion between wide text (UTF-32) and the two code pages, UTF-8 and Windows-1252. No locale is involved.
#pragma once

#include "platform/win32/Types.h"

#include <string>
#include <string_view>

inline constexpr UINT CP_ACP = 0; ///< Windows-1252
inline constexpr UINT CP_UTF8 = 65001;

// Both conversions take a length of -1 for a terminated text, whose terminator is then converted and counted too.
// A capacity of 0 asks for the length alone. They answer the length, or 0 with the last error set: for invalid
// UTF-8, or for a destination that is too small.

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, wchar_t* wide, int capacity);

/// A character that the code page lacks becomes '?', which `usedDefault` reports.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int length, char* text, int capacity,
                        const char* defaultChar, BOOL* usedDefault);

/// Compares two texts, taking the ASCII letters of either case as equal.
int _wcsicmp(const wchar_t* a, const wchar_t* b);

namespace platform {

// File names cross the platform's edge through this pair. A byte that is not UTF-8 travels as the code point
// U+DC00 + byte, so that every name survives the round trip.

std::string ToUtf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view text);

} // namespace platform
