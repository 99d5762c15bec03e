// The retouch engine, created through COM as the module does it.
#include "sdk/ImageRetouch.h"
#include "platform/win32/ComPtr.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using test::Bytes;

// Runs the retouch engine on small grey ramps and reads the resulting curve off the first row.
// Each picture is registered as image 1, buffer 2; tone and output tasks are pushed for that pair
// and a run then writes the output. For automatic tone, detection first fills in a tone, which
// goes through the same steps. The remaining tests cover refused arguments and the binary layout
// of the interface and of its task record.
constexpr int kWidth = 256;
constexpr int kHeight = 4;

/// Opaque grey rows; `level` maps the place in the row, 0 to 1, to a level from 0 to 1.
Bytes Ramp(const std::function<double(double)>& level = std::identity())
{
    Bytes pixels(4 * kWidth * kHeight, 255);
    // With the default mapping column x gets the grey level x, so byte 4 * 100 of a result tells
    // what became of level 100. Alpha stays 255.
    for (int i = 0; i < kWidth * kHeight; ++i)
        std::fill_n(&pixels[4 * i], 3, std::lround(255 * level(i % kWidth / 255.0)));
    return pixels;
}

class Retouch : public testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        ASSERT_EQ(
            CoCreateInstance(CLSID_ImageRetouch, nullptr, CLSCTX_INPROC_SERVER, IID_IImageRetouch, engine.PutVoid()),
            S_OK);
    }

    void TearDown() override { CoUninitialize(); }

    /// As image 1, buffer 2.
    RetouchBufferInfo Register(Bytes& pixels, RetouchFormat format = RETOUCH_FORMAT_BGRA32)
    {
        // The stride is 4 * kWidth for three-byte pixels too; their rows then end in unused bytes.
        RetouchBufferInfo info = {pixels.data(), kWidth, kHeight, 4 * kWidth, 8, 255, format};
        // The image must be set before a buffer can be registered for it.
        EXPECT_EQ(engine->SetImage(1, &info, {}), S_OK);
        EXPECT_EQ(engine->RegisterImageRatio(1, 2, 1, info), S_OK);
        return info;
    }

    HRESULT PushTone(const RetouchTone& tone)
    {
        RetouchTaskInfo task = {.eTaskType = RETOUCH_TASK_TONE, .tone = tone};
        return engine->Image_PushTask(1, 2, task);
    }

    // Format and height can be chosen so that a test can push an output that does not match the
    // registered buffer.
    HRESULT PushOutput(Bytes& pixels, RetouchFormat format = RETOUCH_FORMAT_BGRA32, int height = kHeight)
    {
        RetouchTaskInfo task = {.eTaskType = RETOUCH_TASK_OUTPUT,
                                .output = {pixels.data(), {}, kWidth, height, 4 * kWidth, format}};
        return engine->Image_PushTask(1, 2, task);
    }

    // The order matters: tasks need a registered buffer, and starting without an output task
    // fails.
    Bytes Toned(Bytes pixels, const RetouchTone& tone)
    {
        Bytes output(pixels.size());
        Register(pixels);
        EXPECT_EQ(PushTone(tone), S_OK);
        EXPECT_EQ(PushOutput(output), S_OK);
        EXPECT_EQ(engine->Image_StartRunAllTask(1, 2), S_OK);
        EXPECT_EQ(engine->Image_RunAllTask(1, 2, {0, 0, kWidth, kHeight}), S_OK);
        return output;
    }

    Bytes AutoToned(Bytes pixels)
    {
        Register(pixels);
        RetouchTaskInfo task = {RETOUCH_TASK_DETECT_AUTO_TONE};
        // Detection reads the registered pixels and leaves its values in the tone of the task; it
        // changes no picture by itself.
        EXPECT_EQ(engine->Detect_AutoTone(1, 2, task), S_OK);
        return Toned(pixels, task.tone);
    }

    ComPtr<IImageRetouch> engine;
};

TEST_F(Retouch, DarkFlatAndWashedOutPicturesGetTheWholeScale)
{
    // In the dark case column 128 starts at level 45 and must end between 113 and 143; in the
    // washed-out one the darkest level is 102 and must fall below 20.
    for (const auto& [black, white] : {std::pair{0.0, 0.35}, {0.3, 0.65}, {0.4, 1.0}}) {
        const Bytes toned = AutoToned(Ramp([from = black, to = white](double x) { return std::lerp(from, to, x); }));
        EXPECT_LT(toned[0], 20) << black;
        EXPECT_NEAR(toned[4 * 128], 128, 15) << black;
        EXPECT_GT(toned[4 * 255], 230) << black;
    }
}

TEST_F(Retouch, ShadowsAreLiftedUnderHighlightsThatKeepTheirDetail)
{
    const Bytes dim = Ramp([](double x) { return x * x * x; });
    const Bytes toned = AutoToned(dim);
    // The cube puts column 128 at level 32, so it has to reach at least 58.
    EXPECT_GT(toned[4 * 128], 1.8 * dim[4 * 128]);
    // Levels 226 and 240 must stay apart; lifting the shadows by clipping the highlights would
    // make them equal.
    EXPECT_LT(toned[4 * 245], toned[4 * 250]);
}

TEST_F(Retouch, WellExposedAndSingleColourPicturesStay)
{
    EXPECT_EQ(AutoToned(Ramp()), Ramp());
    // The last colour has an alpha of 0, so that picture has no visible pixel at all.
    for (const UINT32 colour : {0xFF000000U, 0xFFFFFFFFU, 0xFF202020U, 0xFF604080U, 0x00808080U}) {
        Bytes pixels = Ramp();
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            std::memcpy(&pixels[i], &colour, 4);
        EXPECT_EQ(AutoToned(pixels), pixels) << std::hex << colour;
    }
}

TEST_F(Retouch, AlphaIsUntouchedAndHiddenPixelsDoNotCount)
{
    Bytes pixels = Ramp([](double x) { return 0.3 * x; });
    const BYTE expected = AutoToned(pixels)[4 * 128];
    for (int x = 0; x < kWidth; ++x) {
        // Alpha runs from 1 to 255 in the first row. It is never 0, so these pixels still count.
        pixels[4 * x + 3] = std::max(x, 1);
        // The fourth byte copied is the literal's terminating zero: the second row becomes white
        // with an alpha of 0. If such pixels counted, the dark picture would seem to have
        // highlights and column 128 would come out differently.
        std::memcpy(&pixels[4 * (kWidth + x)], "\xFF\xFF\xFF", 4);
    }
    const Bytes toned = AutoToned(pixels);
    EXPECT_EQ(toned[4 * 128], expected);
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        ASSERT_EQ(toned[i], pixels[i]);
}

TEST_F(Retouch, EachValueActsAndNoMixOfThemMakesTheCurveFall)
{
    // Level 100 would stay 100 without a tone, so a result above 102 shows that the value acts.
    const auto middle = [&](const RetouchTone& tone) { return Toned(Ramp(), tone)[4 * 100]; };
    for (const RetouchTone tone : {RetouchTone{.Exposure = 1},
                                   {.Recovery = -50},
                                   {.FillLight = 50},
                                   {.Whites = 50},
                                   {.Blacks = 50},
                                   {.Brightness = 50},
                                   {.Contrast = -50}})
        EXPECT_GT(middle(tone), 102);

    // Each of the 7 bits picks the sign of one value, which gives 2^7 = 128 mixes. For signs = 1
    // the first value is 1 and the other six are -1000, far beyond the 50 used above.
    for (int signs = 0; signs < 128; ++signs) {
        const auto far = [&](int bit) { return signs >> bit & 1 ? 1000 : -1000; };
        const Bytes curve = Toned(Ramp(), {far(0) / 1000.0, far(1), far(2), far(3), far(4), far(5), far(6)});
        for (int x = 1; x < kWidth; ++x)
            ASSERT_GE(curve[4 * x], curve[4 * x - 4]) << signs;
    }
}

TEST_F(Retouch, WritesOnlyTheRegionOfThreeBytePixels)
{
    Bytes pixels(4 * kWidth * kHeight, 200), output(pixels.size(), 1), expected = output;
    // The region starts at column 2 of row 1 and is 5 pixels wide: 15 bytes from 4 * 256 + 6 =
    // 1030 on. All others must keep their 1.
    std::fill_n(&expected[4 * kWidth + 3 * 2], 3 * 5, 255);
    Register(pixels, RETOUCH_FORMAT_BGR24);
    ASSERT_EQ(PushTone({.Exposure = 2}), S_OK);
    ASSERT_EQ(PushOutput(output, RETOUCH_FORMAT_BGR24), S_OK);
    // A run also works without a separate start before it.
    ASSERT_EQ(engine->Image_RunAllTask(1, 2, {2, 1, 5, 1}), S_OK);
    EXPECT_EQ(output, expected);
}

TEST_F(Retouch, RefusesWhatDoesNotFitAndForgetsWhatWasRemoved)
{
    Bytes pixels = Ramp(), output = pixels;
    RetouchBufferInfo info = Register(pixels);
    EXPECT_EQ(PushOutput(output, RETOUCH_FORMAT_BGR24), E_INVALIDARG);
    EXPECT_EQ(PushOutput(output, RETOUCH_FORMAT_BGRA32, kHeight - 1), E_INVALIDARG);
    EXPECT_EQ(PushTone({NAN}), E_INVALIDARG);
    // The refused pushes left no output task behind, so there is nothing to start.
    EXPECT_EQ(engine->Image_StartRunAllTask(1, 2), E_UNEXPECTED);
    EXPECT_EQ(PushOutput(output), S_OK);
    // Row 1 plus 4 rows ends at 5, past the height of 4. The next run is refused as well, even
    // though its region fits.
    EXPECT_EQ(engine->Image_RunAllTask(1, 2, {0, 1, kWidth, kHeight}), E_INVALIDARG);
    EXPECT_EQ(engine->Image_RunAllTask(1, 2, {0, 0, kWidth, kHeight}), E_UNEXPECTED);

    EXPECT_EQ(engine->UnregisterImageRatio(1, 2), S_OK);
    EXPECT_EQ(PushTone({}), E_INVALIDARG);
    EXPECT_EQ(engine->RemoveImage(1), S_OK);
    EXPECT_EQ(engine->RegisterImageRatio(1, 2, 1, info), E_INVALIDARG);
    // The stride is now 1023, one byte less than a row of 256 pixels needs.
    --info.nStride;
    EXPECT_EQ(engine->SetImage(1, &info, {}), E_INVALIDARG);
    EXPECT_EQ(engine->SetImage(1, nullptr, {}), E_POINTER);
}

/// A pointer to a virtual function holds its offset in the table, plus 1 on some processors.
template <class Member>
std::size_t SlotOf(Member member)
{
    std::size_t offset = 0;
    std::memcpy(&offset, &member, sizeof offset);
    // The division also drops the extra 1: with 8-byte pointers, 345 / 8 is slot 43.
    return offset / sizeof(void*);
}

TEST_F(Retouch, SlotsAndFieldsKeepTheirPlaces)
{
    using I = IImageRetouch;
    const std::vector slots = {
        SlotOf(&I::SetImage),         SlotOf(&I::RegisterImageRatio), SlotOf(&I::UnregisterImageRatio),
        SlotOf(&I::RemoveImage),      SlotOf(&I::Detect_AutoTone),    SlotOf(&I::Image_StartRunAllTask),
        SlotOf(&I::Image_RunAllTask), SlotOf(&I::Image_PushTask)};
    EXPECT_EQ(slots, (std::vector<std::size_t>{43, 44, 45, 46, 50, 62, 63, 65}));
    // Calls a filler between slots 63 and 65; if the table had shifted, another method would
    // answer.
    EXPECT_EQ(engine->Unused64(), E_NOTIMPL);

    const RetouchTaskInfo task;
    const auto offset = [&](const auto& field) {
        return reinterpret_cast<const BYTE*>(&field) - reinterpret_cast<const BYTE*>(&task);
    };
    EXPECT_EQ(offset(task.tone.Exposure), 2048);
    // 28 bytes after Exposure: 8 for that double and 4 for each of the five values between them.
    EXPECT_EQ(offset(task.tone.Contrast), 2076);
    EXPECT_EQ(offset(task.reserved7824), 7824);
    EXPECT_EQ(offset(task.reserved29380), 29380);
    EXPECT_EQ(offset(task.eyeEnlarge), 31704);
}

} // namespace
