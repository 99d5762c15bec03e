// Starting and stopping GDI+, and its allocator.
#include "platform/gdiplus/GpBitmap.h"

#include <atomic>
#include <cstdlib>

namespace Gdiplus {
namespace {

std::atomic<ULONG_PTR> g_lastToken;
// Startups not yet matched by a shutdown; atomic because threads may start and stop at the same
// time.
std::atomic<long> g_startups;

} // namespace

bool IsStarted()
{
    return g_startups > 0;
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void*)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    // Counted only after the checks, so a refused startup needs no shutdown. Tokens begin at 1,
    // which leaves 0 to mean no startup in GdiplusShutdown.
    ++g_startups;
    *token = ++g_lastToken;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token)
{
    if (token != 0)
        --g_startups;
}

void* GdipAlloc(std::size_t size)
{
    return std::malloc(size);
}

void GdipFree(void* block)
{
    std::free(block);
}

} // namespace Gdiplus
