// What the updater window's tests share: a recorder in place of the message boxes, the
// folders of the test run, and a screenshot of a window saved as PNG.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Puts the recorder in place of the real boxes for the life of the object.
class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    std::vector<RecordedBox> Boxes() const;

private:
    static int WINAPI Record(HWND owner, const char* text, const char* caption, UINT type);
    void* previous_;
};

// The folder of the running test executable, with a trailing backslash.
std::string ExeFolder();
// The build folder (the parent of the tests folder), with a trailing backslash.
std::string BuildFolder();

// Saves what the screen shows of the window (its rectangle) as a PNG file.
bool SaveWindowScreenshot(HWND hwnd, const std::wstring& pngPath);

// Runs `fn` until it returns true or `timeoutMs` passes, pumping this thread's messages.
bool WaitFor(DWORD timeoutMs, bool (*fn)(void*), void* arg);
