// The bitmap behind the flat interface. Private to this folder.
#pragma once

#include "platform/formats/Formats.h"
#include "platform/gdiplus/Flat.h"

#include <optional>

namespace Gdiplus {

/// Returns from the calling function with the status of `call` unless that is Ok.
#define RETURN_UNLESS_OK(call)                                                                                         \
    do {                                                                                                               \
        if (const Status statusOfCall = (call); statusOfCall != Ok)                                                    \
            return statusOfCall;                                                                                       \
    } while (false)

bool IsStarted();

Status ToStatus(formats::Status status);

/// Nothing for a format in which no bitmap exists.
std::optional<primitives::Layout> ToLayout(PixelFormat format);

class GpBitmap
{
public:
    /// An encoded picture that is decoded on demand.
    GpBitmap(formats::Source source, const formats::Header& header);
    explicit GpBitmap(primitives::Picture picture);
    /// Lies over pixels that stay the caller's.
    explicit GpBitmap(const primitives::PixelView& pixels);

    primitives::Size GetSize() const { return m_pixels.GetSize(); }
    PixelFormat GetFormat() const;
    bool Contains(const Rect& area) const { return m_pixels.Contains(area); }

    /// The pixels themselves, decoded and kept from now on. Refused while the bits are locked.
    Status GetPixels(primitives::PixelView& pixels);

    /// Copies an area of the destination's size. A whole picture that is still encoded is decoded straight into the
    /// destination, and not kept.
    Status CopyPixels(int x, int y, const primitives::PixelView& destination);

    Status Lock(const Rect& area, UINT flags, PixelFormat format, BitmapData& data);
    Status Unlock();

    Status Reorient(RotateFlipType type);

    /// The property items, in the order of their ids. May throw std::bad_alloc.
    formats::Metadata& GetMetadata();

    formats::Resolution resolution;

private:
    struct LockState
    {
        Rect area;
        primitives::PixelView bits;  ///< what the caller was given
        bool writeBack;              ///< the bits are a copy that the caller may change
        primitives::Picture storage; ///< holds that copy, unless the caller does
    };

    void Adopt(primitives::Picture picture);

    std::optional<formats::Source> m_source;
    primitives::PixelView m_pixels; ///< size and layout are always set; data is null while still encoded
    primitives::Picture m_storage;
    std::optional<formats::Metadata> m_metadata;
    std::optional<LockState> m_lock;
};

} // namespace Gdiplus
