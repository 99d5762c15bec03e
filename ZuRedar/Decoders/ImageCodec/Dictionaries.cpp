// The codec-server decoder's metadata as Python dictionaries. Applications know the keys, misspelt ones included.
#include "platform/binding/PythonApi.h"

#include "ZuRedar/Decoders/ImageCodec/ImageCodecDecoder.h"

#include <variant>

using binding::PyRef;

namespace {

// New references, or null when memory is short.

PyObject* ToPython(INT32 nValue)
{
    return PyInt_FromLong(nValue);
}

PyObject* ToPython(double fValue)
{
    return PyFloat_FromDouble(fValue);
}

PyObject* ToPython(Rational value)
{
    // A tuple of numerator and denominator. Nothing is divided, so a denominator of 0 passes
    // through unharmed.
    return Py_BuildValue("(ii)", value.nNumerator, value.nDenominator);
}

PyObject* ToPython(const wchar_t* wszText)
{
    // The length is measured here, so the text must end in a zero.
    return PyUnicode_FromWideChar(wszText, static_cast<Py_ssize_t>(std::wcslen(wszText)));
}

PyObject* ToPython(const char* szText)
{
    // The bytes go into a str as they stand, without being decoded.
    return PyString_FromString(szText);
}

/// A text that the file lacks is u"", even where one that it has is a str.
template <class Char>
PyObject* ToPython(const std::optional<std::basic_string<Char>>* pText)
{
    // Passing c_str() means that the text ends at its first zero character, even if the string is
    // longer.
    return *pText ? ToPython((*pText)->c_str()) : ToPython(L"");
}

PyObject* ToPython(PyObject* pObject)
{
    // The caller releases what it gets from ToPython, so an object that is owned elsewhere, such
    // as Py_None or the dictionary of faces, needs a reference of its own here.
    return binding::NewReference(pObject);
}

// One row of a dictionary. The type held in the variant selects the ToPython overload and with it
// the Python type. Texts and objects are borrowed, so what they point to must live until Insert
// returns.
struct Entry
{
    const wchar_t* wszKey;
    std::variant<INT32, double, Rational, const char*, const wchar_t*, const NarrowText*, const WideText*, PyObject*>
        value;
    // Tested before the value is converted, so an entry that is left out may carry a null object
    // or a stand-by value.
    bool bPresent = true;
};

// Takes over a new reference and turns null into an exception. This lets the builders below run
// straight through without testing each step; FillPyMetaData catches what is thrown.
PyRef Checked(PyObject* pNew)
{
    if (!pNew)
        throw std::bad_alloc();
    return PyRef(pNew);
}

void Insert(const PyRef& spDict, const PyRef& spKey, const PyRef& spValue)
{
    // PyDict_SetItem takes references of its own, so the caller's PyRefs still release theirs. A
    // key that is already there gets the new value.
    if (PyDict_SetItem(spDict.get(), spKey.get(), spValue.get()) != 0)
        throw std::bad_alloc();
}

void Insert(const PyRef& spDict, std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries) {
        // Key and value are both owned by a PyRef as soon as they exist, so if making one of them
        // fails, the other is released.
        if (entry.bPresent)
            Insert(spDict, Checked(ToPython(entry.wszKey)),
                   Checked(std::visit([](auto value) { return ToPython(value); }, entry.value)));
    }
}

// The part that the basic and the full dictionary share. The three dates are passed as bare
// pointers, not as optional texts, so their keys are present whatever the file holds.
void InsertBasic(const PyRef& spDict, const FileInfo& file, const ExifInfo& exif)
{
    Insert(spDict, {
                       {L"resolutionX", file.ImageWidth},
                       {L"resolutionY", file.ImageHeight},
                       {L"Orientation", file.Orientation},
                       {L"DateTime", exif.DateTime.data()},
                       {L"ExifDTOrig", exif.DateTimeOriginal.data()},
                       {L"ExifDTDigitized", exif.DateTimeDigitized.data()},
                   });
}

// No entry here has a presence test, so a key in the dictionary does not prove that the file had
// the value.
void InsertFileInfo(const PyRef& spDict, const FileInfo& file)
{
    Insert(spDict, {
                       {L"RawSDKMode", file.RawSDKMode},
                       {L"Colors", file.SamplesPerPixel},
                       {L"RAWWhitePointX", file.WhitePointX},
                       {L"RAWWhitePointY", file.WhitePointY},
                       {L"RAWWhitePointZ", file.WhitePointZ},
                       {L"ColorProfileSpace", file.IccColorSpace},
                   });
}

// The speeds come from the caller, already picked by PickIsoSpeeds, while ExifISOSpeedRatingCount
// is taken from the EXIF list itself, so the count can differ from the number of speeds in the
// text.
void InsertExif(const PyRef& spDict, const ExifInfo& exif, const MakerNoteInfo& makerNote,
                std::span<const INT32> speeds)
{
    // Must outlive the Insert call below, whose entry points into it. The separator follows the
    // last speed as well: 100 and 200 become "100, 200, ".
    std::string strSpeeds;
    for (const INT32 nSpeed : speeds)
        strSpeeds += std::to_string(nSpeed) + ", ";
    // One marker covers both an empty list and a first speed that is itself absent; in either case
    // ExifISOSpeed is left out.
    const INT32 nFirstSpeed = speeds.empty() ? kAbsent : speeds[0];

    // Either the text of speeds or the None under ExifDictAllISOSppedRatingArray is inserted,
    // depending on whether there are speeds. Aperture, shutter speed and sensor factor are split
    // over two keys, whereas exposure time, focal length and F-number go in as tuples. The default
    // fraction given for a missing exposure bias merely fills the variant, since that entry is
    // then skipped.
    Insert(spDict, {
                       {L"ExifApertureNume", exif.ApertureValue.nNumerator},
                       {L"ExifApertureDenomi", exif.ApertureValue.nDenominator},
                       {L"EquipModel", &exif.Model},
                       {L"EquipMake", &exif.Make},
                       {L"ExifSoftwareUsed", exif.Software.data()},
                       {L"ExifCopyright", &exif.Copyright},
                       {L"ExifLensModel", &exif.LensModel},
                       {L"ExifImageDescription", &exif.ImageDescription},
                       {L"ExifLensName", &makerNote.LensName},
                       {L"ExifMakerNoteLensModel", &makerNote.MakerNoteLensModel},
                       {L"ExifMakerNoteCameraProfile", &makerNote.CameraProfile},
                       {L"ExifFocusDistance", makerNote.FocusDistance},
                       {L"ExifLensID", makerNote.LensID},
                       {L"ExifSensorFormatFactorNume", makerNote.SensorFormatFactor.nNumerator},
                       {L"ExifSensorFormatFactorDenomi", makerNote.SensorFormatFactor.nDenominator},
                       {L"ExifFlash", exif.Flash},
                       {L"ExifFocalLength", exif.FocalLength},
                       {L"ExifHasGPS", INT32{exif.HasGPS}},
                       {L"ExifISOSpeedRatingCount", static_cast<INT32>(exif.ISOSpeedRatings.size())},
                       {L"ExifISOSppedRatingArray", strSpeeds.c_str(), !speeds.empty()},
                       {L"ExifDictAllISOSppedRatingArray", Py_None, speeds.empty()},
                       {L"ExifISOSpeed", nFirstSpeed, nFirstSpeed != kAbsent},
                       {L"ExifShortForcal", exif.ShortFocal},
                       {L"ExifLongForcal", exif.LongFocal},
                       {L"ExifFocalLengthIn35mmFilm", exif.FocalLengthIn35mmFilm},
                       {L"ExifShutterSpeedNume", exif.ShutterSpeedValue.nNumerator},
                       {L"ExifShutterSpeedDenomi", exif.ShutterSpeedValue.nDenominator},
                       {L"ExifExposureTime", exif.ExposureTime},
                       {L"ExifExposureBias", exif.ExposureBias.value_or(Rational()), exif.ExposureBias.has_value()},
                       {L"ExifExposureProg", exif.ExposureProgram},
                       {L"ExifMeteringMode", exif.MeteringMode},
                       {L"ExifWhiteBalanceMode", exif.WhiteBalance},
                       {L"ExifFNumber", exif.FNumber},
                       {L"ExifRating", exif.Rating, exif.Rating != kAbsent},
                       {L"ExifRatingPercent", exif.RatingPercent, exif.RatingPercent != kAbsent},
                   });
}

void InsertIptc(const PyRef& spDict, const IptcInfo& iptc)
{
    // Some keys differ from the field they show, such as IptcDescription for Caption and
    // IptcStatusTitle for ObjectName. A missing text keeps its key and shows as an empty one.
    Insert(spDict, {
                       {L"IptcCopyrightNotice", &iptc.CopyrightNotice},
                       {L"IptcKeywords", &iptc.Keywords},
                       {L"IptcDateCreated", &iptc.DateCreated},
                       {L"IptcCreator", &iptc.Byline},
                       {L"IptcCountry", &iptc.CountryName},
                       {L"IptcCity", &iptc.City},
                       {L"IptcDescription", &iptc.Caption},
                       {L"IptcDescriptionWriter", &iptc.WriterEditor},
                       {L"IptcJobTitle", &iptc.BylineTitle},
                       {L"IptcJobIdentifier", &iptc.OriginalTransmissionReference},
                       {L"IptcStatusTitle", &iptc.ObjectName},
                       {L"IptcProvinceState", &iptc.ProvinceState},
                       {L"IptcSubLocation", &iptc.Sublocation},
                       {L"IptcHeadLine", &iptc.Headline},
                       {L"IptcCategory", &iptc.Category},
                       {L"IptcOtherCategories", &iptc.SupplementalCategory},
                       {L"IptcISOCountryCode", &iptc.CountryCode},
                       {L"IptcSpecialInstruction", &iptc.SpecialInstructions},
                       {L"IptcSource", &iptc.Source},
                       {L"IptcCredit", &iptc.Credit},
                       {L"IptcHasContainCodedCharacterSet", iptc.HasCodedCharacterSet},
                   });
}

/// Numbered from 1.
PyRef BuildFaces(std::span<const XmpFaceTag> faces)
{
    // The keys are integers in the order of the list, so two faces give the keys 1 and 2. An empty
    // list gives an empty dictionary.
    PyRef spFaces = Checked(PyDict_New());
    INT32 nNumber = 0;
    for (const XmpFaceTag& face : faces) {
        const PyRef spFace = Checked(PyDict_New());
        Insert(spFace, {
                           {L"FaceTagName", &face.Name},
                           {L"FaceTagRectangle", &face.Rectangle},
                           {L"PersonTagType", &face.PersonTagType},
                       });
        // The outer dictionary now holds its own reference, so the face survives when spFace goes
        // out of scope.
        Insert(spFaces, Checked(ToPython(++nNumber)), spFace);
    }
    return spFaces;
}

void InsertXmp(const PyRef& spDict, const XmpInfo& xmp)
{
    // Kept in a local because the entry below borrows the pointer. Without a face list it is null
    // and the key is left out, which differs from a list with no faces, where the key holds an
    // empty dictionary.
    const PyRef spFaces = xmp.Faces ? BuildFaces(*xmp.Faces) : nullptr;
    Insert(spDict, {
                       {L"XmpRating", xmp.Rating.data()},
                       {L"XmpColorLabel", &xmp.ColorLabel},
                       {L"XmpCreatorTool", &xmp.CreatorTool},
                       {L"XmpDCRights", &xmp.DCRights},
                       {L"XmpAddress", &xmp.Address},
                       {L"XmpCity", &xmp.City},
                       {L"XmpCountry", &xmp.Country},
                       {L"XmpState", &xmp.State},
                       {L"XmpPostalCode", &xmp.PostalCode},
                       {L"XmpPhone", &xmp.Phone},
                       {L"XmpEmail", &xmp.Email},
                       {L"XmpWebsite", &xmp.Website},
                       {L"XmpSubjectCode", &xmp.SubjectCode},
                       {L"XmpIntellectualGenre", &xmp.IntellectualGenre},
                       {L"XmpScene", &xmp.Scene},
                       {L"XmpUsageTerms", &xmp.UsageTerms},
                       {L"XmpWebStatement", &xmp.WebStatement},
                       {L"XmpRightsMarked", &xmp.RightsMarked},
                       {L"XmpLensName", &xmp.LensName},
                       {L"XmpFaceTagInfo", spFaces.get(), spFaces != nullptr},
                   });
}

/// None when memory is short. `nCatalog` is only logged.
PyObject* FillPyMetaData(int nCatalog, const MetaDataInfo& container, BOOL bBasic)
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::FillPyMetaData nCatalog=%d, bBasic=%d", nCatalog, bBasic);
    // An exception from the builders becomes null here and then None, so no C++ exception from
    // them reaches Python. The half-filled dictionary is released by spDict on the way out.
    return binding::OrNone(CatchAs<PyObject*>(nullptr, [&] {
        PyRef spDict = Checked(PyDict_New());
        InsertBasic(spDict, container.file, container.exif);
        if (!bBasic) {
            InsertFileInfo(spDict, container.file);
            // The picked speeds are a temporary that lives until InsertExif returns, which is as
            // long as its span is used.
            InsertExif(spDict, container.exif, container.makerNote, PickIsoSpeeds(container));
            InsertIptc(spDict, container.iptc);
            InsertXmp(spDict, container.xmp);
        }
        // Hands the reference to the caller; spDict no longer releases it.
        return spDict.release();
    }));
}

} // namespace

PyObject* QZImageCodecDecoder::GetMetaData()
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::GetMetaData");
    // There is metadata only after a load that asked for EXIF and got a usable list; otherwise the
    // answer is None.
    return m_pMetaData ? FillPyMetaData(223, *m_pMetaData, FALSE) : binding::NewNone();
}

PyObject* QZImageCodecDecoder::GetBasicMetaData()
{
    LogA(5, "[QZImageCodecDecoder] QZImageCodecDecoder::GetBasicMetaData");
    // Cut from the same container as the full dictionary, so it is None in the same cases, even
    // though the picture's size may be known.
    return m_pMetaData ? FillPyMetaData(3, *m_pMetaData, TRUE) : binding::NewNone();
}
