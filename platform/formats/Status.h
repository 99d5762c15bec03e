// How reading or writing a picture ended.
#pragma once

namespace formats {

enum class Status
{
    Ok,
    FileNotFound,
    AccessDenied,
    IoError,
    UnknownFormat,   ///< no reader knows the content, or the format cannot be written
    Corrupt,         ///< damaged beyond use, or of a variant that is not supported
    SizeMismatch,    ///< the picture does not have the destination's size, as when the file was replaced
    OutOfMemory,     ///< also for a picture whose pixels no block could hold
    InvalidArgument, ///< a view without pixels, or a size that the format cannot store
};

/// What the thread's last error means after a file could not be opened or written.
Status StatusOfLastError();

} // namespace formats
