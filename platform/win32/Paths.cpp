/*
 * Edits paths in the caller's buffer and inspects them by plain string search; only
 * PathFileExistsW looks at the disk.
 */
#include "platform/win32/Paths.h"

#include "platform/win32/CodePages.h"

#include <unistd.h>

#include <cwchar>

namespace {
constexpr wchar_t kSeparator = L'/';
}

BOOL PathAppendW(wchar_t* path, const wchar_t* more)
{
    const std::size_t length = std::wcslen(path);
    while (length != 0 && *more == kSeparator)
        ++more;
    const bool needsSeparator = length != 0 && path[length - 1] != kSeparator;
    // The whole result is measured before anything is written, so PathAddBackslashW cannot answer
    // null below.
    if (length + needsSeparator + std::wcslen(more) >= MAX_PATH)
        return FALSE;
    std::wcscpy(PathAddBackslashW(path), more);
    return TRUE;
}

wchar_t* PathAddBackslashW(wchar_t* path)
{
    std::size_t length = std::wcslen(path);
    if (length != 0 && path[length - 1] != kSeparator) {
        if (length + 1 >= MAX_PATH)
            return nullptr;
        path[length++] = kSeparator;
        path[length] = 0;
    }
    return path + length;
}

BOOL PathRemoveFileSpecW(wchar_t* path)
{
    wchar_t* separator = std::wcsrchr(path, kSeparator);
    // A leading separator is kept: "/a" becomes "/", "/a/b" becomes "/a", and "a" becomes empty.
    wchar_t* end = !separator ? path : separator == path ? path + 1 : separator;
    const bool removed = *end != 0;
    *end = 0;
    return removed;
}

const wchar_t* PathFindExtensionW(const wchar_t* path)
{
    const wchar_t* dot = std::wcsrchr(path, L'.');
    // A dot with a separator after it belongs to a folder, so "/a.b/c" has no extension.
    return dot && !std::wcschr(dot, kSeparator) ? dot : path + std::wcslen(path);
}

BOOL PathFileExistsW(const wchar_t* path)
{
    return path && access(platform::ToUtf8(path).c_str(), F_OK) == 0;
}
