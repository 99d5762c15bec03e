// Path functions. The separator is '/'; a backslash is an ordinary character.
#pragma once

#include "platform/win32/Types.h"

// The three that change a path work in a buffer of MAX_PATH characters. When the result would not fit they fail
// and leave the buffer as it was.

BOOL PathAppendW(wchar_t* path, const wchar_t* more);
/// Ends a non-empty path with the separator; answers the path's new end, or null.
wchar_t* PathAddBackslashW(wchar_t* path);
/// Removes the last component and its separator; FALSE when there was nothing to remove.
BOOL PathRemoveFileSpecW(wchar_t* path);

/// The last '.' of the last component, or the end of the path.
const wchar_t* PathFindExtensionW(const wchar_t* path);
BOOL PathFileExistsW(const wchar_t* path);
