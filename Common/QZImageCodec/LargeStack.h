// A stack of known size for the libraries whose parsers need more of it than a caller's thread may have.
#pragma once

#include <cstddef>
#include <functional>

namespace codec {

/// Far more than LibRaw takes, which is up to the 192 KiB that RawStream allows its header parsers, and the rest.
inline constexpr std::size_t kLargeStackBytes = 1 << 20;

/// Runs `work` on a thread of its own, of a stack of kLargeStackBytes, and waits for it to end; what the work throws is
/// thrown here. Without a thread to be had, the work fails as out of memory.
void OnLargeStack(const std::function<void()>& work);

} // namespace codec
