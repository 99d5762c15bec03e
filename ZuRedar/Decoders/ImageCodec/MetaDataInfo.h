// The container in which the codec-server decoder keeps a file's metadata, and the sorting of items into it.
#pragma once

#include "sdk/ImageCodecMetadata.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

struct Rational
{
    INT32 nNumerator = 0;
    INT32 nDenominator = 0;
};

// Texts that the file may lack.
using NarrowText = std::optional<std::string>;
using WideText = std::optional<std::wstring>;

/// Always terminated, and zero from there on.
template <std::size_t nSize>
using FixedText = std::array<char, nSize>;

struct FileInfo
{
    INT32 ImageWidth = 0;
    INT32 ImageHeight = 0;
    INT32 Orientation = 0;
    INT32 RawSDKMode = 0;
    INT32 SamplesPerPixel = 0;
    double WhitePointX = 0;
    double WhitePointY = 0;
    double WhitePointZ = 0;
    INT32 IccColorSpace = 0;
};

/// The value of a number that the file lacks, where 0 has a meaning.
inline constexpr INT32 kAbsent = -1;

struct ExifInfo
{
    Rational ApertureValue;
    NarrowText Model;
    NarrowText Make;
    FixedText<20> DateTime{};
    FixedText<80> Software{};
    FixedText<20> DateTimeOriginal{};
    FixedText<20> DateTimeDigitized{};
    INT32 Flash = kAbsent;
    INT32 WhiteBalance = kAbsent;
    Rational FocalLength;
    bool HasGPS = false; ///< no item sets it
    std::vector<INT32> ISOSpeedRatings;
    INT32 ShortFocal = 0; ///< likewise
    INT32 LongFocal = 0;  ///< likewise
    Rational ShutterSpeedValue;
    Rational ExposureTime;
    std::optional<Rational> ExposureBias;
    INT32 ExposureProgram = kAbsent;
    INT32 MeteringMode = kAbsent;
    Rational FNumber;
    NarrowText Copyright;
    INT32 Rating = kAbsent;
    INT32 RatingPercent = kAbsent;
    INT32 RecommendedExposureIndex = kAbsent;
    NarrowText ImageDescription;
    WideText LensModel;
    INT32 FocalLengthIn35mmFilm = 0;
};

struct MakerNoteInfo
{
    NarrowText MakerNoteLensModel;
    NarrowText LensName;
    NarrowText CameraProfile;
    INT32 MakerNoteISO = 0;
    INT32 FocusDistance = 0;
    INT32 LensID = 0;
    Rational SensorFormatFactor;
};

struct IptcInfo
{
    WideText City, CountryName, Byline, BylineTitle, OriginalTransmissionReference, ObjectName, Caption, ProvinceState,
        Sublocation, Keywords, Headline, WriterEditor, Category, SupplementalCategory, CountryCode, SpecialInstructions,
        Credit, Source, CopyrightNotice, DateCreated;
    INT32 HasCodedCharacterSet = 0;
};

struct XmpFaceTag
{
    WideText Rectangle, Name, PersonTagType;
};

struct XmpInfo
{
    std::array<wchar_t, 3> Rating{};
    WideText CreatorTool, ColorLabel, DCRights, Address, City, Country, State, PostalCode, Phone, Email, Website,
        SubjectCode, IntellectualGenre, Scene, UsageTerms, WebStatement, RightsMarked, LensName;
    /// Only when the mask named the XMP catalogue and the file has a list of regions.
    std::optional<std::vector<XmpFaceTag>> Faces;
};

struct MetaDataInfo
{
    FileInfo file;
    ExifInfo exif;
    MakerNoteInfo makerNote;
    IptcInfo iptc;
    XmpInfo xmp;
};

/// Sorts the items of a list that was asked for with the mask `nCatalog`; false only for a null argument. No item is
/// read beyond its size, and one that is too small for its field is dropped.
bool FillMetaData(const MetadataItem* pItems, int nCount, MetaDataInfo* pContainer, int nCatalog);

/// The sensitivities that count: those of the EXIF tag unless one of them overflowed it, else the maker note's, else
/// the exposure index, even when that is kAbsent. None when the index is 0.
std::vector<INT32> PickIsoSpeeds(const MetaDataInfo& container);

/// Reads a number or a rational from the start of an item's data; false when the item is too small for it.
template <class Value>
bool ReadItemValue(const MetadataItem& item, Value& value)
{
    const bool bFits = item.pData && item.nSize >= static_cast<int>(sizeof value);
    if (bFits)
        std::memcpy(&value, item.pData, sizeof value);
    return bFits;
}
