// Building picture files by hand or with independent tools, and decoding them.
#pragma once

#include "platform/formats/Formats.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

namespace test {

/// 0xAARRGGBB, row after row from the top.
using Pixels = std::vector<DWORD>;

inline constexpr DWORD kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
inline constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

Bytes Join(std::initializer_list<Bytes> pieces);
Bytes Text(std::string_view text);
/// Numbers of `size` bytes each.
Bytes Numbers(int size, const std::vector<INT64>& numbers, bool bigEndian = false);
Bytes Cut(Bytes bytes, std::size_t size);
Bytes Patch(Bytes bytes, std::size_t offset, const Bytes& replacement);
/// Where `wanted` first occurs, from `start` on; the size of `bytes` when it does not.
std::size_t Find(const Bytes& bytes, const Bytes& wanted, std::size_t start = 0);

Bytes Segment(BYTE marker, const Bytes& content);

/// A TIFF structure that grows from the front, so that whatever is added can be pointed at afterwards.
class TiffBuilder
{
public:
    struct Field
    {
        WORD tag;
        WORD type;
        std::vector<INT64> numbers; ///< two for each rational
    };

    explicit TiffBuilder(bool bigEndian) : m_bigEndian(bigEndian) {}

    /// These answer the offset of what they added.
    INT64 Add(const Bytes& bytes);
    INT64 AddDirectory(const std::vector<Field>& fields, INT64 next = 0);

    Bytes Finish(INT64 firstDirectory) const;

private:
    bool m_bigEndian;
    Bytes m_bytes = Bytes(8);
};

/// The standard output of a shell command, in which "$file" holds `input`.
Bytes OutputOf(const std::string& command, const Bytes& input = {});

/// What Pillow saves for `picture`, a Python expression in which `noise` is an RGBA picture of 37 x 29 pixels.
Bytes PillowWrites(const std::string& picture, const std::string& saveArguments);
Pixels PillowReads(const Bytes& file);

formats::Status HeaderStatus(const Bytes& file);
formats::Header HeaderOf(const Bytes& file);

/// Our reading of a file, or nothing when it is refused. Fails the test unless all layouts agree on the colours and
/// leave their padding alone.
Pixels Decode(const Bytes& file);

/// The greatest difference in any channel; 256 when the sizes differ.
int Distance(const Pixels& first, const Pixels& second);

} // namespace test
