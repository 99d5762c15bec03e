// A library registered as a server that takes its time to load, so that a test can fork while another thread is loading
// it. Its static object writes "s" to the descriptor that QZ_SLOW_LOAD_FD names, sleeps half a second, and writes "e".
// It has no DllGetClassObject, so the loader frees it again.
#include "platform/win32/Types.h"

#include <unistd.h>

#include <cstdlib>

namespace {

const struct SlowStart
{
    SlowStart()
    {
        const char* descriptor = std::getenv("QZ_SLOW_LOAD_FD");
        if (!descriptor)
            return;
        const int fd = std::atoi(descriptor);
        if (write(fd, "s", 1) != 1)
            return;
        usleep(500 * 1000);
        if (write(fd, "e", 1) != 1)
            return;
    }
} g_slowStart;

} // namespace

/// Only so that the library exports something.
DLL_EXPORT int SlowLoadVersion()
{
    return 1;
}
