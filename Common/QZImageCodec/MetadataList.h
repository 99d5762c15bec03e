// A list of metadata items that owns their data.
#pragma once

#include "platform/win32/ComObject.h"
#include "sdk/ImageCodecMetadata.h"

#include <span>
#include <string_view>
#include <vector>

namespace codec {

// The items point into buffers that the list owns, so what GetItems hands out is good only while
// the list lives, and its item array only until the next addition.
class MetadataList final : public platform::ComObject<IImageMetadataList>
{
public:
    /// Items of other catalogues than these are dropped.
    explicit MetadataList(int catalogs) : m_catalogs(catalogs) {}

    int GetStatus() override { return METADATA_LIST_USABLE; }
    const MetadataItems* GetItems() override { return &m_record; }

    // Catalogues are bits, so a caller may ask about several at once; one wanted among them is
    // enough.
    bool Wants(int catalogs) const { return (m_catalogs & catalogs) != 0; }

    // The span covers a parameter, which suffices because the bytes are copied before the call
    // returns.
    void AddInteger(MetadataCatalog catalog, int tag, INT32 value) { AddIntegers(catalog, tag, {&value, 1}); }
    void AddIntegers(MetadataCatalog catalog, int tag, std::span<const INT32> values);
    void AddRational(MetadataCatalog catalog, int tag, INT32 numerator, INT32 denominator);
    void AddText(MetadataCatalog catalog, int tag, std::string_view text);
    void AddWideText(MetadataCatalog catalog, int tag, std::string_view utf8);

private:
    template <class Element>
    void Add(MetadataCatalog catalog, int tag, MetadataType type, std::span<const Element> elements);

    int m_catalogs;
    // One buffer for each item. When the outer vector grows, the buffers change owner but not
    // address, so the items' pointers hold.
    std::vector<std::vector<std::byte>> m_data;
    std::vector<MetadataItem> m_items;
    MetadataItems m_record;
};

/// What stands between the repetitions of a value.
inline constexpr std::string_view kListSeparator = "; ";

inline std::string_view UpToTerminator(std::string_view text)
{
    // Without a zero, find answers npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

} // namespace codec
