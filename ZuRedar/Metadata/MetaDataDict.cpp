/*
 * Turns the property items of a GDI+ image into a Python dictionary, one entry per tag id. Both
 * public builders hand BuildDict a callable that lists ids, which runs only once the image's
 * status is checked and its metadata preloaded. Each id then goes through AddPropertyToDict, which
 * takes name, type and count from the tag tables or makes an "unknown" key for an id they lack.
 * Null from a converter means that the entry is left out, not that the call failed.
 */
#include "ZuRedar/Metadata/MetaDataDict.h"

#include "Utility/ImageCodecs/GdiplusBitmaps.h"
#include "Utility/PyAllowThreads.h"
#include "ZuRedar/Metadata/TagTables.h"

#include <cstring>
#include <vector>

using binding::PyRef;
using namespace Gdiplus;

namespace {

/// One item of an image, with the memory that its value lies in.
class StoredItem
{
public:
    StoredItem(Image& image, PROPID nId)
    {
        const UINT nSize = image.GetPropertyItemSize(nId);
        if (nSize == 0)
            return;
        // GDI+ wants one block for the header and the value behind it. Elements of PropertyItem
        // keep it aligned, and the + 1 covers the rounding: with a 16-byte header, 40 bytes give
        // 40 / 16 + 1 = 3 elements, or 48 bytes.
        m_voStorage.resize(nSize / sizeof(PropertyItem) + 1);
        if (image.GetPropertyItem(nId, nSize, m_voStorage.data()) != Ok)
            m_voStorage.clear();
    }

    /// False when the image lacks the item, or it cannot be read.
    explicit operator bool() const { return !m_voStorage.empty(); }
    const PropertyItem& operator*() const { return m_voStorage.front(); }
    const PropertyItem* operator->() const { return m_voStorage.data(); }

private:
    // The value pointer in the first element leads into this same buffer, so a copied StoredItem
    // would still point into the one it came from.
    std::vector<PropertyItem> m_voStorage;
};

template <class Number>
Number NumberAt(const PropertyItem& item, UINT nIndex)
{
    Number value;
    std::memcpy(&value, static_cast<const BYTE*>(item.value) + nIndex * sizeof value, sizeof value);
    return value;
}

PyObject* PropertyBytesToPyString(const PropertyItem& item, std::size_t nCount)
{
    return PyString_FromStringAndSize(static_cast<const char*>(item.value), static_cast<Py_ssize_t>(nCount));
}

PyObject* PropertyToPyBytes(const PropertyItem& item)
{
    return PropertyBytesToPyString(item, item.length);
}

PyObject* TextToPy(const PropertyItem& item, int nCount)
{
    if (nCount == TagCountAnyString) {
        const std::string_view text(static_cast<const char*>(item.value), item.length);
        return PropertyBytesToPyString(item, std::min(text.find('\0'), text.size()));
    }
    // An exact count includes the closing NUL: GpsLatitudeRef, with a count of 2, gives one
    // letter. Other lengths are refused.
    return std::cmp_equal(item.length, nCount) ? PropertyBytesToPyString(item, nCount - 1) : nullptr;
}

PyObject* ElementToPy(const PropertyItem& item, UINT nIndex)
{
    switch (item.type) {
    case PropertyTagTypeShort:
        return PyInt_FromLong(NumberAt<WORD>(item, nIndex));
    case PropertyTagTypeLong:
        return binding::NewUnsigned(NumberAt<ULONG>(item, nIndex));
    case PropertyTagTypeSLONG:
        return PyInt_FromLong(NumberAt<LONG>(item, nIndex));
    case PropertyTagTypeRational:
        // A rational is two numbers, so element 1 sits at indices 2 and 3. "N" hands both new
        // references to the tuple.
        return Py_BuildValue("NN", binding::NewUnsigned(NumberAt<ULONG>(item, 2 * nIndex)),
                             binding::NewUnsigned(NumberAt<ULONG>(item, 2 * nIndex + 1)));
    default:
        return Py_BuildValue("ii", NumberAt<LONG>(item, 2 * nIndex), NumberAt<LONG>(item, 2 * nIndex + 1));
    }
}

/// One element stands for itself, several make a list.
PyObject* NumbersToPy(const PropertyItem& item, int nCount)
{
    // ElementToPy checks no bounds and relies on this exact match: GpsLatitude, three rationals,
    // needs 3 * 8 = 24 bytes.
    if (nCount < 1 || item.length != nCount * GetPropertyTypeSize(item.type))
        return nullptr;
    if (nCount == 1)
        return ElementToPy(item, 0);

    PyRef spList(PyList_New(nCount));
    for (int i = 0; spList && i < nCount; ++i) {
        PyObject* pElement = ElementToPy(item, i);
        if (!pElement)
            return nullptr;
        // The macro takes over the reference. Slots that an early return leaves unfilled are null,
        // which the list's destruction allows.
        PyList_SET_ITEM(spList.get(), i, pElement);
    }
    return spList.release();
}

/// The value of a tag of the tables; null when the item is missing or does not fit them.
PyObject* GetPropertyAsPyObject(Image& image, PROPID nId)
{
    const StoredItem item(image, nId);
    if (!item)
        return nullptr;
    const ExifTagTables& tables = InitExifTagTables();
    const int nCount = tables.TagCountMap.at(nId);
    // Comes before the type check, so these tags keep their bytes under whatever type the item
    // has.
    if (IsRawByteCount(nCount))
        return PropertyToPyBytes(*item);
    if (!IsPropertyTypeCompatible(tables.TagTypeMap.at(nId), item->type))
        return nullptr;

    switch (item->type) {
    case PropertyTagTypeByte:
        return std::cmp_greater_equal(item->length, nCount) ? PropertyBytesToPyString(*item, nCount) : nullptr;
    case PropertyTagTypeASCII:
        return TextToPy(*item, nCount);
    case PropertyTagTypeUndefined:
        return PropertyToPyBytes(*item);
    default:
        return NumbersToPy(*item, nCount);
    }
}

void AddPropertyToDict(Image& image, PROPID nId, PyObject* pDict)
{
    const auto& names = InitExifTagTables().TagNameMap;
    PyRef spKey;
    PyRef spValue;
    if (const auto itName = names.find(nId); itName != names.end()) {
        spKey.reset(PyString_FromString(itName->second));
        spValue.reset(GetPropertyAsPyObject(image, nId));
    } else if (const StoredItem item(image, nId); item) {
        // Both numbers are decimal: id 0xC4A5 with type 7 becomes "unknown:50341,7".
        spKey.reset(PyString_FromFormat("unknown:%d,%d", static_cast<int>(nId), item->type));
        spValue.reset(PropertyToPyBytes(*item));
    }
    if (spKey && spValue)
        PyDict_SetItem(pDict, spKey.get(), spValue.get());
    PyErr_Clear(); // a failed allocation costs the entry and no more
}

/// The first query makes GDI+ parse the file's metadata; other threads need not wait for that.
void PreloadImageMetadata(Image& image)
{
    const CPyAllowThreads allowThreads;
    image.GetPropertyItemSize(kTagDateTime);
}

bool GetImageSizeFromMemory(const BYTE* pData, UINT nSize, int* pnWidth, int* pnHeight)
{
    const std::unique_ptr<Bitmap> spBitmap(LoadGdipBitmapFromMemory(pData, nSize));
    if (!spBitmap)
        return false;
    const Size size = GetBitmapSize(*spBitmap);
    *pnWidth = size.width;
    *pnHeight = size.height;
    return true;
}

/// Whether the EXIF data still speaks of a picture of this size, or does not say.
bool IsExifSizeConsistent(Image& image)
{
    const PyRef spWidth(GetPropertyAsPyObject(image, kTagExifPixXDim));
    const PyRef spHeight(GetPropertyAsPyObject(image, kTagExifPixYDim));
    // A 4000 x 3000 photo scaled to 800 x 600 with its old EXIF data fails here; one missing
    // dimension is enough to pass.
    return !spWidth || !spHeight ||
           (PyInt_AsLong(spWidth.get()) == image.GetWidth() && PyInt_AsLong(spHeight.get()) == image.GetHeight());
}

/// Whether there is a thumbnail that is upright or lying as the picture is.
bool IsThumbnailOrientationConsistent(Image& image)
{
    const StoredItem item(image, kTagThumbnailData);
    Size thumbnail;
    // A square counts as lying. A 160 x 120 thumbnail suits a 4000 x 3000 picture but not one of
    // 3000 x 4000.
    return item &&
           GetImageSizeFromMemory(static_cast<const BYTE*>(item->value), item->length, &thumbnail.width,
                                  &thumbnail.height) &&
           (image.GetWidth() >= image.GetHeight()) == (thumbnail.width >= thumbnail.height);
}

template <class ListIds>
PyObject* BuildDict(Image& image, ListIds listIds)
{
    // Read before other calls on the image, since a failed query for a missing item would leave
    // its own status there.
    if (image.GetLastStatus() != Ok)
        return binding::NewNone();
    PreloadImageMetadata(image);
    PyRef spDict(PyDict_New());
    if (spDict) {
        for (const PROPID nId : listIds())
            AddPropertyToDict(image, nId, spDict.get());
    }
    return binding::OrNone(spDict.release());
}

} // namespace

PyObject* BuildMetaDataDict(Image& image)
{
    return BuildDict(image, [&] {
        std::vector<PROPID> vnIds(image.GetPropertyCount());
        // On failure the vector may still hold its initial zeros, and 0 is a real id, that of
        // GpsVer; hence the clearing.
        if (!vnIds.empty() && image.GetPropertyIdList(static_cast<UINT>(vnIds.size()), vnIds.data()) != Ok)
            vnIds.clear();
        return vnIds;
    });
}

PyObject* BuildBasicMetaDataDict(Image& image)
{
    return BuildDict(image, [&] {
        std::vector<PROPID> vnIds = {kTagOrientation, kTagThumbnailData, kTagDateTime, kTagExifDTOrig,
                                     kTagExifDTDigitized};
        if (!IsExifSizeConsistent(image))
            std::erase(vnIds, kTagOrientation);
        if (!IsThumbnailOrientationConsistent(image))
            std::erase(vnIds, kTagThumbnailData);
        return vnIds;
    });
}
