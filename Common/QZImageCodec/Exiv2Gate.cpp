#include "Common/QZImageCodec/Exiv2Gate.h"

#include "platform/win32/Errors.h"
#include "platform/win32/ForkSafeMutex.h"

#include <exiv2/error.hpp>
#include <exiv2/xmp_exiv2.hpp>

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

/// Exiv2 starts the XMP toolkit at its first use of XMP, and the toolkit counts itself started before it has made its
/// state: a start that runs out of memory leaves it half made, and the next use ends the process. So it is started
/// here, and left alone for the process once a start has failed. Under the gate.
enum class XmpToolkit
{
    NotStarted,
    Started,
    Unusable,
};

constinit XmpToolkit g_xmpToolkit = XmpToolkit::NotStarted;

bool StartXmpToolkit()
{
    if (g_xmpToolkit == XmpToolkit::NotStarted) {
        const bool started = CatchAs(false, [] { return Exiv2::XmpParser::initialize(); });
        g_xmpToolkit = started ? XmpToolkit::Started : XmpToolkit::Unusable;
    }
    return g_xmpToolkit == XmpToolkit::Started;
}

} // namespace

void WithExiv2(const std::function<void()>& work, bool reachesXmp) noexcept
{
    const std::lock_guard lock(g_mutex);
    if (g_closed || (reachesXmp && !StartXmpToolkit()))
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
