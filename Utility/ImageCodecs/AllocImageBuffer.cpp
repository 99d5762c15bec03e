/*
 * Sizes a byte vector in place or replaces a pixel block, refusing bad sizes before anything
 * changes.
 */
#include "Utility/ImageCodecs/AllocImageBuffer.h"

namespace QZImageUtils {

HRESULT AllocImageBuffer(std::vector<BYTE>& voBuffer, UINT64 nSize)
{
    if (nSize == 0)
        return E_INVALIDARG;
    if (!platform::BlockSize(nSize))
        return E_OUTOFMEMORY;
    return CatchAs(E_OUTOFMEMORY, [&] {
        // Reserving first lets the advice reach the memory before resize writes zeros into it.
        if (voBuffer.empty()) {
            voBuffer.reserve(nSize);
            platform::AdviseHugePages(voBuffer.data(), nSize);
        }
        voBuffer.resize(nSize);
        return S_OK;
    });
}

HRESULT AllocImageBuffer(platform::PixelBlock& block, UINT64 nSize)
{
    if (nSize == 0)
        return E_INVALIDARG;
    // Allocated apart, so a failure leaves the old block in place.
    auto fresh = platform::PixelBlock::Allocate(nSize);
    if (!fresh)
        return E_OUTOFMEMORY;
    block = std::move(fresh);
    return S_OK;
}

} // namespace QZImageUtils
