// The metadata lists of the image codec server: their interface, their items, and the tags of each catalogue.
#pragma once

#include "platform/win32/Com.h"

/// An item is in one catalogue; a mask asks for several.
enum MetadataCatalog : int
{
    CATALOG_FILE_INFO = 1,
    CATALOG_EXIF_MAIN = 2,  ///< the main directory
    CATALOG_EXIF_PHOTO = 4, ///< the EXIF directory
    CATALOG_IPTC = 16,
    CATALOG_EXIF_OTHER = 32,
    CATALOG_XMP = 64,
    CATALOG_MAKER_NOTE = 128,
};

enum MetadataType : int
{
    METADATA_INTEGERS = 1, ///< of 32 bits each
    METADATA_RATIONAL = 2, ///< numerator and denominator, of 32 bits each
    METADATA_TEXT = 4,
    METADATA_WIDE_TEXT = 5,
};

struct MetadataItem
{
    int nCatalog = 0;
    int nTag = 0;
    int nType = 0;
    int nSize = 0; ///< in bytes, but in characters for a wide text; a text's terminator counts
    const void* pData = nullptr;
    BYTE reserved[64] = {};
};

struct MetadataItems
{
    int reserved[2] = {};
    const MetadataItem* pItems = nullptr;
    int nCount = 0;
};

inline constexpr int METADATA_LIST_USABLE = 1;

struct IImageMetadataList : IUnknown
{
    static constexpr IID kIid = IID_IUnknown; ///< it is handed out, never asked for

    virtual int GetStatus() = 0;
    /// The items and their data live as long as the list.
    virtual const MetadataItems* GetItems() = 0;
};

/// Integers, except for the white point, whose parts are doubles.
enum FileInfoTag : int
{
    TAGID_CUSTOM_RawSDKMode = 1,
    TAGID_CUSTOM_RAWWhitePointX = 2,
    TAGID_CUSTOM_RAWWhitePointY = 3,
    TAGID_CUSTOM_RAWWhitePointZ = 4,
    TAGID_CUSTOM_ICCColorSpace = 11,
    TAGID_ImageWidth = 256,
    TAGID_ImageHeight = 257,
    TAGID_CUSTOM_ShrinkWidth = 264,
    TAGID_CUSTOM_ShrinkHeight = 265,
    TAGID_Orientation = 274,
    TAGID_SamplesPerPixel = 277,
};

// Values of TAGID_CUSTOM_ICCColorSpace.
inline constexpr int COLOR_SPACE_SRGB = 1;
inline constexpr int COLOR_SPACE_ADOBE_RGB = 2;
inline constexpr int COLOR_SPACE_OTHER = 3;

/// The numbers are those of the EXIF standard.
enum ExifTag : int
{
    TAGID_ImageDescription = 270,
    TAGID_Make = 271,
    TAGID_Model = 272,
    TAGID_Software = 305,
    TAGID_DateTime = 306,
    TAGID_Rating = 18246,
    TAGID_RatingPercent = 18249,
    TAGID_Copyright = 33432,
    TAGID_ExposureTime = 33434,
    TAGID_FNumber = 33437,
    TAGID_ExposureProgram = 34850,
    TAGID_ISOSpeedRatings = 34855,
    TAGID_RecommendedExposureIndex = 34866,
    TAGID_DateTimeOriginal = 36867,
    TAGID_DateTimeDigitized = 36868,
    TAGID_ShutterSpeedValue = 37377,
    TAGID_ApertureValue = 37378,
    TAGID_ExposureBias = 37380,
    TAGID_MeteringMode = 37383,
    TAGID_Flash = 37385,
    TAGID_FocalLength = 37386,
    TAGID_WhiteBalance = 41987,
    TAGID_FocalLengthIn35mmFilm = 41989,
    TAGID_LensModel = 42036,
};

enum MakerNoteTag : int
{
    TAGID_MAKERNOTE_LensName = 2,  ///< the lens that the id stands for
    TAGID_MAKERNOTE_LensModel = 3, ///< as the camera spelt it
    TAGID_MAKERNOTE_LensID = 4,
    TAGID_MAKERNOTE_FocusDistance = 5, ///< in millimetres
    TAGID_MAKERNOTE_ISO = 7,
    TAGID_MAKERNOTE_CameraProfile = 10,
    TAGID_MAKERNOTE_SensorFormatFactor = 11,
};

/// Texts in the file's own encoding. Repeated datasets are joined by "; ".
enum IptcTag : int
{
    TAGID_IPTC_CodedCharacterSet = 11,
    TAGID_IPTC_RecordVersion = 15,
    TAGID_IPTC_City = 16,
    TAGID_IPTC_CountryPrimaryLocationName = 17,
    TAGID_IPTC_CountryPrimaryLocationCode = 18,
    TAGID_IPTC_Caption = 19,
    TAGID_IPTC_Headline = 20,
    TAGID_IPTC_Keywords = 22,
    TAGID_IPTC_ProvinceState = 23,
    TAGID_IPTC_Sublocation = 26,
    TAGID_IPTC_DateCreated = 27,
    TAGID_IPTC_WriterEditor = 28,
    TAGID_IPTC_SpecialInstructions = 29,
    TAGID_IPTC_OriginalTransmissionReference = 30,
    TAGID_IPTC_ObjectName = 31,
    TAGID_IPTC_CopyrightNotice = 32,
    TAGID_IPTC_Byline = 33,
    TAGID_IPTC_BylineTitle = 34,
    TAGID_IPTC_Credit = 35,
    TAGID_IPTC_Source = 36,
    TAGID_IPTC_Category = 37,
    TAGID_IPTC_SupplementalCategory = 38,
};

/// Wide texts. The elements of a list are joined by "; ".
enum XmpTag : int
{
    TAGID_XMP_Rating = 43521,
    TAGID_XMP_CreatorTool = 43522,
    TAGID_XMP_ColorLabel = 43523,
    TAGID_XMP_DCRights = 43524,
    TAGID_XMP_State = 43525,
    TAGID_XMP_City = 43526,
    TAGID_XMP_PostalCode = 43527,
    TAGID_XMP_Country = 43528,
    TAGID_XMP_Phone = 43529,
    TAGID_XMP_Email = 43536,
    TAGID_XMP_Website = 43537,
    TAGID_XMP_Address = 43538,
    TAGID_XMP_SubjectCode = 43539,
    TAGID_XMP_IntellectualGenre = 43540,
    TAGID_XMP_Scene = 43541,
    TAGID_XMP_WebStatement = 43777,
    TAGID_XMP_UsageTerms = 43779,
    TAGID_XMP_RightsMarked = 43780,
    /// One item per face, of three lines: "left, top, width, height" in fractions of the picture, name, and type.
    TAGID_XMP_Face = 43785,
    TAGID_XMP_FaceRegions = 43786, ///< present when the file has a list of regions, even an empty one
    TAGID_XMP_LensName = 43787,
};
