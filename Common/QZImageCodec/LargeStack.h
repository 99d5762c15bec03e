// A stack of known size for the libraries whose parsers need more of it than a caller's thread may have.
#pragma once

#include <cstddef>
#include <type_traits>

namespace codec {

/// Far more than LibRaw takes, which is up to the 192 KiB that RawStream allows its header parsers, and the rest: some
/// 30 KB for the deepest files that we know.
inline constexpr std::size_t kLargeStackBytes = 1 << 20;

/// Runs `run(context)` on the calling thread: on its own stack where kLargeStackBytes of it are left, and mapped, below
/// the caller, and otherwise on a stack of kLargeStackBytes that the module keeps for such calls. What the work throws
/// is thrown here. Steady use neither starts a thread nor allocates: a thread's first call asks for the bounds of its
/// stack, which allocates, and keeps them. A stack that cannot be had fails as out of memory.
void OnLargeStack(void (*run)(void* context), void* context);

/// As above, for a callable.
template <class Work>
void OnLargeStack(Work&& work)
{
    using Callable = std::remove_reference_t<Work>;
    OnLargeStack([](void* context) { (*static_cast<Callable*>(context))(); },
                 const_cast<void*>(static_cast<const void*>(&work)));
}

} // namespace codec
