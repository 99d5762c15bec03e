/*
 * Chooses one image from the icon's directory and hands it to the PNG or bitmap decoder, whichever
 * its first bytes call for. That decoder reads through a slice that begins at the image, and its
 * header is passed on with the format changed to Ico.
 */
#include "platform/formats/Ico.h"

#include "platform/formats/Dib.h"
#include "platform/formats/Png.h"

#include <utility>

namespace formats {
namespace {

/// The image with the most pixels, and among those the one with the most bits.
InputSlice FindLargest(const Input& input)
{
    ByteReader reader(input);
    const auto readSide = [&] {
        // A side of 256 does not fit a byte and is stored as 0.
        const int side = reader.U8();
        return side != 0 ? side : 256;
    };
    std::pair<int, int> bestRank;
    DWORD bestOffset = 0;
    reader.Seek(4);
    for (int count = reader.U16(); count > 0 && reader.Good(); --count) {
        const int area = readSide() * readSide();
        reader.Skip(4); // colours and planes
        // Pairs compare by area first: 32 x 32 at 32 bits beats 32 x 32 at 8, but loses to 48 x 48
        // at 8.
        const std::pair<int, int> rank(area, reader.U16());
        reader.Skip(4); // the image's size, which writers often get wrong
        const DWORD offset = reader.U32();
        if (rank > bestRank) {
            bestRank = rank;
            bestOffset = offset;
        }
    }
    // An empty directory leaves the offset at 0 and fails here. With one entry the directory ends
    // at 6 + 16 = 22, the lowest offset accepted.
    Require(reader.Good() && bestOffset >= reader.Position());
    return {input, bestOffset, input.Size()};
}

class IcoDecoder final : public Decoder
{
public:
    explicit IcoDecoder(const Input& input)
        : m_image(FindLargest(input)),
          m_decoder(ByteReader(m_image).Match(kPngSignature) ? OpenPng(m_image)
                                                             : std::make_unique<DibDecoder>(Format::Ico, m_image, 0, 0))
    {
        m_header = m_decoder->GetHeader();
        m_header.format = Format::Ico;
    }

    void Decode(primitives::PixelView destination) override { m_decoder->Decode(destination); }

private:
    // Must stay before m_decoder, which is opened on it.
    InputSlice m_image;
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace

std::unique_ptr<Decoder> OpenIco(const Input& input)
{
    return std::make_unique<IcoDecoder>(input);
}

} // namespace formats
