// The XMP properties and the face regions.
#include "Common/QZImageCodec/Items.h"

#include <exiv2/xmp_exiv2.hpp>

#include <charconv>

namespace codec {
namespace {

/// Texts by path. The steps below the first have no prefix, since each file chooses its own.
using Properties = std::map<std::string, std::string, std::less<>>;

struct Property
{
    XmpTag tag;
    std::string_view path;
};

constexpr Property kProperties[] = {
    {TAGID_XMP_Rating, "Xmp.xmp.Rating"},
    {TAGID_XMP_CreatorTool, "Xmp.xmp.CreatorTool"},
    {TAGID_XMP_ColorLabel, "Xmp.xmp.Label"},
    {TAGID_XMP_DCRights, "Xmp.dc.rights"},
    {TAGID_XMP_State, "Xmp.iptc.CreatorContactInfo/CiAdrRegion"},
    {TAGID_XMP_City, "Xmp.iptc.CreatorContactInfo/CiAdrCity"},
    {TAGID_XMP_PostalCode, "Xmp.iptc.CreatorContactInfo/CiAdrPcode"},
    {TAGID_XMP_Country, "Xmp.iptc.CreatorContactInfo/CiAdrCtry"},
    {TAGID_XMP_Phone, "Xmp.iptc.CreatorContactInfo/CiTelWork"},
    {TAGID_XMP_Email, "Xmp.iptc.CreatorContactInfo/CiEmailWork"},
    {TAGID_XMP_Website, "Xmp.iptc.CreatorContactInfo/CiUrlWork"},
    {TAGID_XMP_Address, "Xmp.iptc.CreatorContactInfo/CiAdrExtadr"},
    {TAGID_XMP_SubjectCode, "Xmp.iptc.SubjectCode"},
    {TAGID_XMP_IntellectualGenre, "Xmp.iptc.IntellectualGenre"},
    {TAGID_XMP_Scene, "Xmp.iptc.Scene"},
    {TAGID_XMP_WebStatement, "Xmp.xmpRights.WebStatement"},
    {TAGID_XMP_UsageTerms, "Xmp.xmpRights.UsageTerms"},
    {TAGID_XMP_RightsMarked, "Xmp.xmpRights.Marked"},
    {TAGID_XMP_LensName, "Xmp.aux.Lens"},
};

// Drops the prefix of each step by cutting back to the last slash when a colon comes:
// "Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]/mwg-rs:Name" becomes
// "Xmp.mwg-rs.Regions/RegionList[1]/Name". Without this, the fixed paths below would miss files
// that chose other prefixes.
std::string PathOf(const Exiv2::Xmpdatum& datum)
{
    std::string path;
    for (const char c : datum.key()) {
        if (c == ':')
            path.resize(path.rfind('/') + 1);
        else
            path += c;
    }
    return path;
}

// Of a text in several languages, the default one is taken, or else the first in the map's order.
// Lists are joined with the separator, and an empty list gives an empty text.
std::string TextOf(const Exiv2::Value& value)
{
    if (const auto* languages = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
        const auto& texts = languages->value_;
        return texts.empty() ? "" : (texts.contains("x-default") ? texts.find("x-default") : texts.begin())->second;
    }
    if (const auto* simple = dynamic_cast<const Exiv2::XmpTextValue*>(&value))
        return simple->value_;
    std::string text;
    for (long i = 0; i < value.count(); ++i)
        text.append(i == 0 ? "" : kListSeparator).append(value.toString(i));
    return text;
}

/// One element of a list of regions.
struct Region
{
    // Held by reference, so the region must not outlive the map.
    const Properties& properties;
    std::string path;

    /// On one line; empty when the field is missing.
    std::string Text(const char* field) const
    {
        const auto property = properties.find(path + '/' + field);
        std::string text = property != properties.end() ? property->second : "";
        // A face is described in lines, so a line break inside a name would shift the fields after
        // it.
        std::ranges::replace(text, '\n', ' ');
        return text;
    }

    // Stays 0 when the field is missing or does not start with a number. The parsing does not
    // depend on the locale, so the decimal point is always a dot.
    double Fraction(const char* field) const
    {
        const std::string text = Text(field);
        double fraction = 0;
        std::from_chars(text.data(), text.data() + text.size(), fraction);
        return fraction;
    }
};

constexpr char kFaceType[] = "Face";

std::string DescribePhotoRegion(const Region& region)
{
    return region.Text("Rectangle") + '\n' + region.Text("PersonDisplayName") + '\n' + kFaceType;
}

/// These regions are placed by their centre, and may mark other things than faces.
std::string DescribeWorkingGroupRegion(const Region& region)
{
    // A region that states no type counts as a face.
    if (const std::string type = region.Text("Type"); !type.empty() && type != kFaceType)
        return "";
    const double width = region.Fraction("Area/w");
    const double height = region.Fraction("Area/h");
    std::string rectangle;
    // Turns the centre into the top left corner: a centre of 0.5, 0.5 with width 0.2 and height
    // 0.4 gives "0.4, 0.3, 0.2, 0.4". Six significant digits hide the rounding errors of the
    // subtraction, and always fit the buffer.
    for (const double number :
         {region.Fraction("Area/x") - width / 2, region.Fraction("Area/y") - height / 2, width, height}) {
        char digits[32];
        rectangle.append(rectangle.empty() ? "" : ", ")
            .append(digits, std::to_chars(digits, std::end(digits), number, std::chars_format::general, 6).ptr);
    }
    return rectangle + '\n' + region.Text("Name") + '\n' + kFaceType;
}

struct RegionSchema
{
    const char* listPath;
    std::string (*describeFace)(const Region&);
};

/// Programs write the same faces in both ways, so only the first list with faces counts.
constexpr RegionSchema kRegionSchemas[] = {
    {"Xmp.MP.RegionInfo/Regions", DescribePhotoRegion},
    {"Xmp.mwg-rs.Regions/RegionList", DescribeWorkingGroupRegion},
};

/// Answers whether there were faces.
bool AddFaces(const Properties& properties, const RegionSchema& schema, MetadataList& list)
{
    bool found = false;
    // XMP counts list elements from 1, so the first path tried is like
    // "Xmp.MP.RegionInfo/Regions[1]". The first number without a property of its own ends the
    // list, whereas a region that is not a face is only passed over.
    for (int number = 1;; ++number) {
        const Region region{properties, schema.listPath + ('[' + std::to_string(number) + ']')};
        if (!properties.contains(region.path))
            return found;
        if (const std::string face = schema.describeFace(region); !face.empty()) {
            list.AddWideText(CATALOG_XMP, TAGID_XMP_Face, face);
            found = true;
        }
    }
}

} // namespace

void AddXmpItems(const Exiv2::XmpData& xmp, MetadataList& list)
{
    Properties properties;
    // When two keys become the same path without their prefixes, emplace keeps the first.
    for (const Exiv2::Xmpdatum& datum : xmp)
        properties.emplace(PathOf(datum), TextOf(datum.value()));

    for (const Property& wanted : kProperties) {
        if (const auto property = properties.find(wanted.path); property != properties.end())
            list.AddWideText(CATALOG_XMP, wanted.tag, property->second);
    }

    // Marks that the file has a list of regions in either schema, even if none of them turns out
    // to be a face.
    if (std::ranges::any_of(kRegionSchemas, [&](const auto& schema) { return properties.contains(schema.listPath); }))
        list.AddWideText(CATALOG_XMP, TAGID_XMP_FaceRegions, "");
    for (const RegionSchema& schema : kRegionSchemas) {
        if (AddFaces(properties, schema, list))
            break;
    }
}

} // namespace codec
