// What the capture tests share: a full-screen window showing a known picture, real input
// sent from a second thread while the capture call runs on the test's thread, a recording
// callback, and readers for the saved JPEG and the clipboard's bitmap.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/Grablet.h"

namespace rig {

// The known picture: 16-pixel cells of strongly different colours, whose borders fall on
// x and y = 100 + 16k, so a JPEG cut from (100, 100) codes each of its blocks in one colour.
COLORREF PatternAt(int x, int y);

// A topmost window over the whole screen painting the pattern; it is what lies "behind" the
// capture dialog when the snapshot is taken.
class PatternWindow {
public:
    PatternWindow();
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

private:
    HWND m_hwnd = nullptr;
};

struct Recorder : IGrabletCallBack {
    std::vector<std::string> paths;
    std::vector<bool> existedDuringCall;
    void OnGrabletSaved(const char* path) override;
};

// Real input, in screen coordinates.
void MoveTo(int x, int y);
void Drag(int fromX, int fromY, int toX, int toY, bool release = true);
void LeftUp(int x, int y);
void Click(int x, int y);
void DoubleClick(int x, int y);
void RightClick(int x, int y);
void Key(WORD vk);

// Runs `call` (the capture call) on this thread while `script` sends input from another
// thread once the capture dialog is on screen. A dialog still open after the script is
// closed with two cancels, and the test is told so through `leftOpen`.
int RunWithInput(const std::function<int()>& call, const std::function<void(HWND)>& script, bool* leftOpen = nullptr);

// The export, found by its exact name in Grablet.dll.
StartCatchScreenFn Export();

// The test executable's folder with "/" and a final "/", in the ANSI code page.
std::string AnsiExeFolder();
std::wstring ExeFolder();

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row from the top
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool ReadJpeg(const std::wstring& path, Picture& out);
bool ReadClipboardBitmap(Picture& out);
void EmptyTheClipboard();

// Saves the whole screen as a PNG under the build's screens folder.
bool SaveScreen(const wchar_t* name);

}  // namespace rig
