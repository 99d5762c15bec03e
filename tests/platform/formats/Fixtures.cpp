/*
 * Builds picture files byte by byte or through Pillow, and decodes them in a form that tests can
 * compare. The byte helpers return new buffers, so calls nest freely, and TiffBuilder uses them to
 * append data whose offsets later directories point at. External tools run through OutputOf, which
 * gives each command a temporary folder holding its input and output. Decode checks the header
 * first and then reads the file once per pixel layout, comparing the results with each other.
 */
#include "tests/platform/formats/Fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace test {
namespace {

using formats::Source;
using formats::Status;
using primitives::Layout;

// The quotes around END keep the shell from expanding anything in the script. Python reads the
// script from standard input and finds the path of the input file in sys.argv[1].
Bytes Pillow(const std::string& script, const Bytes& input = {})
{
    return OutputOf("/usr/bin/python3 - \"$file\" <<'END'\nimport io, random, sys\nfrom PIL import Image\n" + script +
                        "\nEND",
                    input);
}

Pixels DecodeAs(const Bytes& file, primitives::Size size, Layout layout)
{
    constexpr BYTE kUntouched = 0xA5;
    const int pixelSize = BytesPerPixel(layout);
    // Each row gets one spare byte that the reader must not touch. A row of 37 pixels in 3 bytes
    // each has a stride of 112, and its byte 111 must still be 0xA5 afterwards.
    const int stride = size.width * pixelSize + 1;
    Bytes buffer(stride * size.height, kUntouched);
    if (ReadPixels(Source::FromMemory(file), {buffer.data(), size.width, size.height, stride, layout}) != Status::Ok)
        return {};
    // Starting from opaque black gives 24-bit pixels their alpha, as the copy below fills only the
    // lower three bytes of each.
    Pixels pixels(size.width * size.height, kBlack);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x)
            std::memcpy(&pixels[y * size.width + x], &buffer[y * stride + x * pixelSize], pixelSize);
        EXPECT_EQ(buffer[y * stride + stride - 1], kUntouched);
    }
    return pixels;
}

} // namespace

Bytes Join(std::initializer_list<Bytes> pieces)
{
    Bytes whole;
    for (const Bytes& piece : pieces)
        whole.insert(whole.end(), piece.begin(), piece.end());
    return whole;
}

// A literal ends at its first zero byte here, so callers add terminators themselves, by joining
// zeros or by cutting to a longer size.
Bytes Text(std::string_view text)
{
    return {text.begin(), text.end()};
}

Bytes Numbers(int size, const std::vector<INT64>& numbers, bool bigEndian)
{
    Bytes bytes;
    for (const INT64 number : numbers) {
        // Only the low bytes of a number are kept, so -1 in four bytes is FF FF FF FF. In two
        // bytes 0x12FF gives FF 12, or 12 FF when big-endian.
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<BYTE>(number >> 8 * (bigEndian ? size - 1 - i : i)));
    }
    return bytes;
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    // A size beyond the present one pads with zeros, which callers use to fill up short values.
    bytes.resize(size);
    return bytes;
}

Bytes Patch(Bytes bytes, std::size_t offset, const Bytes& replacement)
{
    // The replacement must lie within the bytes: at() throws rather than letting them grow.
    for (const BYTE byte : replacement)
        bytes.at(offset++) = byte;
    return bytes;
}

std::size_t Find(const Bytes& bytes, const Bytes& wanted, std::size_t start)
{
    return std::search(bytes.begin() + start, bytes.end(), wanted.begin(), wanted.end()) - bytes.begin();
}

Bytes Segment(BYTE marker, const Bytes& content)
{
    // The length is big-endian and counts its own two bytes but not the marker, so content may
    // hold at most 65533 bytes.
    return Join({{0xFF, marker}, Numbers(2, {std::ssize(content) + 2}, true), content});
}

INT64 TiffBuilder::Add(const Bytes& bytes)
{
    const INT64 offset = std::ssize(m_bytes);
    // Odd lengths are padded with a zero, which keeps every offset handed out even.
    m_bytes = Join({m_bytes, bytes, Bytes(bytes.size() % 2)});
    return offset;
}

INT64 TiffBuilder::AddDirectory(const std::vector<Field>& fields, INT64 next)
{
    // Indexed by the TIFF type from 0 to 13. Type 0 has an entry so that tests can write an
    // invalid field.
    constexpr int kNumberSizes[] = {1, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8, 4};
    Bytes directory = Numbers(2, {std::ssize(fields)}, m_bigEndian);
    for (const Field& field : fields) {
        const Bytes value = Numbers(kNumberSizes[field.type], field.numbers, m_bigEndian);
        // Types 5 and 10 are rationals, stored as two numbers but counted as one: six numbers make
        // a count of 3.
        const INT64 count = std::ssize(field.numbers) / (field.type == 5 || field.type == 10 ? 2 : 1);
        // A value of up to four bytes sits in the entry itself, padded at its end. A longer one is
        // added to the block first and the entry holds its offset. Fields keep the given order,
        // duplicates included.
        directory = Join({directory, Numbers(2, {field.tag, field.type}, m_bigEndian), Numbers(4, {count}, m_bigEndian),
                          value.size() <= 4 ? Cut(value, 4) : Numbers(4, {Add(value)}, m_bigEndian)});
    }
    return Add(Join({directory, Numbers(4, {next}, m_bigEndian)}));
}

Bytes TiffBuilder::Finish(INT64 firstDirectory) const
{
    // The header goes into the eight bytes reserved at the start, in a copy, so the builder itself
    // stays unchanged.
    return Patch(m_bytes, 0,
                 Join({Text(m_bigEndian ? "MM" : "II"), Numbers(2, {42}, m_bigEndian),
                       Numbers(4, {firstDirectory}, m_bigEndian)}));
}

Bytes OutputOf(const std::string& command, const Bytes& input)
{
    const TempFolder folder;
    folder.Write("input", input);
    // After exec everything the command prints goes to the output file. A failing command fails
    // the test, but what it printed is still returned.
    const std::string script = "cd '" + folder.Path().string() + "' && file=input && exec >output && " + command;
    EXPECT_EQ(std::system(script.c_str()), 0) << command;
    return ReadBytes(folder / "output");
}

Bytes PillowWrites(const std::string& picture, const std::string& saveArguments)
{
    return Pillow("noise = Image.frombytes('RGBA', (37, 29), random.Random(1).randbytes(37 * 29 * 4))\n"
                  "saved = io.BytesIO()\n" +
                  picture + ".save(saved, " + saveArguments + ")\nsys.stdout.buffer.write(saved.getvalue())");
}

Pixels PillowReads(const Bytes& file)
{
    const Bytes bytes =
        Pillow("sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes('raw', 'BGRA'))", file);
    Pixels pixels(bytes.size() / 4);
    std::ranges::copy(bytes, reinterpret_cast<BYTE*>(pixels.data()));
    return pixels;
}

Status HeaderStatus(const Bytes& file)
{
    formats::Header header;
    return ReadHeader(Source::FromMemory(file), header);
}

formats::Header HeaderOf(const Bytes& file)
{
    formats::Header header;
    EXPECT_EQ(ReadHeader(Source::FromMemory(file), header), Status::Ok);
    return header;
}

Pixels Decode(const Bytes& file)
{
    // A refused file must return quietly, whereas HeaderOf would fail the test.
    if (HeaderStatus(file) != Status::Ok)
        return {};
    const formats::Header header = HeaderOf(file);
    Pixels pixels = DecodeAs(file, header.size, Layout::Bgra32);
    Pixels opaque = pixels;
    for (DWORD& pixel : opaque)
        pixel |= kBlack;
    // Alpha may differ from 0xFF only where the header announces it. If the pixels cannot be read,
    // all three results are empty and agree.
    EXPECT_TRUE(header.hasAlpha || pixels == opaque);
    EXPECT_EQ(DecodeAs(file, header.size, Layout::Bgrx32), opaque);
    EXPECT_EQ(DecodeAs(file, header.size, Layout::Bgr24), opaque);
    return pixels;
}

int Distance(const Pixels& first, const Pixels& second)
{
    if (first.size() != second.size())
        return 256;
    int distance = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (const int shift : {0, 8, 16, 24})
            distance = std::max(distance, std::abs(BYTE(first[i] >> shift) - BYTE(second[i] >> shift)));
    }
    return distance;
}

} // namespace test
