// The two exported functions, as a native program without Python uses them: it loads the built module.
#include "ZuRedar/Python/Exports.h"

#include "platform/formats/Formats.h"
#include "platform/win32/Loader.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using formats::Format;
using primitives::Size;

namespace {

class Exports : public testing::Test
{
protected:
    // Checked here because a fatal assertion cannot stand in a constructor. When it fails, the
    // test body is skipped and no null function is called.
    void SetUp() override { ASSERT_TRUE(m_getImageSize && m_load); }
    // The bitmaps are local to the test body and gone by now. They have to be, as GDI+ stops when
    // the module is unloaded.
    void TearDown() override { FreeLibrary(m_module); }

    /// A file of half-transparent grey pixels.
    std::wstring Write(const std::string& name, Format format, Size size)
    {
        const test::Bytes pixels(size.width * size.height * 4, 0x80);
        test::Bytes encoded;
        formats::WritePicture(format, {pixels.data(), size.width, size.height, size.width * 4}, {}, encoded);
        return test::Wide(m_folder.Write(name, encoded));
    }

    test::TempFolder m_folder;
    // Must stay ahead of the two function pointers, which are looked up in it as the members are
    // initialised in order.
    HMODULE m_module = LoadLibraryW(test::Wide(test::DistFolder() / "_QZImage.dll").c_str());
    decltype(&GetImageSize) m_getImageSize = platform::GetExport<decltype(GetImageSize)>(m_module, "GetImageSize");
    decltype(&LoadImageToGdiplusBitmap) m_load =
        platform::GetExport<decltype(LoadImageToGdiplusBitmap)>(m_module, "LoadImageToGdiplusBitmap");
};

TEST_F(Exports, EveryKindOfDecoderFitsItsPictureIntoTheBox)
{
    // The box is 192 x 108. For 400 x 300 the height decides: 108 / 300 = 0.36, and 400 * 0.36 =
    // 144. A picture that already fits is not enlarged. The .jps file holds two views side by
    // side, so its whole size is half of 800. The thin one would shrink to 3 * 0.108 = 0.324 wide
    // and is kept at 1.
    const std::tuple<std::wstring, Size, Size> cases[] = {
        {Write("a.png", Format::Png, {400, 300}), {400, 300}, {144, 108}},
        {Write("a.jpg", Format::Jpeg, {400, 300}), {400, 300}, {144, 108}},
        {Write("small.jpg", Format::Jpeg, {80, 60}), {80, 60}, {80, 60}},
        {Write("plain.mpo", Format::Jpeg, {400, 300}), {400, 300}, {144, 108}},
        {Write("a.jps", Format::Jpeg, {800, 300}), {400, 300}, {144, 108}},
        {Write("thin.bmp", Format::Bmp, {3, 1000}), {3, 1000}, {1, 108}},
    };
    for (const auto& [path, whole, fitted] : cases) {
        SCOPED_TRACE(path);
        UINT width = 0;
        UINT height = 0;
        EXPECT_TRUE(m_getImageSize(path.c_str(), &width, &height));
        EXPECT_EQ((Size{static_cast<int>(width), static_cast<int>(height)}), whole);

        const std::unique_ptr<Gdiplus::Bitmap> bitmap(m_load(path.c_str(), 192, 108));
        ASSERT_TRUE(bitmap);
        Gdiplus::ARGB corner = 0;
        EXPECT_EQ(bitmap->GetBounds(), (Gdiplus::Rect{0, 0, fitted.width, fitted.height}));
        EXPECT_EQ(bitmap->GetPixel(fitted.width - 1, fitted.height - 1, &corner), Gdiplus::Ok);
        // The PNG has alpha 0x80, yet its grey arrives opaque and unchanged. Blending it over
        // black would have halved it to 0x40.
        EXPECT_EQ(corner, 0xFF808080);
    }
}

TEST_F(Exports, ARawFileIsFittedToo)
{
    const std::unique_ptr<Gdiplus::Bitmap> bitmap(m_load(test::Wide(RAW_FILE).c_str(), 12, 12));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetBounds(), (Gdiplus::Rect{0, 0, 12, 11}));
}

TEST_F(Exports, Failures)
{
    const std::wstring path = Write("a.png", Format::Png, {4, 4});
    // Every failing call has to leave this at 7, including the first, where the width could have
    // been written and only the height has nowhere to go.
    UINT side = 7;
    EXPECT_FALSE(m_getImageSize(path.c_str(), &side, nullptr));
    EXPECT_FALSE(m_getImageSize(L"missing.jpg", &side, &side));
    EXPECT_FALSE(m_getImageSize(nullptr, &side, &side));
    EXPECT_EQ(side, 7U);
    // A box side of zero or less is refused, even though the picture itself could be opened.
    EXPECT_EQ(m_load(path.c_str(), 0, 10), nullptr);
    EXPECT_EQ(m_load(path.c_str(), 10, -1), nullptr);
    EXPECT_EQ(m_load(L"missing.png", 10, 10), nullptr);
}

TEST_F(Exports, GdiplusRunsFromTheModulesLoadToItsUnload)
{
    // The test never starts GDI+ itself, so the status tells whether the module has it running.
    const auto makeBitmap = [] { return Gdiplus::Bitmap(1, 1, Gdiplus::PixelFormat32bppARGB).GetLastStatus(); };
    EXPECT_EQ(makeBitmap(), Gdiplus::Ok);
    // The exchange leaves null for TearDown, which would otherwise release the module a second
    // time.
    FreeLibrary(std::exchange(m_module, nullptr));
    EXPECT_EQ(makeBitmap(), Gdiplus::GdiplusNotInitialized);
}

} // namespace
