// Sizing byte vectors and pixel blocks, with an HRESULT in place of an exception.
#pragma once

#include "platform/win32/Errors.h"
#include "platform/win32/Memory.h"

#include <vector>

namespace QZImageUtils {

// E_INVALIDARG for a size of 0, E_OUTOFMEMORY for 2 GiB or more and when memory is short; nothing changes then.

/// Keeps the vector's bytes; new ones are zero.
HRESULT AllocImageBuffer(std::vector<BYTE>& voBuffer, UINT64 nSize);
/// Replaces the block by one of zero bytes.
HRESULT AllocImageBuffer(platform::PixelBlock& block, UINT64 nSize);

inline HRESULT ReallocImageBuffer(std::vector<BYTE>& voBuffer, UINT64 nSize)
{
    return AllocImageBuffer(voBuffer, nSize);
}

} // namespace QZImageUtils
