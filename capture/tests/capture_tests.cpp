// The capture call under real input: a drag selects, a double-click inside saves, right
// clicks and Escape cancel, Enter ends without a capture. The picture behind the dialog is
// known, so the saved JPEG and the clipboard's bitmap are checked against it.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cstdlib>
#include <ctime>

#include "capture/CatchScreenDlg.h"
#include "capture/GrabletHolders.h"
#include "capture/ProgramFolder.h"
#include "capture/tests/CaptureRig.h"

namespace {

class GdiplusForDecoding : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};
const auto* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusForDecoding);

const char kFamily[] = "ZqImGrablet\\Family";

void MakeFolders() {
    CreateDirectoryW((rig::ExeFolder() + L"ZqImGrablet").c_str(), nullptr);
    CreateDirectoryW((rig::ExeFolder() + L"ZqImGrablet\\Family").c_str(), nullptr);
}

std::wstring Wide(const std::string& ansi) {
    wchar_t out[1024] = L"";
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out, 1024);
    return out;
}

// Every pixel equals the screen's pattern at the picture's origin.
void ExpectExactly(const rig::Picture& pic, int originX, int originY, const char* what) {
    int wrong = 0;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            const COLORREF c = rig::PatternAt(originX + x, originY + y);
            const uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            if (pic.At(x, y) != want && wrong++ < 3) ADD_FAILURE() << what << ": pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

// JPEG is lossy: inside each 16-pixel cell, away from its borders, the colour must be close.
void ExpectClose(const rig::Picture& pic, int originX, int originY) {
    int wrong = 0;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            if (x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13) continue;
            const COLORREF c = rig::PatternAt(originX + x, originY + y);
            const uint32_t got = pic.At(x, y);
            const int d = std::max({std::abs(int((got >> 16) & 0xFF) - GetRValue(c)),
                                    std::abs(int((got >> 8) & 0xFF) - GetGValue(c)),
                                    std::abs(int(got & 0xFF) - GetBValue(c))});
            if (d > 40 && wrong++ < 3) ADD_FAILURE() << "JPEG pixel " << x << "," << y << " off by " << d;
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct Outcome {
    int result = -1;
    bool leftOpen = false;
    rig::Recorder recorder;
    int64_t before = 0, after = 0;
};

Outcome Capture(const std::function<void(HWND)>& script, const char* folder = kFamily) {
    Outcome o;
    rig::PatternWindow behind;
    rig::EmptyTheClipboard();
    auto start = rig::Export();
    EXPECT_NE(start, nullptr) << "Grablet.dll exports \"_StartCatchScreen@8\"";
    if (!start) return o;
    o.before = _time64(nullptr);
    o.result = rig::RunWithInput([&] { return start(&o.recorder, folder); }, script, &o.leftOpen);
    o.after = _time64(nullptr);
    EXPECT_FALSE(o.leftOpen) << "the script should have ended the dialog";
    return o;
}

// The saved file's name: the program folder with "/", the caller's folder, the seconds.
void ExpectSavedName(const Outcome& o, const std::string& folder) {
    ASSERT_EQ(o.recorder.paths.size(), 1u);
    const std::string& path = o.recorder.paths[0];
    const std::string head = rig::AnsiExeFolder() + folder + "\\ZqIM_Grablet";
    ASSERT_EQ(path.compare(0, head.size(), head), 0) << path;
    ASSERT_GT(path.size(), head.size() + 4);
    EXPECT_EQ(path.substr(path.size() - 4), ".jpg");
    const int64_t t = std::atoll(path.substr(head.size(), path.size() - 4 - head.size()).c_str());
    EXPECT_GE(t, o.before);
    EXPECT_LE(t, o.after);
    EXPECT_TRUE(o.recorder.existedDuringCall[0]) << "the file is written before the callback";
}

}  // namespace

TEST(CaptureSelect, BackwardDragAndDoubleClickSaveTheNormalisedSelection) {
    MakeFolders();
    Outcome o = Capture([](HWND) {
        rig::Drag(300, 300, 150, 150, false);
        EXPECT_TRUE(rig::SaveScreen(L"capture_drag.png"));  // the selection while it is drawn
        rig::MoveTo(100, 100);
        rig::LeftUp(100, 100);
        Sleep(100);
        rig::DoubleClick(200, 200);
    });
    EXPECT_EQ(o.result, 1);
    ExpectSavedName(o, kFamily);
    if (o.recorder.paths.empty()) return;
    // (304, 304) to (100, 100): the first corner lies 4 pixels past the press.
    rig::Picture jpeg;
    ASSERT_TRUE(rig::ReadJpeg(Wide(o.recorder.paths[0]), jpeg));
    EXPECT_EQ(jpeg.width, 204);
    EXPECT_EQ(jpeg.height, 204);
    ExpectClose(jpeg, 100, 100);
    rig::Picture clip;
    ASSERT_TRUE(rig::ReadClipboardBitmap(clip));
    EXPECT_EQ(clip.width, 204);
    EXPECT_EQ(clip.height, 204);
    ExpectExactly(clip, 100, 100, "clipboard");
}

// The tracker's own drag loop under real input: a handle resizes, the inside moves, and a
// press outside the selection neither starts a new one nor moves it.
TEST(CaptureSelect, HandlesResizeTheInsideMovesAndOutsideChangesNothing) {
    MakeFolders();
    struct Case {
        const char* what;
        int fromX, fromY, toX, toY;
        int left, top, width, height;
    } cases[] = {
        {"bottom-right handle", 306, 306, 356, 336, 100, 100, 254, 234},
        {"the inside", 200, 200, 220, 210, 120, 110, 204, 204},
        {"a press outside", 500, 500, 600, 650, 100, 100, 204, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = Capture([&](HWND) {
            rig::Drag(300, 300, 100, 100);
            rig::Drag(c.fromX, c.fromY, c.toX, c.toY);
            rig::DoubleClick(c.left + 50, c.top + 50);
        });
        EXPECT_EQ(o.result, 1);
        ASSERT_EQ(o.recorder.paths.size(), 1u);
        rig::Picture jpeg, clip;
        ASSERT_TRUE(rig::ReadJpeg(Wide(o.recorder.paths[0]), jpeg));
        EXPECT_EQ(jpeg.width, c.width);
        EXPECT_EQ(jpeg.height, c.height);
        ASSERT_TRUE(rig::ReadClipboardBitmap(clip));
        EXPECT_EQ(clip.width, c.width);
        EXPECT_EQ(clip.height, c.height);
        ExpectExactly(clip, c.left, c.top, c.what);
    }
}

TEST(CaptureSelect, SelectionPastTheRightAndBottomEdgesIsCut) {
    MakeFolders();
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Pressed at the last pixel, the first corner lies 4 pixels past the screen.
    Outcome o = Capture([&](HWND) {
        rig::Drag(cx - 1, cy - 1, cx - 100, cy - 100);
        rig::DoubleClick(cx - 50, cy - 50);
    });
    EXPECT_EQ(o.result, 1);
    ASSERT_EQ(o.recorder.paths.size(), 1u);
    rig::Picture jpeg, clip;
    ASSERT_TRUE(rig::ReadJpeg(Wide(o.recorder.paths[0]), jpeg));
    EXPECT_EQ(jpeg.width, 100);
    EXPECT_EQ(jpeg.height, 100);
    ASSERT_TRUE(rig::ReadClipboardBitmap(clip));
    EXPECT_EQ(clip.width, 100);
    ExpectExactly(clip, cx - 100, cy - 100, "clipboard");
}

TEST(CaptureEnd, CancelRemovesTheSelectionFirstThenCloses) {
    struct Case {
        const char* what;
        std::function<void()> cancel;
    } cases[] = {
        {"right click", [] { rig::RightClick(200, 200); }},
        {"Escape", [] { rig::Key(VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool openAfterFirst = false;
        Outcome o = Capture([&](HWND dialog) {
            rig::Drag(300, 300, 100, 100);
            c.cancel();
            openAfterFirst = IsWindow(dialog) && IsWindowVisible(dialog);
            c.cancel();
        });
        EXPECT_TRUE(openAfterFirst) << "the first cancel only removes the selection";
        EXPECT_EQ(o.result, 0);
        EXPECT_TRUE(o.recorder.paths.empty());
        rig::Picture clip;
        EXPECT_FALSE(rig::ReadClipboardBitmap(clip)) << "nothing was captured";
    }
}

TEST(CaptureEnd, EnterEndsWithOneAndNoCapture) {
    Outcome o = Capture([](HWND) {
        rig::Drag(300, 300, 100, 100);
        rig::Key(VK_RETURN);
    });
    EXPECT_EQ(o.result, 1);
    EXPECT_TRUE(o.recorder.paths.empty());
    rig::Picture clip;
    EXPECT_FALSE(rig::ReadClipboardBitmap(clip));
}

// A save that cannot be made calls nobody back, yet the clipboard holds the picture and the
// call still counts as done. A folder whose name ends in a trail byte 0x5C is kept byte for byte.
TEST(CaptureSave, FolderDecidesTheFileAndAFailedSaveCallsNoOne) {
    MakeFolders();
    CreateDirectoryW((rig::ExeFolder() + L"ZqImGrablet\\\u4E57").c_str(), nullptr);  // 0x81 0x5C in code page 936
    struct Case {
        const char* folder;
        bool saved;
    } cases[] = {
        {"NoSuchFolder\\Family", false},
        {"ZqImGrablet\\\x81\x5C", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Outcome o = Capture([](HWND) {
            rig::Drag(300, 300, 100, 100);
            rig::DoubleClick(200, 200);
        }, c.folder);
        EXPECT_EQ(o.result, 1);
        rig::Picture clip;
        ASSERT_TRUE(rig::ReadClipboardBitmap(clip));
        EXPECT_EQ(clip.width, 204);
        if (!c.saved) {
            EXPECT_TRUE(o.recorder.paths.empty());
            continue;
        }
        ExpectSavedName(o, c.folder);
        if (o.recorder.paths.empty()) continue;
        const std::string name = o.recorder.paths[0].substr(o.recorder.paths[0].rfind('\\') + 1);
        EXPECT_NE(GetFileAttributesW((rig::ExeFolder() + L"ZqImGrablet\\\u4E57\\" + Wide(name)).c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
}

TEST(CaptureProgramFolder, SeparatorsTurnedBeforeTheConversion) {
    struct Case {
        std::wstring module;
        bool ok;
        std::string folder;
    } cases[] = {
        {L"C:\\Game\\zqFamilyGroupExe.exe", true, "C:/Game/"},
        {L"C:\\\u6E38\u620F\\\u4E57\\zq.exe", true, "C:/\xD3\xCE\xCF\xB7/\x81\x5C/"},  // the 0x5C byte stays
        {L"C:\\\u0E01\\zq.exe", false, ""},                                               // not in code page 936
        {L"C:\\" + std::wstring(300, L'a') + L"\\zq.exe", true, "C:/" + std::string(300, 'a') + "/"},
        {L"zq.exe", false, ""},
    };
    for (const Case& c : cases) {
        std::string got = "unchanged";
        EXPECT_EQ(grablet::AnsiProgramFolder(c.module, got), c.ok) << c.folder;
        if (c.ok) {
            EXPECT_EQ(got, c.folder);
        }
    }
    EXPECT_EQ(grablet::ProgramFolder(), rig::AnsiExeFolder());
}

// A machine whose ANSI code page is UTF-8 takes no "no best fit" flag nor a lossy flag: the
// conversion must still work there, and a lone surrogate must still fail it.
TEST(CaptureProgramFolder, Utf8AnsiCodePage) {
    struct Case {
        std::wstring module;
        bool ok;
        std::string folder;
    } cases[] = {
        {L"C:\\\u6E38\u620F\\zq.exe", true, "C:/\xE6\xB8\xB8\xE6\x88\x8F/"},
        {L"C:\\\u0E01\\zq.exe", true, "C:/\xE0\xB8\x81/"},
        {std::wstring(L"C:\\a") + wchar_t(0xD800) + L"z\\zq.exe", false, ""},  // a lone surrogate
    };
    for (const Case& c : cases) {
        std::string got = "unchanged";
        EXPECT_EQ(grablet::AnsiProgramFolder(c.module, got, CP_UTF8), c.ok) << c.folder;
        EXPECT_EQ(got, c.ok ? c.folder : "unchanged");
    }
}

// The same dialog code linked into this executable with the same resources, so its holders'
// count can be read: no capture leaves a GDI object or DC behind, however it ends.
TEST(CaptureResources, NoGdiObjectSurvivesFiveCaptures) {
    MakeFolders();
    rig::PatternWindow behind;
    const std::function<void()> endings[] = {
        [] { rig::DoubleClick(200, 200); },
        [] { rig::RightClick(200, 200); rig::RightClick(200, 200); },
        [] { rig::Key(VK_RETURN); },
        [] { rig::Key(VK_ESCAPE); rig::Key(VK_ESCAPE); },
        [] { rig::Drag(306, 306, 340, 340); rig::DoubleClick(200, 200); },
    };
    ASSERT_EQ(grablet::LiveGdiObjects().load(), 0);
    for (const auto& end : endings) {
        rig::Recorder recorder;
        int during = 0;
        bool leftOpen = false;
        rig::RunWithInput([&] { return grablet::RunCatchScreen(GetModuleHandleW(nullptr), &recorder, kFamily); },
                          [&](HWND) {
                              rig::Drag(300, 300, 100, 100);
                              during = grablet::LiveGdiObjects().load();
                              end();
                          },
                          &leftOpen);
        EXPECT_FALSE(leftOpen);
        EXPECT_GT(during, 0) << "the snapshot and the pens are counted while the dialog runs";
        EXPECT_EQ(grablet::LiveGdiObjects().load(), 0);
    }
}

namespace {
// Another capture started from a message the running capture's loop dispatches, as a second
// click on a screenshot button would.
struct NestedStarter {
    int result = -2;
    rig::Recorder recorder;
    HWND window = nullptr;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<NestedStarter*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_APP && self) {
            self->result = grablet::RunCatchScreen(GetModuleHandleW(nullptr), &self->recorder, kFamily);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    NestedStarter() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"NestedCaptureStarter";
        RegisterClassW(&wc);
        window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~NestedStarter() { DestroyWindow(window); }
};

BOOL CALLBACK FindOtherDialog(HWND hwnd, LPARAM lParam) {
    auto* found = reinterpret_cast<std::pair<HWND, HWND>*>(lParam);
    wchar_t cls[16] = L"";
    GetClassNameW(hwnd, cls, 16);
    if (hwnd != found->first && IsWindowVisible(hwnd) && lstrcmpW(cls, L"#32770") == 0) {
        found->second = hwnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// A capture started while one runs runs on its own to its end; the first then carries on with
// its selection, and neither leaves a GDI object behind.
TEST(CaptureResources, CaptureStartedWhileOneRuns) {
    MakeFolders();
    rig::PatternWindow behind;
    NestedStarter nested;
    ASSERT_NE(nested.window, nullptr);
    const DWORD thread = GetCurrentThreadId();
    rig::Recorder outer;
    bool leftOpen = false, nestedShown = false;
    const int result = rig::RunWithInput(
        [&] { return grablet::RunCatchScreen(GetModuleHandleW(nullptr), &outer, kFamily); },
        [&](HWND dialog) {
            rig::Drag(300, 300, 100, 100);
            PostMessageW(nested.window, WM_APP, 0, 0);
            std::pair<HWND, HWND> found{dialog, nullptr};
            for (int i = 0; i < 300 && !found.second; ++i) {
                Sleep(10);
                EnumThreadWindows(thread, FindOtherDialog, reinterpret_cast<LPARAM>(&found));
            }
            nestedShown = found.second != nullptr;
            if (!nestedShown) return;
            Sleep(300);
            rig::Key(VK_ESCAPE);  // no selection there: it closes
            for (int i = 0; i < 300 && IsWindow(found.second); ++i) Sleep(10);
            Sleep(200);
            rig::DoubleClick(200, 200);
        },
        &leftOpen);
    EXPECT_TRUE(nestedShown);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(nested.result, 0);
    EXPECT_TRUE(nested.recorder.paths.empty());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(outer.paths.size(), 1u) << "the first capture kept its selection";
    EXPECT_EQ(grablet::LiveGdiObjects().load(), 0);
}
