#include "Common/QZImageCodec/Exiv2Gate.h"

#include "platform/win32/Errors.h"

#include <exiv2/error.hpp>
#include <pthread.h>

#include <mutex>

namespace codec {
namespace {

// Neither has a destructor, so both still serve the threads that outlive the exit handlers.
constinit std::mutex g_mutex;
constinit bool g_closed = false;

/// Made after Exiv2's static objects, and so destroyed before them.
const struct Gatekeeper
{
    /// A forked child must not inherit the lock from a thread that it does not have.
    Gatekeeper()
    {
        const auto unlock = [] { g_mutex.unlock(); };
        pthread_atfork([] { g_mutex.lock(); }, unlock, unlock);
    }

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
