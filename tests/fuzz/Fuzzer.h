// What the fuzz targets share.
#pragma once

#include "platform/win32/Types.h"

#include <cstdio>
#include <cstdlib>

/// Each target defines this, and answers 0.
extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size);

/// Makes a finding of a broken promise.
inline void Expect(bool kept, const char* promise)
{
    if (kept)
        return;
    std::fprintf(stderr, "Not so: %s\n", promise);
    std::abort();
}
