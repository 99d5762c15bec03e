// The IPTC datasets, as the file spells them.
#include "Common/QZImageCodec/Items.h"

#include <exiv2/iptc.hpp>

namespace codec {
namespace {

using Sets = Exiv2::IptcDataSets;

struct Dataset
{
    // Declared as the list's tag, while number and record together are what a field of the file is
    // matched by.
    IptcTag tag;
    WORD number;
    WORD record = Sets::application2;
};

const Dataset kDatasets[] = {
    {TAGID_IPTC_CodedCharacterSet, Sets::CharacterSet, Sets::envelope},
    {TAGID_IPTC_City, Sets::City},
    {TAGID_IPTC_CountryPrimaryLocationName, Sets::CountryName},
    {TAGID_IPTC_CountryPrimaryLocationCode, Sets::CountryCode},
    {TAGID_IPTC_Caption, Sets::Caption},
    {TAGID_IPTC_Headline, Sets::Headline},
    {TAGID_IPTC_Keywords, Sets::Keywords},
    {TAGID_IPTC_ProvinceState, Sets::ProvinceState},
    {TAGID_IPTC_Sublocation, Sets::SubLocation},
    {TAGID_IPTC_DateCreated, Sets::DateCreated},
    {TAGID_IPTC_WriterEditor, Sets::Writer},
    {TAGID_IPTC_SpecialInstructions, Sets::SpecialInstructions},
    {TAGID_IPTC_OriginalTransmissionReference, Sets::TransmissionReference},
    {TAGID_IPTC_ObjectName, Sets::ObjectName},
    {TAGID_IPTC_CopyrightNotice, Sets::Copyright},
    {TAGID_IPTC_Byline, Sets::Byline},
    {TAGID_IPTC_BylineTitle, Sets::BylineTitle},
    {TAGID_IPTC_Credit, Sets::Credit},
    {TAGID_IPTC_Source, Sets::Source},
    {TAGID_IPTC_Category, Sets::Category},
    {TAGID_IPTC_SupplementalCategory, Sets::SuppCategory},
};

/// The stored bytes; Exiv2 would print a date with hyphens.
std::string TextOf(const Exiv2::Iptcdatum& datum)
{
    // One byte more than the value, left at zero, so that the search below finds an end even in a
    // value that is empty or has no terminator. A value with a zero inside is cut there.
    std::vector<BYTE> bytes(datum.size() + 1);
    datum.copy(bytes.data(), Exiv2::bigEndian);
    return {bytes.begin(), std::ranges::find(bytes, 0)};
}

} // namespace

void AddIptcItems(const Exiv2::IptcData& iptc, MetadataList& list)
{
    // Gathers the repetitions of a dataset, so that each tag gives one item: the keywords "sea"
    // and "sky" become "sea; sky", in the order of the file.
    std::map<IptcTag, std::string> texts;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        const Dataset* dataset = std::ranges::find_if(kDatasets, [&](const Dataset& candidate) {
            // The number alone is ambiguous: 90 is the character set in the envelope and the city
            // in the application record.
            return candidate.number == datum.tag() && candidate.record == datum.record();
        });
        // A dataset that the table lacks gives empty text as well, so the test below also keeps
        // the end of the table from being dereferenced.
        const std::string more = dataset != std::end(kDatasets) ? TextOf(datum) : "";
        if (more.empty())
            continue;
        // Looked up only after the test for empty text, since the lookup itself creates an entry.
        std::string& text = texts[dataset->tag];
        text.append(text.empty() ? "" : kListSeparator).append(more);
    }
    for (const auto& [tag, text] : texts)
        list.AddText(CATALOG_IPTC, tag, text);
}

} // namespace codec
