/*
 * Runs the same checks over two IStream classes, QZImageUtils::MemoryStream and the global
 * MemoryStream. The fixture gives each typed test a fresh stream of ten digits, which it seeks,
 * reads, resizes and writes through the interface. A final test sets the two classes side by side,
 * where they answer bad sizes with different codes.
 */
#include "Utility/ImageCodecs/MemoryStream.h"

#include <gtest/gtest.h>

namespace {

template <class Stream>
class MemoryStreams : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Stream::CreateInstance("0123456789", 10, &m_stream.p), S_OK); }

    std::string ReadRest()
    {
        // Larger than any content these tests leave, so one read takes everything from the current
        // position on. A read that starts at the end is not S_OK and gives "failed".
        char text[32];
        ULONG count = 0;
        return m_stream->Read(text, sizeof text, &count) == S_OK ? std::string(text, count) : "failed";
    }

    ComPtr<IStream> m_stream;
};

using Classes = testing::Types<QZImageUtils::MemoryStream, MemoryStream>;
TYPED_TEST_SUITE(MemoryStreams, Classes);

TYPED_TEST(MemoryStreams, SeekStaysInsideAndReadFailsAtTheEnd)
{
    IStream& stream = *this->m_stream.p;
    // Moves to 8. Three further would be 11, past the ten bytes, and is refused. The refused seeks
    // must not move the position, or the read below would not give "89".
    EXPECT_EQ(stream.Seek({-2}, STREAM_SEEK_END, nullptr), S_OK);
    EXPECT_EQ(stream.Seek({3}, STREAM_SEEK_CUR, nullptr), STG_E_SEEKERROR);
    EXPECT_EQ(stream.Seek({-1}, STREAM_SEEK_SET, nullptr), STG_E_SEEKERROR);
    EXPECT_EQ(stream.Seek({0}, 3, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(this->ReadRest(), "89");
    EXPECT_EQ(this->ReadRest(), "failed");
    EXPECT_EQ(QueryAs<ISequentialStream>(&stream).p, &stream);
    EXPECT_FALSE(QueryAs<IClassFactory>(&stream));
}

TYPED_TEST(MemoryStreams, WritingPastAShortenedEndLeavesZerosAndNoSizeWraps)
{
    IStream& stream = *this->m_stream.p;
    stream.Seek({8}, STREAM_SEEK_SET, nullptr);
    // The position stays at 8, beyond the new end, so the next write grows the stream to 9 bytes.
    // Bytes 4 to 7 have to become zeros, not the old digits.
    EXPECT_EQ(stream.SetSize({4}), S_OK);
    EXPECT_EQ(stream.Write("x", 1, nullptr), S_OK);
    // From position 9, this count would wrap to 8 in 32 bits and look like a small write.
    EXPECT_EQ(stream.Write("x", 0xFFFFFFFF, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(stream.SetSize({0}), E_INVALIDARG);
    stream.Seek({0}, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(this->ReadRest(), std::string("0123\0\0\0\0x", 9));
}

TEST(MemoryStream, TheTwoClassesRefuseSizesDifferently)
{
    IStream* stream = nullptr;
    EXPECT_EQ(QZImageUtils::MemoryStream::CreateInstance("", 0, &stream), E_INVALIDARG);
    EXPECT_EQ(MemoryStream::CreateInstance("", 0, &stream), E_FAIL);
    EXPECT_EQ(stream, nullptr);

    ComPtr<IStream> spLibrary, spModule;
    ASSERT_EQ(QZImageUtils::MemoryStream::CreateInstance("0123", 4, &spLibrary.p), S_OK);
    ASSERT_EQ(MemoryStream::CreateInstance("0123", 4, &spModule.p), S_OK);
    // The second size has 1 as its low 32 bits, so cutting it to 32 bits would accept it as a
    // single byte.
    for (const UINT64 size : {UINT64{0x80000000}, UINT64{0x100000001}}) {
        EXPECT_EQ(spLibrary->SetSize({size}), E_OUTOFMEMORY) << size;
        EXPECT_EQ(spModule->SetSize({size}), E_INVALIDARG) << size;
    }
    STATSTG stat{};
    EXPECT_EQ(spModule->Stat(&stat, 0), S_OK);
    // The refused sizes have left the four bytes as they were.
    EXPECT_EQ(stat.cbSize.QuadPart, 4U);
}

} // namespace
