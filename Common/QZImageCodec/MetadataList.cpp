/*
 * Keeps a copy of each value's bytes and describes it by an item that points to the copy. The
 * public adders shape their input, and text is cut at its first zero and given a terminator. They
 * all end in one template, which drops unwanted catalogues, copies the bytes and appends the item.
 */
#include "Common/QZImageCodec/MetadataList.h"

#include "platform/win32/CodePages.h"
#include "platform/win32/Memory.h"

#include <array>

namespace codec {

template <class Element>
void MetadataList::Add(MetadataCatalog catalog, int tag, MetadataType type, std::span<const Element> elements)
{
    const std::span bytes = std::as_bytes(elements);
    if (!Wants(catalog) || !platform::BlockSize(bytes.size()))
        return;
    // Wide text is counted in characters, all else in bytes, terminators included: "ab" gives 3 as
    // either text, a rational 8.
    const std::size_t size = type == METADATA_WIDE_TEXT ? elements.size() : bytes.size();
    m_items.push_back(
        {catalog, tag, type, static_cast<int>(size), m_data.emplace_back(bytes.begin(), bytes.end()).data()});
    // Appending may have moved the items, so the record must point to them anew.
    m_record = {.pItems = m_items.data(), .nCount = static_cast<int>(m_items.size())};
}

void MetadataList::AddIntegers(MetadataCatalog catalog, int tag, std::span<const INT32> values)
{
    Add(catalog, tag, METADATA_INTEGERS, values);
}

void MetadataList::AddRational(MetadataCatalog catalog, int tag, INT32 numerator, INT32 denominator)
{
    Add<INT32>(catalog, tag, METADATA_RATIONAL, std::array{numerator, denominator});
}

void MetadataList::AddText(MetadataCatalog catalog, int tag, std::string_view text)
{
    Add<char>(catalog, tag, METADATA_TEXT, std::string(UpToTerminator(text)) + '\0');
}

void MetadataList::AddWideText(MetadataCatalog catalog, int tag, std::string_view utf8)
{
    Add<wchar_t>(catalog, tag, METADATA_WIDE_TEXT, platform::FromUtf8(UpToTerminator(utf8)) + L'\0');
}

} // namespace codec
