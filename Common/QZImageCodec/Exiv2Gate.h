// The one way into Exiv2.
#pragma once

#include <functional>

namespace codec {

/// Runs `work`, which uses Exiv2, with its log muted and one thread at a time: its XMP namespaces and its lens names
/// go through unguarded globals. Damaged metadata ends the work early, and once the process has begun to exit it does
/// not run at all; neither is a failure. Files are read beforehand, so that no thread waits for another's disk.
///
/// Work that may start the XMP toolkit (`reachesXmp`: any that decodes XMP, or Exif or a whole file whose first
/// directory holds an XMP packet, which Exiv2 decodes with it, or may) does not run once the toolkit's start has failed
/// in this process, which leaves it unusable.
void WithExiv2(const std::function<void()>& work, bool reachesXmp = true) noexcept;

} // namespace codec
