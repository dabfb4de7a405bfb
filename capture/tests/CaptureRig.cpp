/*
 * Gives the capture tests a screen whose every pixel can be calculated, a way to drive a blocking
 * capture dialog, and readers that reduce results to plain RGB. A test first puts up the pattern
 * window, so that the snapshot contains it, then blocks in the capture call while a driver thread
 * finds the dialog and sends it input. Afterwards the saved file or the clipboard is decoded into
 * a Picture and compared with the same colour function that painted the window. GDI+ must already
 * be started by the caller for the JPEG and PNG functions.
 */
#include "capture/tests/CaptureRig.h"

#include <gdiplus.h>

#include <thread>

#include "common/WinHandles.h"

namespace rig {

COLORREF PatternAt(int x, int y) {
    static const COLORREF palette[] = {RGB(230, 30, 30), RGB(30, 200, 40), RGB(20, 40, 220), RGB(240, 240, 40),
                                       RGB(250, 250, 250), RGB(10, 10, 10), RGB(30, 220, 230), RGB(220, 40, 220)};
    const int cx = (x + 12) / 16, cy = (y + 12) / 16;  // cells start at 100 + 16k
    // One cell to the right adds 3 and one cell down adds 5, modulo 8, so cells that share a side
    // never share a colour. At (100, 100) both cell numbers are 112 / 16 = 7, giving 56 % 8 = 0,
    // the first entry.
    return palette[(cx * 3 + cy * 5) % 8];
}

namespace {
LRESULT CALLBACK PatternProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        std::vector<uint32_t> bits(static_cast<size_t>(rc.right) * rc.bottom);
        for (int y = 0; y < rc.bottom; ++y) {
            for (int x = 0; x < rc.right; ++x) {
                const COLORREF c = PatternAt(x, y);
                // COLORREF keeps red in the low byte, while a 32-bit DIB keeps blue there, so the
                // channels are swapped.
                bits[static_cast<size_t>(y) * rc.right + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        }
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = rc.right;
        // A negative height makes the rows run from the top down, matching the order in which bits
        // was filled.
        bi.bmiHeader.biHeight = -rc.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        SetDIBitsToDevice(dc, 0, 0, rc.right, rc.bottom, 0, 0, 0, rc.bottom, bits.data(), &bi, DIB_RGB_COLORS);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == WM_ERASEBKGND) return 1;
    return DefWindowProcW(h, m, w, l);
}

// Dispatches this thread's messages for at least the given time, and drains the queue once even
// for 0. The unsigned subtraction stays right when the tick count wraps.
void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount() - start < ms);
}
}  // namespace

PatternWindow::PatternWindow() {
    // Tests create this window many times in one process, but a class name can be registered only
    // once per module, so a static does it on first use.
    static const bool registered = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = PatternProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"capture_test_pattern";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    m_hwnd = CreateWindowExW(WS_EX_TOPMOST, L"capture_test_pattern", L"pattern", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(m_hwnd);
    Pump(200);
}

PatternWindow::~PatternWindow() {
    if (m_hwnd) DestroyWindow(m_hwnd);
}

// Copies the path and looks for the file while the caller is still inside the callback, which
// shows that saving came first. Both vectors grow together, so an index means the same call in
// each.
void Recorder::OnGrabletSaved(const char* path) {
    paths.emplace_back(path);
    existedDuringCall.push_back(GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES);
}

namespace {
void Mouse(DWORD flags, int x, int y) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Absolute input runs from 0 to 65535 across the primary screen. With a width of 1920, x =
    // 1919 gives exactly 65535 and x = 0 gives 0.
    in.mi.dx = static_cast<LONG>((x * 65535LL + cx / 2) / (cx - 1));
    in.mi.dy = static_cast<LONG>((y * 65535LL + cy / 2) / (cy - 1));
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Sleep(25);
}
}  // namespace

void MoveTo(int x, int y) { Mouse(0, x, y); }

// Moves in ten steps so the target sees a real drag: from 300 to 100 the stops are 280, 260 and so
// on, ending exactly on 100. With release false the button stays down until the script calls
// LeftUp.
void Drag(int fromX, int fromY, int toX, int toY, bool release) {
    MoveTo(fromX, fromY);
    Mouse(MOUSEEVENTF_LEFTDOWN, fromX, fromY);
    for (int i = 1; i <= 10; ++i) MoveTo(fromX + (toX - fromX) * i / 10, fromY + (toY - fromY) * i / 10);
    if (release) LeftUp(toX, toY);
    Sleep(100);
}

void LeftUp(int x, int y) { Mouse(MOUSEEVENTF_LEFTUP, x, y); }

void Click(int x, int y) {
    MoveTo(x, y);
    Mouse(MOUSEEVENTF_LEFTDOWN, x, y);
    Mouse(MOUSEEVENTF_LEFTUP, x, y);
    Sleep(600);  // no double-click with what follows
}

// The presses are only about 50 ms apart, well inside the usual double-click time.
void DoubleClick(int x, int y) {
    MoveTo(x, y);
    for (int i = 0; i < 2; ++i) {
        Mouse(MOUSEEVENTF_LEFTDOWN, x, y);
        Mouse(MOUSEEVENTF_LEFTUP, x, y);
    }
    Sleep(100);
}

void RightClick(int x, int y) {
    MoveTo(x, y);
    Mouse(MOUSEEVENTF_RIGHTDOWN, x, y);
    Mouse(MOUSEEVENTF_RIGHTUP, x, y);
    Sleep(600);
}

void Key(WORD vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    Sleep(150);
}

namespace {
struct Found {
    HWND dialog = nullptr;
};
BOOL CALLBACK FindDialog(HWND h, LPARAM l) {
    wchar_t cls[32] = L"";
    GetClassNameW(h, cls, 32);
    RECT rc;
    GetWindowRect(h, &rc);
    // Message boxes share the class #32770, so the full screen width is what singles out the
    // capture dialog.
    if (IsWindowVisible(h) && lstrcmpW(cls, L"#32770") == 0 && rc.right - rc.left == GetSystemMetrics(SM_CXSCREEN)) {
        reinterpret_cast<Found*>(l)->dialog = h;
        return FALSE;
    }
    return TRUE;
}
HWND CaptureDialogOf(DWORD thread) {
    Found f;
    EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&f));
    return f.dialog;
}
}  // namespace

// The call stays on the calling thread, whose windows the driver searches by the id taken
// beforehand. If no dialog appears within about five seconds, the script never runs and leftOpen
// is still false.
int RunWithInput(const std::function<int()>& call, const std::function<void(HWND)>& script, bool* leftOpen) {
    const DWORD me = GetCurrentThreadId();
    bool open = false;
    std::thread driver([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 500 && !(dialog = CaptureDialogOf(me)); ++i) Sleep(10);
        if (!dialog) return;
        Sleep(300);  // shown and painted
        script(dialog);
        for (int i = 0; i < 200 && IsWindow(dialog); ++i) Sleep(10);
        if (IsWindow(dialog)) {
            open = true;
            // The first cancel may only remove a selection, so a second is needed to close the
            // dialog.
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    const int result = call();
    // The driver uses this function's locals by reference, so it must finish before open is read
    // or the function returns.
    driver.join();
    if (leftOpen) *leftOpen = open;
    Pump(50);
    return result;
}

// The decorated name is the 32-bit stdcall form with 8 bytes of arguments. The library stays
// loaded for the life of the process, and null comes back if it or the export is not found.
StartCatchScreenFn Export() {
    static const HMODULE dll = LoadLibraryW(L"Grablet.dll");
    return dll ? reinterpret_cast<StartCatchScreenFn>(reinterpret_cast<void*>(GetProcAddress(dll, "_StartCatchScreen@8"))) : nullptr;
}

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::string AnsiExeFolder() {
    std::wstring w = ExeFolder();
    // Separators are turned while the text is still wide. In code page 936 a character such as
    // U+4E57 ends in the byte 0x5C, which a replacement after conversion would take for a
    // backslash.
    for (wchar_t& c : w) {
        if (c == L'\\') c = L'/';
    }
    char out[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return out;
}

namespace {
// Drops the top byte so pixels compare directly with the pattern: 0xFFE61E1E becomes 0x00E61E1E.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
}  // namespace

bool ReadJpeg(const std::wstring& path, Picture& out) {
    Gdiplus::GpBitmap* image = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromFile(path.c_str(), &image) != Gdiplus::Ok) return false;
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(image, &w);
    Gdiplus::DllExports::GdipGetImageHeight(image, &h);
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.pixels.assign(static_cast<size_t>(w) * h, 0);
    for (UINT y = 0; y < h; ++y) {
        for (UINT x = 0; x < w; ++x) {
            Gdiplus::ARGB c = 0;
            Gdiplus::DllExports::GdipBitmapGetPixel(image, static_cast<INT>(x), static_cast<INT>(y), &c);
            out.pixels[static_cast<size_t>(y) * w + x] = Rgb(c);
        }
    }
    // GDI+ keeps the file open until the image is disposed.
    Gdiplus::DllExports::GdipDisposeImage(image);
    return true;
}

bool ReadClipboardBitmap(Picture& out) {
    if (!OpenClipboard(nullptr)) return false;
    bool ok = false;
    // The clipboard owns this handle, so it is read before CloseClipboard and never deleted here.
    // Without a bitmap the function returns false, which tests use to show that nothing was
    // captured.
    if (auto bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        BITMAP info = {};
        GetObjectW(bmp, sizeof info, &info);
        out.width = info.bmWidth;
        out.height = info.bmHeight;
        out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = out.width;
        bi.bmiHeader.biHeight = -out.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        zq::WindowDC screen(nullptr);
        ok = GetDIBits(screen.get(), bmp, 0, out.height, out.pixels.data(), &bi, DIB_RGB_COLORS) == out.height;
        for (uint32_t& p : out.pixels) p = Rgb(p);
    }
    CloseClipboard();
    return ok;
}

// Keeps a picture from an earlier capture from passing as the result of the next one.
void EmptyTheClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

bool SaveScreen(const wchar_t* name) {
    std::wstring folder = L"Z:" ZQ_CAPTURE_SCREENS;
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    zq::WindowDC screen(nullptr);
    zq::UniqueBitmap bmp(CreateCompatibleBitmap(screen.get(), cx, cy));
    zq::MemoryDC mem(CreateCompatibleDC(screen.get()));
    {
        // The inner scope ends before GDI+ receives the bitmap, which must not be selected into a
        // device context at that point.
        zq::SelectedObject use(mem.get(), bmp.get());
        BitBlt(mem.get(), 0, 0, cx, cy, screen.get(), 0, 0, SRCCOPY);
    }
    Gdiplus::GpBitmap* image = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bmp.get(), nullptr, &image) != Gdiplus::Ok) return false;
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    const bool saved = Gdiplus::DllExports::GdipSaveImageToFile(image, (folder + L"\\" + name).c_str(), &png, nullptr) == Gdiplus::Ok;
    Gdiplus::DllExports::GdipDisposeImage(image);
    return saved;
}

}  // namespace rig
