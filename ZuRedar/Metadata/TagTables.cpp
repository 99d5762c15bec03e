/*
 * Holds one static row per known property tag and turns the rows into four lookup maps on first
 * use. InitExifTagTables builds the maps on the heap and keeps them behind a single global
 * pointer, which ReleaseExifTagTables frees and resets. Three of the maps go from id to name, type
 * or count, and the fourth goes from name back to id. Two small functions complete the picture for
 * readers of items: one gives the width of an element, the other tells whether an item's type fits
 * the type in its row.
 */
#include "ZuRedar/Metadata/TagTables.h"

#include <memory>
#include <utility>

namespace {

// These aliases serve both the rows of kTags and the switch in GetPropertyTypeSize. A new one for
// a further type needs a case there as well, or its size comes out as 0.
constexpr WORD kByte = Gdiplus::PropertyTagTypeByte;
constexpr WORD kAscii = Gdiplus::PropertyTagTypeASCII;
constexpr WORD kShort = Gdiplus::PropertyTagTypeShort;
constexpr WORD kLong = Gdiplus::PropertyTagTypeLong;
constexpr WORD kRational = Gdiplus::PropertyTagTypeRational;
constexpr WORD kUndefined = Gdiplus::PropertyTagTypeUndefined;
constexpr WORD kSLong = Gdiplus::PropertyTagTypeSLONG;
constexpr WORD kSRational = Gdiplus::PropertyTagTypeSRational;
// Belongs in the type column of a row and not in a real item. Because the two types differ in
// width, code that reads such a tag has to go by the item's own type: ExifPixXDim takes 2 bytes as
// SHORT and 4 as LONG.
constexpr WORD kShortOrLong = PropertyTagTypeShortOrLong;

// One row of the table. The rows are brace lists without field names, so the order of the fields
// here is the order of the columns there. The row {0x0002, "GpsLatitude", kRational, 3} describes
// a value of three rationals, which is 3 * 8 = 24 bytes.
struct Tag
{
    // Has to be unique. With a repeated id the later row would win in the three maps keyed by id,
    // while both names would still lead to it in NameTagMap.
    Gdiplus::PROPID nId;
    // Has to be a literal or otherwise outlive the maps, since they keep the pointer and a view of
    // it, not a copy of the characters. It must be unique too, or NameTagMap would know only the
    // last row of that name.
    const char* szName;
    // Checked against the item only where the count is an exact number or TagCountAnyString. For
    // the two raw-byte counts GetPropertyAsPyObject returns the bytes before it looks at the type,
    // so there the column does not restrict what is read.
    WORD nType;
    // Counts elements, not bytes: LuminanceTable has 64 shorts, so its value is 64 * 2 = 128
    // bytes. For text it includes the closing NUL, so 2 means a single letter. The negative
    // constants of the header stand for lengths that vary from picture to picture.
    int nCount;
};

// The names are the keys that Python code reads and writes, odd spellings included.
constexpr Tag kTags[] = {
    {0x0000, "GpsVer", kByte, 4},
    {0x0001, "GpsLatitudeRef", kAscii, 2},
    {0x0002, "GpsLatitude", kRational, 3},
    {0x0003, "GpsLongitudeRef", kAscii, 2},
    {0x0004, "GpsLongitude", kRational, 3},
    {0x0005, "GpsAltitudeRef", kByte, 1},
    {0x0006, "GpsAltitude", kRational, 1},
    {0x0007, "GpsGpsTime", kRational, 3},
    {0x0008, "GpsGpsSatellites", kAscii, TagCountAnyString},
    {0x0009, "GpsGpsStatus", kAscii, 2},
    {0x000A, "GpsGpsMeasureMode", kAscii, 2},
    {0x000B, "GpsGpsDop", kRational, 1},
    {0x000C, "GpsSpeedRef", kAscii, 2},
    {0x000D, "GpsSpeed", kRational, 1},
    {0x000E, "GpsTrackRef", kAscii, 2},
    {0x000F, "GpsTrack", kRational, 1},
    {0x0010, "GpsImgDirRef", kAscii, 2},
    {0x0011, "GpsImgDir", kRational, 1},
    {0x0012, "GpsMapDatum", kAscii, TagCountAnyString},
    {0x0013, "GpsDestLatRef", kAscii, 2},
    {0x0014, "GpsDestLat", kRational, 3},
    {0x0015, "GpsDestLongRef", kAscii, 2},
    {0x0016, "GpsDestLong", kRational, 3},
    {0x0017, "GpsDestBearRef", kAscii, 2},
    {0x0018, "GpsDestBear", kRational, 1},
    {0x0019, "GpsDestDistRef", kAscii, 2},
    {0x001A, "GpsDestDist", kRational, 1},
    {0x00FE, "NewSubfileType", kLong, 1},
    {0x00FF, "SubfileType", kShort, 1},
    {0x0100, "ImageWidth", kShortOrLong, 1},
    {0x0101, "ImageHeight", kShortOrLong, 1},
    {0x0102, "BitsPerSample", kShort, 3},
    {0x0103, "Compression", kShort, 1},
    {0x0106, "PhotometricInterp", kShort, 1},
    {0x0107, "ThreshHolding", kShort, 1},
    {0x0108, "CellWidth", kShort, 1},
    {0x0109, "CellHeight", kShort, 1},
    {0x010A, "FillOrder", kShort, 1},
    {0x010D, "DocumentName", kAscii, TagCountAnyString},
    {0x010E, "ImageDescription", kAscii, TagCountAnyString},
    {0x010F, "EquipMake", kAscii, TagCountAnyString},
    {0x0110, "EquipModel", kAscii, TagCountAnyString},
    {0x0111, "StripOffsets", kShortOrLong, TagCountAnyBytes},
    {0x0112, "Orientation", kShort, 1},
    {0x0115, "SamplesPerPixel", kShort, 1},
    {0x0116, "RowsPerStrip", kShortOrLong, 1},
    {0x0117, "StripBytesCount", kShortOrLong, TagCountAnyBytes},
    {0x0118, "MinSampleValue", kShort, 1},
    {0x0119, "MaxSampleValue", kShort, 1},
    {0x011A, "XResolution", kRational, 1},
    {0x011B, "YResolution", kRational, 1},
    {0x011C, "PlanarConfig", kShort, 1},
    {0x011D, "PageName", kAscii, TagCountAnyString},
    {0x011E, "XPosition", kRational, 1},
    {0x011F, "YPosition", kRational, 1},
    {0x0120, "FreeOffset", kLong, TagCountAnyBytes},
    {0x0121, "FreeByteCounts", kLong, TagCountAnyBytes},
    {0x0122, "GrayResponseUnit", kShort, 1},
    {0x0123, "GrayResponseCurve", kShort, TagCountAnyBytes},
    {0x0124, "T4Option", kLong, 1},
    {0x0125, "T6Option", kLong, 1},
    {0x0128, "ResolutionUnit", kShort, 1},
    {0x0129, "PageNumber", kShort, 2},
    {0x012D, "TransferFuncition", kShort, TagCountAnyBytes},
    {0x0131, "SoftwareUsed", kAscii, TagCountAnyString},
    {0x0132, "DateTime", kAscii, TagCountAnyString},
    {0x013B, "Artist", kAscii, TagCountAnyString},
    {0x013C, "HostComputer", kAscii, TagCountAnyString},
    {0x013D, "Predictor", kShort, 1},
    {0x013E, "WhitePoint", kRational, 2},
    {0x013F, "PrimaryChromaticities", kRational, 6},
    {0x0140, "ColorMap", kShort, TagCountAnyBytes},
    {0x0141, "HalftoneHints", kShort, 2},
    {0x0142, "TileWidth", kLong, 1},
    {0x0143, "TileLength", kLong, 1},
    {0x0144, "TileOffset", kLong, TagCountAnyBytes},
    {0x0145, "TileByteCounts", kShortOrLong, TagCountAnyBytes},
    {0x014C, "InkSet", kShort, 1},
    {0x014D, "InkNames", kAscii, TagCountAnyString},
    {0x014E, "NumberOfInks", kShort, 1},
    {0x0150, "DotRange", kAscii, TagCountAnyString},
    {0x0151, "TargetPrinter", kAscii, TagCountAnyString},
    {0x0152, "ExtraSamples", kShort, TagCountAnyBytes},
    {0x0153, "SampleFormat", kShort, 1},
    {0x0154, "SMinSampleValue", kShort, TagCountAnyBytes},
    {0x0155, "SMaxSampleValue", kShort, TagCountAnyBytes},
    {0x0156, "TransferRange", kShort, 6},
    {0x0200, "JPEGProc", kShort, 1},
    {0x0201, "JPEGInterFormat", kLong, 1},
    {0x0202, "JPEGInterLength", kLong, 1},
    {0x0203, "JPEGRestartInterval", kShort, 1},
    {0x0205, "JPEGLosslessPredictors", kShort, TagCountAnyBytes},
    {0x0206, "JPEGPointTransforms", kShort, TagCountAnyBytes},
    {0x0207, "JPEGQTables", kLong, TagCountAnyBytes},
    {0x0208, "JPEGDCTables", kLong, TagCountAnyBytes},
    {0x0209, "JPEGACTables", kLong, TagCountAnyBytes},
    {0x0211, "YCbCrCoefficients", kRational, 3},
    {0x0212, "YCbCrSubsampling", kShort, 2},
    {0x0213, "YCbCrPositioning", kShort, 1},
    {0x0214, "REFBlackWhite", kRational, 6},
    {0x0301, "Gamma", kUndefined, TagCountUnspecified},
    {0x0302, "ICCProfileDescriptor", kUndefined, TagCountUnspecified},
    {0x0303, "SRGBRenderingIntent", kUndefined, TagCountUnspecified},
    {0x0320, "ImageTitle", kUndefined, TagCountUnspecified},
    {0x5001, "ResolutionXUnit", kUndefined, TagCountUnspecified},
    {0x5002, "ResolutionYUnit", kUndefined, TagCountUnspecified},
    {0x5003, "ResolutionXLengthUnit", kUndefined, TagCountUnspecified},
    {0x5004, "ResolutionYLengthUnit", kUndefined, TagCountUnspecified},
    {0x5005, "PrintFlags", kUndefined, TagCountUnspecified},
    {0x5006, "PrintFlagsVersion", kUndefined, TagCountUnspecified},
    {0x5007, "PrintFlagsCrop", kUndefined, TagCountUnspecified},
    {0x5008, "PrintFlagsBleedWidth", kUndefined, TagCountUnspecified},
    {0x5009, "PrintFlagsBleedWidthScale", kUndefined, TagCountUnspecified},
    {0x500A, "HalftoneLPI", kUndefined, TagCountUnspecified},
    {0x500B, "HalftoneLPIUnit", kUndefined, TagCountUnspecified},
    {0x500C, "HalftoneDegree", kUndefined, TagCountUnspecified},
    {0x500D, "HalftoneShape", kUndefined, TagCountUnspecified},
    {0x500E, "HalftoneMisc", kUndefined, TagCountUnspecified},
    {0x500F, "HalftoneScreen", kUndefined, TagCountUnspecified},
    {0x5010, "JPEGQuality", kUndefined, TagCountUnspecified},
    {0x5011, "GridSize", kUndefined, TagCountUnspecified},
    {0x5012, "ThumbnailFormat", kUndefined, TagCountUnspecified},
    {0x5013, "ThumbnailWidth", kUndefined, TagCountUnspecified},
    {0x5014, "ThumbnailHeight", kUndefined, TagCountUnspecified},
    {0x5015, "ThumbnailColorDepth", kUndefined, TagCountUnspecified},
    {0x5016, "ThumbnailPlanes", kUndefined, TagCountUnspecified},
    {0x5017, "ThumbnailRawBytes", kUndefined, TagCountUnspecified},
    {0x5018, "ThumbnailSize", kUndefined, TagCountUnspecified},
    {0x5019, "ThumbnailCompressedSize", kUndefined, TagCountUnspecified},
    {0x501A, "ColorTransferFunction", kUndefined, TagCountUnspecified},
    {0x501B, "ThumbnailData", kByte, TagCountAnyBytes},
    {0x5020, "ThumbnailImageWidth", kUndefined, TagCountUnspecified},
    {0x5021, "ThumbnailImageHeight", kUndefined, TagCountUnspecified},
    {0x5022, "ThumbnailBitsPerSample", kUndefined, TagCountUnspecified},
    {0x5023, "ThumbnailCompression", kShort, 1},
    {0x5024, "ThumbnailPhotometricInterp", kUndefined, TagCountUnspecified},
    {0x5025, "ThumbnailImageDescription", kUndefined, TagCountUnspecified},
    {0x5026, "ThumbnailEquipMake", kUndefined, TagCountUnspecified},
    {0x5027, "ThumbnailEquipModel", kUndefined, TagCountUnspecified},
    {0x5028, "ThumbnailStripOffsets", kUndefined, TagCountUnspecified},
    {0x5029, "ThumbnailOrientation", kShort, 1},
    {0x502A, "ThumbnailSamplesPerPixel", kUndefined, TagCountUnspecified},
    {0x502B, "ThumbnailRowsPerStrip", kUndefined, TagCountUnspecified},
    {0x502C, "ThumbnailStripBytesCount", kUndefined, TagCountUnspecified},
    {0x502D, "ThumbnailResolutionX", kRational, 1},
    {0x502E, "ThumbnailResolutionY", kRational, 1},
    {0x502F, "ThumbnailPlanarConfig", kUndefined, TagCountUnspecified},
    {0x5030, "ThumbnailResolutionUnit", kShort, 1},
    {0x5031, "ThumbnailTransferFunction", kUndefined, TagCountUnspecified},
    {0x5032, "ThumbnailSoftwareUsed", kUndefined, TagCountUnspecified},
    {0x5033, "ThumbnailDateTime", kUndefined, TagCountUnspecified},
    {0x5034, "ThumbnailArtist", kUndefined, TagCountUnspecified},
    {0x5035, "ThumbnailWhitePoint", kUndefined, TagCountUnspecified},
    {0x5036, "ThumbnailPrimaryChromaticities", kUndefined, TagCountUnspecified},
    {0x5037, "ThumbnailYCbCrCoefficients", kUndefined, TagCountUnspecified},
    {0x5038, "ThumbnailYCbCrSubsampling", kUndefined, TagCountUnspecified},
    {0x5039, "ThumbnailYCbCrPositioning", kShort, 1},
    {0x503A, "ThumbnailRefBlackWhite", kUndefined, TagCountUnspecified},
    {0x503B, "ThumbnailCopyRight", kUndefined, TagCountUnspecified},
    {0x5090, "LuminanceTable", kShort, 64},
    {0x5091, "ChrominanceTable", kShort, 64},
    {0x5100, "FrameDelay", kUndefined, TagCountUnspecified},
    {0x5101, "LoopCount", kUndefined, TagCountUnspecified},
    {0x5110, "PixelUnit", kUndefined, TagCountUnspecified},
    {0x5111, "PixelPerUnitX", kUndefined, TagCountUnspecified},
    {0x5112, "PixelPerUnitY", kUndefined, TagCountUnspecified},
    {0x5113, "PaletteHistogram", kUndefined, TagCountUnspecified},
    {0x8298, "Copyright", kAscii, TagCountAnyString},
    {0x829A, "ExifExposureTime", kRational, 1},
    {0x829D, "ExifFNumber", kRational, 1},
    {0x8769, "ExifIFD", kLong, 1},
    {0x8773, "ICCProfile", kByte, TagCountAnyBytes},
    {0x8822, "ExifExposureProg", kShort, 1},
    {0x8824, "ExifSpectralSense", kAscii, TagCountAnyString},
    {0x8825, "GpsIFD", kLong, 1},
    {0x8827, "ExifISOSpeed", kShort, 1},
    {0x8828, "ExifOECF", kUndefined, TagCountAnyBytes},
    {0x9000, "ExifVer", kUndefined, 4},
    {0x9003, "ExifDTOrig", kAscii, TagCountAnyString},
    {0x9004, "ExifDTDigitized", kAscii, TagCountAnyString},
    {0x9101, "ExifCompConfig", kUndefined, TagCountAnyBytes},
    {0x9102, "ExifCompBPP", kRational, 1},
    {0x9201, "ExifShutterSpeed", kSRational, 1},
    {0x9202, "ExifAperture", kRational, 1},
    {0x9203, "ExifBrightness", kSRational, 1},
    {0x9204, "ExifExposureBias", kSRational, 1},
    {0x9205, "ExifMaxAperture", kRational, 1},
    {0x9206, "ExifSubjectDist", kRational, 1},
    {0x9207, "ExifMeteringMode", kShort, 1},
    {0x9208, "ExifLightSource", kShort, 1},
    {0x9209, "ExifFlash", kShort, 1},
    {0x920A, "ExifFocalLength", kRational, 1},
    {0x927C, "ExifMakerNote", kUndefined, TagCountAnyBytes},
    {0x9286, "ExifUserComment", kUndefined, TagCountAnyBytes},
    {0x9290, "ExifDTSubsec", kAscii, TagCountAnyString},
    {0x9291, "ExifDTOrigSS", kAscii, TagCountAnyString},
    {0x9292, "ExifDTDigSS", kAscii, TagCountAnyString},
    {0xA000, "ExifFPXVer", kUndefined, TagCountAnyBytes},
    {0xA001, "ExifColorSpace", kShort, 1},
    {0xA002, "ExifPixXDim", kShortOrLong, 1},
    {0xA003, "ExifPixYDim", kShortOrLong, 1},
    {0xA004, "ExifRelatedWav", kAscii, TagCountAnyString},
    {0xA005, "ExifInterop", kLong, 1},
    {0xA20B, "ExifFlashEnergy", kRational, 1},
    {0xA20C, "ExifSpatialFR", kUndefined, TagCountAnyBytes},
    {0xA20E, "ExifFocalXRes", kRational, 1},
    {0xA20F, "ExifFocalYRes", kRational, 1},
    {0xA210, "ExifFocalResUnit", kShort, 1},
    {0xA214, "ExifSubjectLoc", kShort, 2},
    {0xA215, "ExifExposureIndex", kRational, 1},
    {0xA217, "ExifSensingMethod", kShort, 1},
    {0xA300, "ExifFileSource", kUndefined, TagCountAnyBytes},
    {0xA301, "ExifSceneType", kUndefined, TagCountAnyBytes},
    {0xA302, "ExifCfaPattern", kUndefined, TagCountAnyBytes},
};

// Null until the first InitExifTagTables and again after ReleaseExifTagTables. It owns the tables,
// and as a plain pointer it has no destructor to free them at exit, so their end is up to the
// release call.
ExifTagTables* g_pTables = nullptr;

} // namespace

// The reference stays good until ReleaseExifTagTables, so callers may keep it across several
// lookups, as GetPropertyAsPyObject does for count and type.
const ExifTagTables& InitExifTagTables()
{
    if (!g_pTables) {
        // Filled under a local owner and published only when complete. If an allocation throws
        // halfway, the partial maps are freed, g_pTables is still null, and the next call starts
        // afresh.
        auto spTables = std::make_unique<ExifTagTables>();
        for (const Tag& tag : kTags) {
            // Each row goes into all of the maps. GetPropertyAsPyObject depends on that: having
            // found an id among the names, it fetches count and type with at(), which would throw
            // for an id that one map lacked.
            spTables->TagNameMap[tag.nId] = tag.szName;
            // The key is a view, so names are compared by their characters. Plain char pointers as
            // keys would be compared by address, and a name that arrives in another buffer would
            // not be found.
            spTables->NameTagMap[tag.szName] = tag.nId;
            spTables->TagTypeMap[tag.nId] = tag.nType;
            spTables->TagCountMap[tag.nId] = tag.nCount;
        }
        // From here on the global is the owner; nothing after this line can throw.
        g_pTables = spTables.release();
    }
    return *g_pTables;
}

// No reference from InitExifTagTables may be in use any more, since the maps behind it go away. A
// later InitExifTagTables builds new ones from the same rows.
void ReleaseExifTagTables()
{
    // The pointer is set to null before the old tables are deleted. A second call, or one without
    // any tables built, deletes null, which does nothing.
    delete std::exchange(g_pTables, nullptr);
}

// Takes real item types as well as the one type that exists for the tables alone. NumbersToPy
// multiplies the result by the count from the table to get the length that an item must have.
UINT GetPropertyTypeSize(WORD nType)
{
    switch (nType) {
    // For these three the length of an item in bytes is also its number of elements.
    case kByte:
    case kAscii:
    case kUndefined:
        return 1;
    case kShort:
        return 2;
    case kLong:
    case kSLong:
    // The larger of the two possible widths. To measure an existing item, pass the item's own type
    // instead, as NumbersToPy does; a single SHORT measured by this entry would seem to need 4
    // bytes where it has 2.
    case kShortOrLong:
        return 4;
    // Two 32-bit numbers, numerator and denominator. ElementToPy steps through them in the same
    // way, with the pair of element i at indices 2 * i and 2 * i + 1.
    case kRational:
    case kSRational:
        return 8;
    default:
        // Zero is an answer and not an error code with a message, so a caller that divides by the
        // size has to test for it first.
        return 0;
    }
}

// The arguments are not interchangeable: the table's type comes first, and only that side may be
// PropertyTagTypeShortOrLong.
bool IsPropertyTypeCompatible(WORD nTableType, WORD nItemType)
{
    // The choice widens one kind of row and leaves the rest strict. ImageWidth takes a SHORT or a
    // LONG item, while Orientation, a plain SHORT row, refuses a LONG even if its value would fit.
    return nTableType == kShortOrLong ? nItemType == kShort || nItemType == kLong : nItemType == nTableType;
}
