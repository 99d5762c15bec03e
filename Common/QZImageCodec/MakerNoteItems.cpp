// What the camera makers' own fields tell about lens, focus and sensitivity.
#include "Common/QZImageCodec/Items.h"

#include <exiv2/exif.hpp>

#include <charconv>
#include <cmath>
#include <set>

namespace codec {
namespace {

/// Each answers whether the field had a value to add.
using AddFunction = bool(const Exiv2::Exifdatum& datum, const Exiv2::ExifData& exif, int tag, MetadataList& list);

bool AddStoredText(const Exiv2::Exifdatum& datum, const Exiv2::ExifData&, int tag, MetadataList& list)
{
    const std::string text = datum.typeId() == Exiv2::asciiString ? datum.toString() : "";
    if (!text.empty())
        list.AddText(CATALOG_MAKER_NOTE, tag, text);
    return !text.empty();
}

/// An id of several bytes is read as one number, first byte highest.
bool AddId(const Exiv2::Exifdatum& datum, const Exiv2::ExifData&, int tag, MetadataList& list)
{
    DWORD id = 0;
    for (long i = 0; i < std::min(datum.count(), 4L); ++i)
        id = id << 8 | static_cast<DWORD>(datum.toLong(i));
    list.AddInteger(CATALOG_MAKER_NOTE, tag, static_cast<INT32>(id));
    return true;
}

/// Exiv2 prints an id that it does not know as a number, bare or in parentheses.
bool AddName(const Exiv2::Exifdatum& datum, const Exiv2::ExifData& exif, int tag, MetadataList& list)
{
    const std::string name = datum.print(&exif);
    const bool known = name != "n/a" && name.find_first_not_of("()0123456789 ") != std::string::npos;
    if (known)
        list.AddText(CATALOG_MAKER_NOTE, tag, name);
    return known;
}

/// The makers code quantities in many ways, which Exiv2 knows when it prints them.
template <int kFactor>
bool AddQuantity(const Exiv2::Exifdatum& datum, const Exiv2::ExifData& exif, int tag, MetadataList& list)
{
    const std::string text = datum.print(&exif);
    double quantity = 0;
    std::from_chars(text.data(), text.data() + text.size(), quantity);
    quantity = std::round(quantity * kFactor);
    const bool sensible = quantity >= 1 && quantity <= INT32_MAX;
    if (sensible)
        list.AddInteger(CATALOG_MAKER_NOTE, tag, static_cast<INT32>(quantity));
    return sensible;
}

/// Where a tag's value may be, the best place first.
struct Origin
{
    MakerNoteTag tag;
    AddFunction* add;
    std::span<const char* const> keys;
};

constexpr const char* kLensIds[] = {
    "Exif.CanonCs.LensType",   "Exif.NikonLd1.LensIDNumber", "Exif.NikonLd2.LensIDNumber", "Exif.NikonLd3.LensIDNumber",
    "Exif.Minolta.LensID",     "Exif.Sony1.LensID",          "Exif.Sony2.LensID",          "Exif.Pentax.LensType",
    "Exif.PentaxDng.LensType", "Exif.OlympusEq.LensType",    "Exif.Samsung2.LensType"};
constexpr const char* kLensModels[] = {"Exif.Canon.LensModel", "Exif.OlympusEq.LensModel", "Exif.Panasonic.LensType"};
constexpr const char* kDistances[] = {"Exif.CanonFi.FocusDistanceUpper", "Exif.CanonSi.SubjectDistance",
                                      "Exif.NikonLd2.FocusDistance", "Exif.NikonLd3.FocusDistance",
                                      "Exif.OlympusFi.FocusDistance"};
constexpr const char* kSensitivities[] = {"Exif.CanonCs.ISOSpeed", "Exif.CanonSi.ISOSpeed", "Exif.Nikon1.ISOSpeed",
                                          "Exif.Nikon3.ISOSpeed",  "Exif.NikonIi.ISO",      "Exif.Pentax.ISO",
                                          "Exif.PentaxDng.ISO",    "Exif.Casio2.ISOSpeed"};
constexpr const char* kProfiles[] = {"Exif.Image.ProfileName", "Exif.NikonPc.Name"};

constexpr int kMillimetresPerMetre = 1000;

constexpr Origin kOrigins[] = {
    {TAGID_MAKERNOTE_LensID, AddId, kLensIds},
    {TAGID_MAKERNOTE_LensModel, AddStoredText, kLensModels},
    {TAGID_MAKERNOTE_CameraProfile, AddStoredText, kProfiles},
    {TAGID_MAKERNOTE_ISO, AddQuantity<1>, kSensitivities},
    {TAGID_MAKERNOTE_FocusDistance, AddQuantity<kMillimetresPerMetre>, kDistances},
    {TAGID_MAKERNOTE_LensName, AddName, kLensIds},
};

/// The fields that the origins name. Exiv2's own search would build two texts for every field that it passes.
std::map<std::string, const Exiv2::Exifdatum*> IndexFields(const Exiv2::ExifData& exif)
{
    // Never destroyed, since it would be before the gate closes.
    static const auto* const s_wantedTags = [] {
        auto* tags = new std::set<WORD>;
        for (const Origin& origin : kOrigins) {
            for (const char* key : origin.keys)
                tags->insert(Exiv2::ExifKey(key).tag());
        }
        return tags;
    }();

    std::map<std::string, const Exiv2::Exifdatum*> index;
    for (const Exiv2::Exifdatum& datum : exif) {
        if (s_wantedTags->contains(datum.tag()) && datum.count() > 0)
            index.emplace(datum.key(), &datum);
    }
    return index;
}

} // namespace

void AddMakerNoteItems(const Exiv2::ExifData& exif, MetadataList& list)
{
    const auto index = IndexFields(exif);
    for (const Origin& origin : kOrigins) {
        for (const char* key : origin.keys) {
            const auto field = index.find(key);
            if (field != index.end() && origin.add(*field->second, exif, origin.tag, list))
                break;
        }
    }
}

} // namespace codec
