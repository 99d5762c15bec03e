// WebP and a fork from another thread. libwebp sets its routines up at every decode, each set under a mutex of its own
// for the whole process, and holds each for a moment only, too short for a storm of forks to find one held within
// seconds. It asks its hook for the processor's features, a variable that it exports, inside those holds; the test's
// hook waits there a tenth of a second, in which the main thread forks, so that the fork comes inside a hold unless it
// waits for the decode.
#include "tests/platform/formats/Fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" {
/// A `VP8CPUInfo` of libwebp's own headers. Each set of routines is made anew, under its mutex, at the first decode
/// after the hook has changed, and that asks the hook.
extern int (*VP8GetCPUInfo)(int feature);
}

namespace {

using namespace test;
using namespace formats;
using namespace std::chrono_literals;

int (*g_originalHook)(int) = nullptr;
/// The calls of the hook so far; the call of the number `g_waitingCall` waits, and says so in `g_waiting`.
std::atomic<int> g_calls = 0, g_waitingCall = 0;
std::atomic<bool> g_waiting = false;

/// Two hooks that do the same, so that each round can change the hook.
template <int>
int AskedInsideAHold(int feature)
{
    if (++g_calls == g_waitingCall) {
        g_waiting = true;
        std::this_thread::sleep_for(100ms);
    }
    return g_originalHook(feature);
}

Bytes Decoded(const Bytes& file, primitives::Size size)
{
    Bytes pixels(4 * size.width * size.height);
    const primitives::PixelView view{pixels.data(), size.width, size.height, 4 * size.width,
                                     primitives::Layout::Bgra32};
    return ReadPixels(Source::FromMemory(file), view) == Status::Ok ? pixels : Bytes();
}

TEST(WebP, AChildForkedWhileAThreadDecodesInsideOneOfTheLibrarysHoldsDecodes)
{
    const Bytes file = PillowWrites("noise.convert('RGB')", "'WEBP'");
    const primitives::Size size = HeaderOf(file).size;
    const Bytes expected = Decoded(file, size);
    ASSERT_FALSE(expected.empty());
    g_originalHook = VP8GetCPUInfo;

    // Round n forks while the decoding thread waits in the nth call of the hook, until a decode calls it fewer times.
    int round = 1;
    for (;; ++round) {
        SCOPED_TRACE(round);
        g_calls = 0;
        g_waitingCall = round;
        g_waiting = false;
        VP8GetCPUInfo = round % 2 == 0 ? AskedInsideAHold<0> : AskedInsideAHold<1>;
        std::atomic<bool> done = false;
        Bytes decoded;
        std::thread decoding([&] {
            decoded = Decoded(file, size);
            done = true;
        });
        while (!g_waiting && !done)
            std::this_thread::sleep_for(1ms);
        if (!g_waiting) {
            decoding.join();
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            alarm(2);
            _exit(Decoded(file, size) == expected ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        decoding.join();
        EXPECT_EQ(decoded, expected);
        ASSERT_EQ(status, 0) << "the child " << (WIFSIGNALED(status) ? "was ended by its alarm" : "decoded otherwise");
    }
    VP8GetCPUInfo = g_originalHook;
    EXPECT_GT(round, 1) << "no decode asked the hook";
}

} // namespace
