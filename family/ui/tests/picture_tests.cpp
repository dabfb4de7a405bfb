// Animated pictures: frames, delays read from the frame-delay property, drawing.
#include <cstring>

#include "GifWriter.h"
#include "UiTestSupport.h"
#include "common/WinHandles.h"
#include "family/ui/AnimatedPicture.h"

using namespace FamilyUi;

namespace {
std::wstring TempGif(const wchar_t* name) { return uitest::ProgramDir() + name; }
}  // namespace

TEST(AnimatedPicture, FrameDelaysAreTenTimesTheValueAndAtLeast100ms) {
    const std::wstring path = TempGif(L"delays_test.gif");
    // The stored values are hundredths of a second. 0, 5 and 7 give 0, 50 and 70 ms, which rise to
    // the 100 ms floor, while 20 gives 200. Only frame 2 differs, so the later checks can tell it
    // from frame 0.
    ASSERT_TRUE(uitest::WriteGif(path, {0, 5, 20, 7}));
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(path));
    ASSERT_EQ(pic.GetFrameCount(), 4u);
    EXPECT_EQ(pic.GetFrameDelay(0), 100);
    EXPECT_EQ(pic.GetFrameDelay(1), 100);
    EXPECT_EQ(pic.GetFrameDelay(2), 200);
    EXPECT_EQ(pic.GetFrameDelay(3), 100);
    EXPECT_EQ(pic.GetFrameDelay(4), 0);   // out of range
    // Only -1 stands for the current frame; any other negative index is out of range, like 4
    // above.
    EXPECT_EQ(pic.GetFrameDelay(-2), 0);
    EXPECT_EQ(pic.GetFrameDelay(-1), 100);  // the current frame, 0
    pic.SelectFrame(2);
    EXPECT_EQ(pic.GetCurrentFrame(), 2);
    EXPECT_EQ(pic.GetFrameDelay(-1), 200);
    // An index past the last frame is ignored and the selection stays at 2.
    pic.SelectFrame(9);
    EXPECT_EQ(pic.GetCurrentFrame(), 2);
    DeleteFileW(path.c_str());
}

// The property holds fewer values than there are frames (or values GDI+ cut short): the
// missing ones are 100 ms, and nothing is read beyond the property.
TEST(AnimatedPicture, DelaysAreReadOnlyWithinThePropertysSize) {
    const unsigned values[] = {5, 20, 3000};
    // The second argument is a size in bytes, the third the frame count: 8 bytes hold two values,
    // so 3000 is not read and frame 2 gets the default.
    EXPECT_EQ(AnimatedPicture::DelaysFromProperty(values, 8, 3), (std::vector<int>{100, 200, 100}));
    // 7 bytes hold one whole value; the cut-off 20 counts as missing.
    EXPECT_EQ(AnimatedPicture::DelaysFromProperty(values, 7, 2), (std::vector<int>{100, 100}));
    EXPECT_EQ(AnimatedPicture::DelaysFromProperty(values, 12, 2), (std::vector<int>{100, 200}));
    EXPECT_EQ(AnimatedPicture::DelaysFromProperty(values, 12, 3), (std::vector<int>{100, 200, 30000}));
    EXPECT_EQ(AnimatedPicture::DelaysFromProperty(nullptr, 12, 2), (std::vector<int>{100, 100}));
    const unsigned huge[] = {0xFFFFFFFFu};
    // Ten times this value does not fit an int, so the result stops at the largest int instead of
    // wrapping.
    EXPECT_EQ(AnimatedPicture::DelaysFromProperty(huge, 4, 1), (std::vector<int>{0x7FFFFFFF}));
}

TEST(AnimatedPicture, StillPicturesAndFailures) {
    AnimatedPicture pic;
    EXPECT_FALSE(pic.Load(L""));
    EXPECT_FALSE(pic.Load(uitest::ProgramDir() + L"no_such_face.gif"));
    EXPECT_FALSE(pic.IsLoaded());
    RECT rc = {0, 0, 10, 10};
    zq::MemoryDC dc(CreateCompatibleDC(nullptr));
    EXPECT_FALSE(pic.Draw(0, rc, dc.get()));

    const std::wstring still = TempGif(L"still_test.gif");
    ASSERT_TRUE(uitest::WriteGif(still, {0}));
    ASSERT_TRUE(pic.Load(still));
    EXPECT_EQ(pic.GetFrameCount(), 1u);
    // With a single frame the delay is 0, not the 100 ms floor: there is no next frame to wait
    // for.
    EXPECT_EQ(pic.GetFrameDelay(0), 0);
    EXPECT_EQ(pic.GetFrameDelay(-1), 0);
    DeleteFileW(still.c_str());
}

TEST(AnimatedPicture, DrawsTheSelectedFrame) {
    const std::wstring path = TempGif(L"frames_test.gif");
    ASSERT_TRUE(uitest::WriteGif(path, {10, 10}));
    AnimatedPicture pic;
    ASSERT_TRUE(pic.Load(path));
    BYTE* bits = nullptr;
    zq::MemoryDC dc(CreateCompatibleDC(nullptr));
    zq::UniqueBitmap bmp(DuiLib::CRenderEngine::CreateARGB32Bitmap(dc.get(), 8, 8, &bits));
    zq::SelectedObject use(dc.get(), bmp.get());
    const RECT rc = {0, 0, 8, 8};
    // A one-pixel frame stretched over 8 x 8 is blended at its edges: compare the hue only.
    auto red = [&] { return (DuiLib::UITest::PixelAt(bmp.get(), 4, 4) >> 16) & 0xFF; };
    auto blue = [&] { return DuiLib::UITest::PixelAt(bmp.get(), 4, 4) & 0xFF; };
    ASSERT_TRUE(pic.Draw(0, rc, dc.get()));
    // GDI may batch drawing calls, so they are flushed before the bitmap's memory is touched
    // directly.
    GdiFlush();
    EXPECT_GT(red(), blue() + 20);   // #FFCC00
    // Zeroed pixels have equal red and blue, so a second draw that painted nothing would fail the
    // hue check.
    std::memset(bits, 0, 8 * 8 * 4);
    ASSERT_TRUE(pic.Draw(1, rc, dc.get()));
    GdiFlush();
    EXPECT_GT(blue(), red() + 20);   // #2060C0
    // Draw was given frame 1 without a SelectFrame call, so drawing also moves the selection.
    EXPECT_EQ(pic.GetCurrentFrame(), 1);
    DeleteFileW(path.c_str());
}
