// TinyServer's class, in a library whose static initialisation throws: std::bad_alloc when built with
// THROWS_BAD_ALLOC, as a library that ran out of memory while it was made, and another exception otherwise.
#include "tests/Utility/TinyServer.h"

#include "platform/win32/ComObject.h"

#include <new>
#include <stdexcept>

namespace {

class TinyObject final : public platform::ComObject<IUnknown>
{};

[[maybe_unused]] const bool g_made = [] {
#ifdef THROWS_BAD_ALLOC
    throw std::bad_alloc();
#else
    throw std::runtime_error("not made");
#endif
    return true;
}();

} // namespace

DEFINE_COM_SERVER(CLSID_TinyServer, TinyObject)
