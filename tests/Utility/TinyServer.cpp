/*
 * Builds a library that serves one memberless COM class.
 */
#include "tests/Utility/TinyServer.h"

#include "platform/win32/ComObject.h"

namespace {
class TinyObject final : public platform::ComObject<IUnknown>
{};
} // namespace

DEFINE_COM_SERVER(CLSID_TinyServer, TinyObject)
