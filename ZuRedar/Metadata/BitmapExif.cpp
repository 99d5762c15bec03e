/*
 * Writes a Python dictionary of metadata into a GDI+ bitmap. For each entry the key is resolved to
 * an id and a type, through the tag tables or the "unknown:" form, and the value is converted into
 * a byte vector to which the property item points. An entry that cannot be converted is logged and
 * skipped, so it does not stop the others. The width and height are written after the entries,
 * from the caller's numbers. The code calls the Python API throughout, so the caller must hold the
 * interpreter lock.
 */
#include "ZuRedar/Metadata/BitmapExif.h"

#include "Utility/Log.h"
#include "ZuRedar/Metadata/TagTables.h"

#include <cstdio>
#include <vector>

using binding::PyRef;
using namespace Gdiplus;

namespace {

using Storage = std::vector<BYTE>;

// The length comes from the string object, so zero bytes inside the value are kept. On refusal the
// storage is left as it was.
bool PyStringToBytes(PyObject* pValue, Storage& storage)
{
    if (!PyString_Check(pValue) || !platform::BlockSize(PyString_GET_SIZE(pValue)))
        return false;
    const char* pBytes = PyString_AS_STRING(pValue);
    storage.assign(pBytes, pBytes + PyString_GET_SIZE(pValue));
    return true;
}

bool ConvertRawPyProperty(PyObject* pValue, Storage& storage)
{
    return PyStringToBytes(pValue, storage);
}

bool ConvertText(PyObject* pValue, int nCount, Storage& storage)
{
    if (!PyStringToBytes(pValue, storage))
        return false;
    // The closing zero counts towards the length: a tag with a count of 20 accepts exactly 19
    // characters.
    storage.push_back(0);
    return nCount == TagCountAnyString || std::ssize(storage) == nCount;
}

/// Takes a number, or a rational's tuple, as the interpreter's argument parser does.
bool ConvertElement(PyObject* pValue, WORD nType, BYTE* pSlot)
{
    // A rational is two 32-bit numbers in a row, the numerator at pSlot and the denominator right
    // behind it, so the slot must have room for both.
    BYTE* pDenominator = pSlot + sizeof(LONG);
    switch (nType) {
    case PropertyTagTypeShort:
        return PyArg_Parse(pValue, "H", pSlot);
    case PropertyTagTypeLong:
        return PyArg_Parse(pValue, "I", pSlot);
    case PropertyTagTypeSLONG:
        return PyArg_Parse(pValue, "i", pSlot);
    case PropertyTagTypeRational:
        return PyTuple_Check(pValue) && PyArg_ParseTuple(pValue, "II", pSlot, pDenominator);
    default:
        return PyTuple_Check(pValue) && PyArg_ParseTuple(pValue, "ii", pSlot, pDenominator);
    }
}

bool ConvertNumbers(PyObject* pValue, WORD nType, int nCount, Storage& storage)
{
    const std::size_t nElementSize = GetPropertyTypeSize(nType);
    // Sized before parsing, because the parser writes straight into the slots. Three rationals of
    // 8 bytes take 24, and the second one starts at offset 8.
    storage.resize(nCount * nElementSize);
    // A single value is expected bare and not as a list of one.
    if (nCount == 1)
        return ConvertElement(pValue, nType, storage.data());

    // A copy, because converting an element may run Python code that changes the list.
    const PyRef spElements(PyList_Check(pValue) ? PyList_AsTuple(pValue) : nullptr);
    // The pointer is empty both for a value that is no list and for a copy that failed.
    if (!spElements || PyTuple_GET_SIZE(spElements.get()) != nCount)
        return false;
    for (int i = 0; i < nCount; ++i) {
        if (!ConvertElement(PyTuple_GET_ITEM(spElements.get(), i), nType, &storage[i * nElementSize]))
            return false;
    }
    return true;
}

bool ConvertKnownValue(PyObject* pValue, WORD nType, int nCount, Storage& storage)
{
    // Must come first: a raw count is no number of elements, and the checks below would compare or
    // multiply with it.
    if (IsRawByteCount(nCount) || nType == PropertyTagTypeUndefined)
        return ConvertRawPyProperty(pValue, storage);
    if (nType == PropertyTagTypeByte)
        return PyStringToBytes(pValue, storage) && std::ssize(storage) == nCount;
    if (nType == PropertyTagTypeASCII)
        return ConvertText(pValue, nCount, storage);
    return ConvertNumbers(pValue, nType, nCount, storage);
}

/// Reads the id and the type from "unknown:<id>,<type>". Whether the platform can store an item of that type is
/// for the platform to say.
bool ParseUnknownKey(const char* szKey, PropertyItem& item)
{
    short nType = 0;
    // Both numbers are required: "unknown:37500,7" gives id 37500 and type 7, while
    // "unknown:37500" is refused.
    if (std::sscanf(szKey, "unknown:%u,%hi", &item.id, &nType) != 2)
        return false;
    item.type = static_cast<WORD>(nType);
    return true;
}

/// The entries that would tell lies about the picture they are written into.
bool DescribesOldPicture(std::string_view key, PROPID nId)
{
    return key.starts_with("Thumbnail") || nId == kTagExifPixXDim || nId == kTagExifPixYDim || nId == kTagImageWidth ||
           nId == kTagImageHeight;
}

/// The item's value lies in `storage`. False when the entry cannot or must not be written.
bool ConvertPyToPropertyItem(const char* szKey, PyObject* pValue, PropertyItem& item, Storage& storage)
{
    const std::string_view key = szKey;
    const ExifTagTables& tables = InitExifTagTables();
    if (const auto itTag = tables.NameTagMap.find(key); itTag != tables.NameTagMap.end()) {
        item.id = itTag->second;
        // The lookup throws for an id that is absent, so a name in NameTagMap needs an entry in
        // TagTypeMap and in TagCountMap too.
        const WORD nTableType = tables.TagTypeMap.at(item.id);
        // An item can carry only one type, so a tag that allows both is written as a long, which
        // holds either value.
        item.type = nTableType == PropertyTagTypeShortOrLong ? PropertyTagTypeLong : nTableType;
        if (DescribesOldPicture(key, item.id) ||
            !ConvertKnownValue(pValue, item.type, tables.TagCountMap.at(item.id), storage))
            return false;
    } else if (!ParseUnknownKey(szKey, item) || !ConvertRawPyProperty(pValue, storage)) {
        return false;
    }

    // An empty vector may hand out a null pointer, so an empty value points to this byte with a
    // length of 0. It is static because the item is used after this function returns.
    static constexpr BYTE kEmptyValue = 0;
    item.length = static_cast<ULONG>(storage.size());
    item.value = storage.empty() ? &kEmptyValue : storage.data();
    return true;
}

void SetEntry(Bitmap& bitmap, PyObject* pKey, PyObject* pValue, bool bClearExifOri)
{
    const char* szKey = PyString_Check(pKey) ? PyString_AS_STRING(pKey) : nullptr;
    // The item points into storage, so both live here until SetPropertyItem has returned.
    PropertyItem item{};
    Storage storage;
    if (!szKey || !ConvertPyToPropertyItem(szKey, pValue, item, storage)) {
        // A failed parse leaves a Python exception set. It must be cleared, or it would surface in
        // a later, unrelated call.
        PyErr_Clear();
        TraceA("[ZuRedar] bad exif info, key = '%s'", szKey);
    } else if (item.id != kTagOrientation || !bClearExifOri) {
        bitmap.SetPropertyItem(&item);
    }
}

} // namespace

bool SetBitmapExif(Bitmap* pBitmap, PyObject* exifInfo, bool bSetWidthHeightExif, int nWidth, int nHeight,
                   bool bClearExifOri)
{
    if (!pBitmap)
        return false;
    // Metadata that is missing or no dictionary counts as success, but then the width and height
    // below are not written either.
    if (!exifInfo || !PyDict_Check(exifInfo))
        return true;

    // A list of the entries, because converting a value may run Python code that changes the dictionary.
    const PyRef spEntries(PyDict_Items(exifInfo));
    if (!spEntries)
        throw std::bad_alloc();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(spEntries.get()); ++i) {
        // The entry, its key and its value are borrowed; spEntries keeps them alive during the
        // conversion.
        PyObject* pEntry = PyList_GET_ITEM(spEntries.get(), i);
        SetEntry(*pBitmap, PyTuple_GET_ITEM(pEntry, 0), PyTuple_GET_ITEM(pEntry, 1), bClearExifOri);
    }

    // Entries with the table's names for these two tags were refused above, so the values come
    // from nWidth and nHeight.
    if (bSetWidthHeightExif) {
        for (const auto& [nId, nSide] : {std::pair(kTagImageWidth, nWidth), std::pair(kTagImageHeight, nHeight)}) {
            const auto nValue = static_cast<WORD>(nSide);
            const PropertyItem item{nId, sizeof nValue, PropertyTagTypeShort, &nValue};
            pBitmap->SetPropertyItem(&item);
        }
    }
    return true;
}
