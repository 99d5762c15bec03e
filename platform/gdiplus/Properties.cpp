// The property items of a bitmap.
#include "platform/gdiplus/GpBitmap.h"

#include <algorithm>

namespace Gdiplus {
namespace {

using Properties = std::vector<formats::Property>;

// Runs `use` on the bitmap's own property list, so changes made there stay with the bitmap. The
// fetching of the metadata and `use` both lie inside CatchAs, because either may run out of
// memory.
template <class Use>
Status WithProperties(GpBitmap* image, const void* requiredArgument, Use use)
{
    if (!image || !requiredArgument)
        return InvalidParameter;
    return CatchAs(OutOfMemory, [&] { return use(image->GetMetadata().properties); });
}

// The binary search needs the list in ascending order of ids. With ids 2, 5 and 9, asking for 5
// gives its own place, 6 gives the place of 9, and 10 gives the end.
Properties::iterator PlaceOf(Properties& properties, PROPID id)
{
    return std::ranges::lower_bound(properties, id, {}, &formats::Property::id);
}

// Null when no item has the id. The pointer lasts only until the next insertion into the list.
formats::Property* Find(Properties& properties, PROPID id)
{
    const auto place = PlaceOf(properties, id);
    return place != properties.end() && place->id == id ? &*place : nullptr;
}

// The size of the block a caller provides: the record with the value's bytes directly behind it.
// With a 24-byte record, a 6-byte value needs 30.
UINT ItemSize(const formats::Property& property)
{
    return static_cast<UINT>(sizeof(PropertyItem) + property.value.size());
}

} // namespace

Status GdipGetPropertyCount(GpBitmap* image, UINT* count)
{
    return WithProperties(image, count, [&](Properties& properties) {
        *count = static_cast<UINT>(properties.size());
        return Ok;
    });
}

Status GdipGetPropertyIdList(GpBitmap* image, UINT count, PROPID* ids)
{
    return WithProperties(image, ids, [&](Properties& properties) {
        // The count is the only bound on what is written to `ids`, so it must match exactly.
        if (count != properties.size())
            return InvalidParameter;
        std::ranges::transform(properties, ids, &formats::Property::id);
        return Ok;
    });
}

Status GdipGetPropertyItemSize(GpBitmap* image, PROPID id, UINT* size)
{
    return WithProperties(image, size, [&](Properties& properties) {
        const formats::Property* property = Find(properties, id);
        if (!property)
            return PropertyNotFound;
        *size = ItemSize(*property);
        return Ok;
    });
}

Status GdipGetPropertyItem(GpBitmap* image, PROPID id, UINT size, PropertyItem* item)
{
    return WithProperties(image, item, [&](Properties& properties) {
        const formats::Property* property = Find(properties, id);
        if (!property)
            return PropertyNotFound;
        // An exact match with GdipGetPropertyItemSize guarantees room for the value behind the
        // record.
        if (size != ItemSize(*property))
            return InvalidParameter;
        // The value pointer leads into the caller's own block, so it goes stale when that block is
        // freed or moved.
        BYTE* value = reinterpret_cast<BYTE*>(item + 1);
        std::ranges::copy(property->value, value);
        *item = {id, static_cast<ULONG>(property->value.size()), property->type, value};
        return Ok;
    });
}

Status GdipSetPropertyItem(GpBitmap* image, const PropertyItem* item)
{
    return WithProperties(image, item, [&](Properties& properties) {
        const unsigned elementSize = formats::ElementSize(item->type);
        // The test for an element size of 0 must precede the division. With elements of 2 bytes, a
        // length of 6 passes and 7 is refused.
        if (!item->value || elementSize == 0 || item->length % elementSize != 0)
            return InvalidParameter;
        const auto* value = static_cast<const BYTE*>(item->value);
        // The copy is complete before the list is touched, so running out of memory here leaves
        // the list as it was.
        formats::Property property{item->id, item->type, {value, value + item->length}};
        // An item with the same id is replaced in place. A new one goes where PlaceOf says, which
        // keeps the list sorted and its ids unique.
        if (formats::Property* earlier = Find(properties, item->id))
            *earlier = std::move(property);
        else
            properties.insert(PlaceOf(properties, item->id), std::move(property));
        return Ok;
    });
}

} // namespace Gdiplus
