// Bounds-checked reading of TIFF directories: those of a TIFF file, an EXIF block or a multi-picture index.
#pragma once

#include "platform/formats/ByteReader.h"

#include <optional>

namespace formats {

inline constexpr WORD kTiffByte = 1;
inline constexpr WORD kTiffAscii = 2;
inline constexpr WORD kTiffShort = 3;
inline constexpr WORD kTiffLong = 4;
inline constexpr WORD kTiffRational = 5;
inline constexpr WORD kTiffSignedRational = 10;
inline constexpr WORD kTiffDirectoryPointer = 13;

inline constexpr std::size_t kTiffHeaderSize = 8;
inline constexpr std::size_t kTiffEntrySize = 12;
/// A value of up to this many bytes lies in its entry.
inline constexpr std::size_t kTiffInlineSize = 4;

/// An entry of a known type whose value lies wholly inside the input.
struct TiffEntry
{
    WORD tag = 0;
    WORD type = 0;
    UINT64 offset = 0; ///< of the value
    UINT64 size = 0;   ///< of the value, in bytes
};

struct TiffDirectory
{
    std::vector<TiffEntry> entries;
    DWORD next = 0; ///< the offset of the following directory, or 0

    const TiffEntry* Find(WORD tag) const;
};

/// Reads an input that begins with a TIFF header. Whatever is missing or damaged reads as empty; only allocations
/// throw. No chain is followed here: a caller that follows one bounds its length.
class TiffReader
{
public:
    explicit TiffReader(const Input& input) noexcept;

    ByteOrder Order() const { return m_reader.Order(); }

    TiffDirectory First() { return At(m_first); }
    TiffDirectory At(DWORD offset);
    /// The directory that a field of `parent` points to.
    TiffDirectory Child(const TiffDirectory& parent, WORD tag) { return At(Number(parent, tag).value_or(0)); }

    /// The first element of a BYTE, SHORT, LONG or pointer field.
    std::optional<DWORD> Number(const TiffDirectory& directory, WORD tag) noexcept;
    /// The first element of a RATIONAL field.
    std::optional<double> Ratio(const TiffDirectory& directory, WORD tag) noexcept;
    /// The value with little-endian elements. It can be as large as the input: look at the entry's size first.
    std::optional<std::vector<BYTE>> Value(const TiffEntry& entry);

private:
    std::optional<TiffEntry> ReadEntry() noexcept;

    ByteReader m_reader;
    DWORD m_first = 0;
};

/// Turns the elements of a field's value from one byte order into the other.
void SwapElements(std::span<BYTE> value, WORD type);

} // namespace formats
