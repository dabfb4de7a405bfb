/*
 * Lets tests watch the updater's window without a person at the screen. BoxRecorder swaps the
 * message box function and collects calls in a global list, since the callback is a plain function
 * without an object. The other helpers find folders, capture a window from the screen and wait
 * while messages are pumped.
 */
#include "updater/app/tests/AppTestSupport.h"

#include <gdiplus.h>

#include "updater/UpdateShared.h"

namespace {
std::mutex g_boxLock;
std::vector<RecordedBox> g_boxes;
}  // namespace

BoxRecorder::BoxRecorder() {
    std::lock_guard<std::mutex> guard(g_boxLock);
    // Recorders share one list, so a new one starts by emptying it.
    g_boxes.clear();
    previous_ = reinterpret_cast<void*>(SetUpdaterMessageBox(&BoxRecorder::Record));
}

BoxRecorder::~BoxRecorder() { SetUpdaterMessageBox(reinterpret_cast<UpdaterMessageBoxFn>(previous_)); }

std::vector<RecordedBox> BoxRecorder::Boxes() const {
    std::lock_guard<std::mutex> guard(g_boxLock);
    return g_boxes;
}

int WINAPI BoxRecorder::Record(HWND owner, const char* text, const char* caption, UINT type) {
    std::lock_guard<std::mutex> guard(g_boxLock);
    // A null text or caption is stored as an empty string, which std::string needs. The IDOK below
    // answers at once, so the calling code goes on without blocking.
    g_boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

std::string ExeFolder() {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of('\\') + 1);
}

std::string BuildFolder() {
    std::string tests = ExeFolder();
    // Without the trailing backslash the next search finds the parent: "C:\b\tests\" becomes
    // "C:\b\tests" and then "C:\b\".
    tests.pop_back();
    return tests.substr(0, tests.find_last_of('\\') + 1);
}

bool SaveWindowScreenshot(HWND hwnd, const std::wstring& pngPath) {
    RECT rc{};
    if (!GetWindowRect(hwnd, &rc)) return false;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
    // GDI+ must not be given a bitmap that is still selected into a device context.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    bool saved = false;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
        Gdiplus::GpBitmap* image = nullptr;
        if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok) {
            // The PNG encoder.
            const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
            saved = Gdiplus::DllExports::GdipSaveImageToFile(image, pngPath.c_str(), &png, nullptr) == Gdiplus::Ok;
            // GDI+ objects must be disposed of before GdiplusShutdown.
            Gdiplus::DllExports::GdipDisposeImage(image);
        }
        Gdiplus::GdiplusShutdown(token);
    }
    DeleteObject(bitmap);
    return saved;
}

bool WaitFor(DWORD timeoutMs, bool (*fn)(void*), void* arg) {
    const DWORD start = GetTickCount();
    for (;;) {
        // Tested before the clock, so even a timeout of 0 runs `fn` once.
        if (fn(arg)) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
}
