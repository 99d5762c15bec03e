/*
 * Decodes the header, directories and field values of a TIFF structure through one ByteReader. The
 * constructor settles the byte order, on which later numbers depend, and the offset of the first
 * directory. At() turns the entries it finds into TiffEntry records, dropping those that fail its
 * checks; Number(), Ratio() and Value() then seek to the recorded offsets. They share the reader's
 * position, so each seeks before it reads.
 */
#include "platform/formats/TiffDirectory.h"

#include "platform/formats/Metadata.h"

namespace formats {
namespace {

/// More than fit an EXIF block.
constexpr int kMaxEntries = 6000;

// The size table ends at type 12, so the pointer type, 13, is measured as the four-byte LONG it is
// stored as.
unsigned StoredElementSize(WORD type)
{
    return ElementSize(type == kTiffDirectoryPointer ? kTiffLong : type);
}

} // namespace

unsigned ElementSize(unsigned type)
{
    constexpr std::array<BYTE, 13> kSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < kSizes.size() ? kSizes[type] : 0;
}

void SwapElements(std::span<BYTE> value, WORD type)
{
    // A rational is two 4-byte numbers, each reversed on its own: 00 00 00 48 00 00 00 01 becomes
    // 48 00 00 00 01 00 00 00.
    const std::size_t size = type == kTiffRational || type == kTiffSignedRational ? 4 : StoredElementSize(type);
    for (; size > 1 && value.size() >= size; value = value.subspan(size))
        std::ranges::reverse(value.first(size));
}

const TiffEntry* TiffDirectory::Find(WORD tag) const
{
    const auto entry = std::ranges::find(entries, tag, &TiffEntry::tag);
    return entry != entries.end() ? &*entry : nullptr;
}

TiffReader::TiffReader(const Input& input) noexcept : m_reader(input)
{
    constexpr WORD kLittleMark = 0x4949, kBigMark = 0x4D4D, kMagic = 42;
    const WORD mark = m_reader.U16();
    m_reader.SetOrder(mark == kBigMark ? ByteOrder::Big : ByteOrder::Little);
    // Without a known mark and the magic number, m_first stays 0, which At() answers with an empty
    // directory.
    if ((mark == kLittleMark || mark == kBigMark) && m_reader.U16() == kMagic)
        m_first = m_reader.U32();
}

TiffDirectory TiffReader::At(DWORD offset)
{
    TiffDirectory directory;
    if (offset < kTiffHeaderSize)
        return directory;
    m_reader.Seek(offset);
    const int count = m_reader.U16();
    for (int i = 0; i < std::min(count, kMaxEntries) && m_reader.Good(); ++i) {
        if (const auto entry = ReadEntry())
            directory.entries.push_back(*entry);
    }
    const DWORD next = m_reader.U32();
    // Past kMaxEntries the loop stops amid the entries, so what was read is no link. A link back
    // to this same directory is dropped too.
    if (m_reader.Good() && count <= kMaxEntries && next != offset)
        directory.next = next;
    return directory;
}

std::optional<TiffEntry> TiffReader::ReadEntry() noexcept
{
    TiffEntry entry;
    entry.tag = m_reader.U16();
    entry.type = m_reader.U16();
    const unsigned elementSize = StoredElementSize(entry.type);
    entry.size = UINT64{m_reader.U32()} * elementSize;
    entry.offset = m_reader.Position();
    // Read even when the value is inline, so that the next entry starts 12 bytes on. Two SHORTs (4
    // bytes) lie here, three (6 bytes) at the pointer.
    const DWORD pointer = m_reader.U32();
    if (entry.size > kTiffInlineSize)
        entry.offset = pointer;
    // The sum is taken in 64 bits, where a 32-bit count of 8-byte elements cannot wrap it.
    if (!m_reader.Good() || elementSize == 0 || entry.offset + entry.size > m_reader.Size())
        return std::nullopt;
    return entry;
}

std::optional<DWORD> TiffReader::Number(const TiffDirectory& directory, WORD tag) noexcept
{
    constexpr std::array kTypes{kTiffByte, kTiffShort, kTiffLong, kTiffDirectoryPointer};
    const TiffEntry* entry = directory.Find(tag);
    if (!entry || entry->size == 0 || std::ranges::count(kTypes, entry->type) == 0)
        return std::nullopt;
    m_reader.Seek(entry->offset);
    return m_reader.Number(StoredElementSize(entry->type));
}

std::optional<double> TiffReader::Ratio(const TiffDirectory& directory, WORD tag) noexcept
{
    const TiffEntry* entry = directory.Find(tag);
    if (!entry || entry->size == 0 || entry->type != kTiffRational)
        return std::nullopt;
    // A RATIONAL entry that isn't empty has at least 8 bytes, so both halves lie inside the input.
    m_reader.Seek(entry->offset);
    const double numerator = m_reader.U32();
    const DWORD denominator = m_reader.U32();
    return denominator != 0 ? std::optional(numerator / denominator) : std::nullopt;
}

std::optional<std::vector<BYTE>> TiffReader::Value(const TiffEntry& entry)
{
    std::vector<BYTE> value(entry.size);
    m_reader.Seek(entry.offset);
    if (m_reader.Read(value) != value.size())
        return std::nullopt;
    if (Order() == ByteOrder::Big)
        SwapElements(value, entry.type);
    return value;
}

} // namespace formats
