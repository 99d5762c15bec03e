// The vocabulary of the metadata dictionaries: the name, type and element count of every known property tag.
#pragma once

#include "platform/gdiplus/Types.h"

#include <map>
#include <string_view>

/// A type of the tables only: the item may be SHORT or LONG.
inline constexpr WORD PropertyTagTypeShortOrLong = 4096;

// Element counts other than an exact number.
inline constexpr int TagCountAnyBytes = -1;
inline constexpr int TagCountAnyString = -2;
inline constexpr int TagCountUnspecified = -3;

// The tags that the code treats specially.
inline constexpr Gdiplus::PROPID kTagImageWidth = 0x0100;
inline constexpr Gdiplus::PROPID kTagImageHeight = 0x0101;
inline constexpr Gdiplus::PROPID kTagOrientation = 0x0112;
inline constexpr Gdiplus::PROPID kTagDateTime = 0x0132;
inline constexpr Gdiplus::PROPID kTagThumbnailData = 0x501B;
inline constexpr Gdiplus::PROPID kTagExifDTOrig = 0x9003;
inline constexpr Gdiplus::PROPID kTagExifDTDigitized = 0x9004;
inline constexpr Gdiplus::PROPID kTagExifPixXDim = 0xA002;
inline constexpr Gdiplus::PROPID kTagExifPixYDim = 0xA003;

struct ExifTagTables
{
    std::map<Gdiplus::PROPID, const char*> TagNameMap;
    std::map<std::string_view, Gdiplus::PROPID> NameTagMap;
    std::map<Gdiplus::PROPID, WORD> TagTypeMap;
    std::map<Gdiplus::PROPID, int> TagCountMap;
};

/// The tables, filled by the first call. The interpreter lock is what guards them.
const ExifTagTables& InitExifTagTables();
/// For the module's unload.
void ReleaseExifTagTables();

/// Whether a tag of this count travels as a str of raw bytes, whatever its type.
constexpr bool IsRawByteCount(int nCount)
{
    return nCount == TagCountAnyBytes || nCount == TagCountUnspecified;
}

/// The bytes of one element; 0 for what is no property type.
UINT GetPropertyTypeSize(WORD nType);

/// Whether an item of this type may stand for a tag of that type.
bool IsPropertyTypeCompatible(WORD nTableType, WORD nItemType);
