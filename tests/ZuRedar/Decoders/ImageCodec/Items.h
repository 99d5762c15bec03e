// Making metadata items. Each has a block of exactly its size, so that the sanitizer sees any read beyond it.
#pragma once

#include "sdk/ImageCodecMetadata.h"

#include <span>
#include <string_view>
#include <vector>

class ItemMaker
{
public:
    MetadataItem Numbers(int catalog, int tag, std::initializer_list<INT32> numbers)
    {
        return Make(catalog, tag, METADATA_INTEGERS, std::as_bytes(std::span(numbers)), 1);
    }

    // Neither adds a terminator.
    MetadataItem Text(int catalog, int tag, std::string_view text)
    {
        return Make(catalog, tag, METADATA_TEXT, std::as_bytes(std::span(text)), 1);
    }

    MetadataItem Text(int catalog, int tag, std::wstring_view text)
    {
        return Make(catalog, tag, METADATA_WIDE_TEXT, std::as_bytes(std::span(text)), sizeof(wchar_t));
    }

private:
    MetadataItem Make(int catalog, int tag, int type, std::span<const std::byte> bytes, std::size_t unit)
    {
        const auto& block = m_blocks.emplace_back(bytes.begin(), bytes.end());
        return {catalog, tag, type, static_cast<int>(block.size() / unit), block.data()};
    }

    std::vector<std::vector<std::byte>> m_blocks;
};
