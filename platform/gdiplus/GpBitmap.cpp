/*
 * Holds a bitmap's pixels and decodes, copies, locks and turns them. They come from an undecoded
 * source, a picture of the bitmap's own or the caller's memory; m_pixels describes them in each
 * case, and null data there means that decoding is still to come. GetPixels decodes on first use
 * and refuses while a lock is held. Metadata is read separately, also on demand.
 */
#include "platform/gdiplus/GpBitmap.h"

#include "platform/primitives/Convert.h"
#include "platform/primitives/Reorient.h"

#include <algorithm>

namespace Gdiplus {

using primitives::Layout;
using primitives::Picture;
using primitives::PixelView;

namespace {

// Searched in both directions. GetFormat uses its result unchecked, so every layout that a bitmap
// can have needs a row.
constexpr std::pair<PixelFormat, Layout> kFormats[] = {
    {PixelFormat24bppRGB, Layout::Bgr24},
    {PixelFormat32bppRGB, Layout::Bgrx32},
    {PixelFormat32bppARGB, Layout::Bgra32},
};

} // namespace

Status ToStatus(formats::Status status)
{
    switch (status) {
    case formats::Status::Ok:
        return Ok;
    case formats::Status::FileNotFound:
        return FileNotFound;
    case formats::Status::AccessDenied:
        return AccessDenied;
    case formats::Status::UnknownFormat:
        return UnknownImageFormat;
    case formats::Status::OutOfMemory:
        return OutOfMemory;
    case formats::Status::InvalidArgument:
        return InvalidParameter;
    // Statuses without a counterpart, Corrupt among them, end here.
    default:
        return GenericError;
    }
}

std::optional<Layout> ToLayout(PixelFormat format)
{
    const auto* row = std::ranges::find(kFormats, format, &std::pair<PixelFormat, Layout>::first);
    return row != std::end(kFormats) ? std::optional(row->second) : std::nullopt;
}

GpBitmap::GpBitmap(formats::Source source, const formats::Header& header)
    : resolution(header.resolution),
      m_source(std::move(source)),
      m_pixels{nullptr, header.size.width, header.size.height, 0, header.hasAlpha ? Layout::Bgra32 : Layout::Bgrx32}
{}

GpBitmap::GpBitmap(Picture picture)
{
    Adopt(std::move(picture));
}

// m_storage stays empty, by which Reorient knows memory that is not the bitmap's own.
GpBitmap::GpBitmap(const PixelView& pixels) : m_pixels(pixels) {}

// m_pixels points into m_storage, so the two must change together.
void GpBitmap::Adopt(Picture picture)
{
    m_storage = std::move(picture);
    m_pixels = m_storage.View();
}

PixelFormat GpBitmap::GetFormat() const
{
    return std::ranges::find(kFormats, m_pixels.layout, &std::pair<PixelFormat, Layout>::second)->first;
}

Status GpBitmap::GetPixels(PixelView& pixels)
{
    if (m_lock)
        return WrongState;
    if (!m_pixels.data) {
        // Decoding goes to a local picture first, so a failure leaves the bitmap undecoded and a
        // later call can try again.
        Picture decoded = Picture::Allocate(GetSize(), m_pixels.layout);
        if (!decoded)
            return OutOfMemory;
        RETURN_UNLESS_OK(ToStatus(formats::ReadPixels(*m_source, decoded.View())));
        Adopt(std::move(decoded));
    }
    pixels = m_pixels;
    return Ok;
}

// The caller must have checked that the area lies within the image.
Status GpBitmap::CopyPixels(int x, int y, const PixelView& destination)
{
    // A copy of the whole image skips the bitmap's own storage. Nothing is kept, so a repeated
    // call decodes again.
    if (!m_pixels.data && destination.GetSize() == GetSize())
        return ToStatus(formats::ReadPixels(*m_source, destination));

    PixelView pixels;
    RETURN_UNLESS_OK(GetPixels(pixels));
    primitives::Convert(pixels.Crop({x, y, destination.width, destination.height}), destination);
    return Ok;
}

Status GpBitmap::Lock(const Rect& area, UINT flags, PixelFormat format, BitmapData& data)
{
    const auto layout = ToLayout(format);
    if (!layout || !Contains(area))
        return InvalidParameter;
    if (m_lock)
        return WrongState;

    const bool writes = flags & ImageLockModeWrite;
    const bool callerBits = flags & ImageLockModeUserInputBuf;
    const bool inPlace = !callerBits && *layout == m_pixels.layout;
    PixelView pixels;
    // A writing lock decodes now, so that Unlock has pixels to write into. A read-only lock
    // through a separate buffer leaves decoding to CopyPixels.
    if (writes || inPlace)
        RETURN_UNLESS_OK(GetPixels(pixels));

    // Built locally and stored last: a failure on the way leaves the bitmap unlocked, and
    // CopyPixels below would be refused if m_lock were already set.
    LockState lock{area, {}, writes && !inPlace, {}};
    if (inPlace) {
        lock.bits = pixels.Crop(area);
    } else if (callerBits) {
        lock.bits = {static_cast<BYTE*>(data.Scan0), area.width, area.height, data.Stride, *layout};
    } else {
        lock.storage = Picture::Allocate({area.width, area.height}, *layout);
        lock.bits = lock.storage.View();
    }
    if (!lock.bits.IsValid())
        return callerBits ? InvalidParameter : OutOfMemory;
    // Without the read flag the buffer is not filled, yet Unlock writes all of it back, so a
    // write-only caller must set every pixel.
    if (!inPlace && (flags & ImageLockModeRead))
        RETURN_UNLESS_OK(CopyPixels(area.x, area.y, lock.bits));

    data = {static_cast<UINT>(area.width), static_cast<UINT>(area.height), static_cast<int>(lock.bits.stride), format,
            lock.bits.data};
    m_lock = std::move(lock);
    return Ok;
}

Status GpBitmap::Unlock()
{
    if (!m_lock)
        return WrongState;
    if (m_lock->writeBack)
        primitives::Convert(m_lock->bits, m_pixels.Crop(m_lock->area));
    // Releases any temporary buffer, so this must follow the write-back.
    m_lock.reset();
    return Ok;
}

Status GpBitmap::Reorient(RotateFlipType type)
{
    PixelView pixels;
    RETURN_UNLESS_OK(GetPixels(pixels));
    // The remainder counts quarter turns, and the upper half of the types adds a flip: type 5 is
    // one quarter turn with a flip.
    const primitives::Orientation orientation{type % 4, type >= RotateNoneFlipX};
    // Only the bitmap's own memory may be changed in place, and only when width and height stay as
    // they are.
    if (m_storage && !orientation.SwapsSides()) {
        primitives::ReorientInPlace(pixels, orientation);
        return Ok;
    }

    Picture turned = Picture::Allocate(orientation.Apply(GetSize()), pixels.layout);
    if (!turned)
        return OutOfMemory;
    primitives::Reorient(pixels, turned.View(), orientation);
    // `pixels` still views the old memory, so Adopt has to wait until Reorient is done.
    Adopt(std::move(turned));
    if (orientation.SwapsSides())
        std::swap(resolution.x, resolution.y);
    return Ok;
}

// Reads the items once and then returns the same object, so changes made through the reference
// last. It can throw, which callers must catch.
formats::Metadata& GpBitmap::GetMetadata()
{
    if (!m_metadata) {
        formats::Metadata metadata;
        // A source that has gone has no items. Lack of memory is another matter: a save would lose them.
        if (m_source && formats::ReadMetadata(*m_source, metadata) == formats::Status::OutOfMemory)
            throw std::bad_alloc();
        std::ranges::sort(metadata.properties, {}, &formats::Property::id);
        m_metadata = std::move(metadata);
    }
    return *m_metadata;
}

} // namespace Gdiplus
