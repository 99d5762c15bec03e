#include "Common/QZImageCodec/Exiv2Gate.h"

#include "platform/win32/Errors.h"
#include "platform/win32/ForkSafeMutex.h"

#include <exiv2/error.hpp>

#include <mutex>

namespace codec {
namespace {

// Neither has a destructor, so both still serve the threads that outlive the exit handlers.
constinit platform::ForkSafeMutex g_mutex{platform::ForkOrder::AcrossLibraryCalls};
constinit bool g_closed = false;

/// Made after Exiv2's static objects, and so destroyed before them.
const struct Gatekeeper
{
    ~Gatekeeper()
    {
        const std::lock_guard lock(g_mutex);
        g_closed = true;
    }
} g_gatekeeper;

} // namespace

void WithExiv2(const std::function<void()>& work) noexcept
{
    const std::lock_guard lock(g_mutex);
    if (g_closed)
        return;
    const Exiv2::LogMsg::Level hostLevel = Exiv2::LogMsg::level();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    CatchAs(false, [&] {
        work();
        return true;
    });
    Exiv2::LogMsg::setLevel(hostLevel);
}

} // namespace codec
