// What the family UI tests share: GDI+ and COM for the whole run, the program folder, real
// mouse input through SendInput, message pumping, the family log and screenshots.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UIlib.h"
#include "common/WinHandles.h"
#include "family/ui/ChatHelpers.h"
#include "testing/support/ScreenShot.h"

namespace uitest {

// GDI+ and COM as the host starts them, for every test of the executable.
class ProcessEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        CoInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        DuiLib::CPaintManagerUI::SetResourcePath((ProgramDir() + L"ClientRes\\").c_str());
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(m_token);
        CoUninitialize();
    }
    // The test executable's folder (it plays the program folder), with a backslash.
    static std::wstring ProgramDir() {
        wchar_t path[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring s(path, n);
        return s.substr(0, s.find_last_of(L'\\') + 1);
    }

private:
    ULONG_PTR m_token = 0;
};

inline std::wstring ProgramDir() { return ProcessEnvironment::ProgramDir(); }
inline std::wstring FaceFile(int n) { return ProgramDir() + L"ClientRes\\Face\\" + std::to_wstring(n) + L".gif"; }

inline void Pump(DWORD ms = 0) { DuiLib::UITest::PumpMessages(ms); }

// Real input: the cursor moves there and the system turns it into the messages of whatever
// window lies under it.
inline void SendMouse(DWORD flags, POINT screen) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((screen.x * 65535LL + cx / 2) / (cx - 1));
    in.mi.dy = static_cast<LONG>((screen.y * 65535LL + cy / 2) / (cy - 1));
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
}
inline void MoveMouse(POINT screen) {
    SendMouse(0, screen);
    Pump(60);
}
inline void ClickAt(POINT screen) {
    MoveMouse(screen);
    SendMouse(MOUSEEVENTF_LEFTDOWN, screen);
    Pump(40);
    SendMouse(MOUSEEVENTF_LEFTUP, screen);
    Pump(80);
}
inline POINT ScreenPoint(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
}
inline POINT ScreenCenter(HWND hwnd, const RECT& client) {
    return ScreenPoint(hwnd, POINT{(client.left + client.right) / 2, (client.top + client.bottom) / 2});
}

// A plain top-level window that stands for the chat window: it records the private messages
// posted to it.
class RecordingOwner {
public:
    RecordingOwner(int x, int y, int cx, int cy) {
        static const bool registered = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"family_ui_test_owner";
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        m_hwnd = CreateWindowExW(0, L"family_ui_test_owner", L"owner", WS_POPUP | WS_VISIBLE, x, y, cx, cy, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), this);
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingOwner() {
        if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
    }
    RecordingOwner(const RecordingOwner&) = delete;
    RecordingOwner& operator=(const RecordingOwner&) = delete;
    operator HWND() const { return m_hwnd; }

    struct Posted {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::wstring senderData;  // the sender control's user data when the message arrived
    };
    std::vector<Posted> posted;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<RecordingOwner*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && m >= 0x700 && m < 0x900) {
            Posted p{m, w, l, L""};
            if (m == 0x7F0 && l) p.senderData = reinterpret_cast<DuiLib::CControlUI*>(l)->GetUserData().GetData();
            self->posted.push_back(p);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    HWND m_hwnd;
};

// The family log of today, from the program folder's "Log" folder (made when missing).
inline std::string FamilyLogPath() {
    const std::wstring dir = ProgramDir() + L"Log";
    CreateDirectoryW(dir.c_str(), nullptr);
    SYSTEMTIME st;
    GetLocalTime(&st);
    char name[64];
    wsprintfA(name, "\\Family_%04d-%02d-%02d.txt", st.wYear, st.wMonth, st.wDay);
    char narrow[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, dir.c_str(), -1, narrow, MAX_PATH, nullptr, nullptr);
    return std::string(narrow) + name;
}
inline std::vector<std::string> ReadLogMessages(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t mark = line.find("]--");
        out.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
    }
    return out;
}

inline std::wstring ScreenFile(const wchar_t* name) {
    std::wstring folder = L"Z:" ZQ_FAMILY_UI_SCREENS;
    for (auto& ch : folder) {
        if (ch == L'/') ch = L'\\';
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

// Saves what the screen shows around the given screen rectangle (with a margin) as a PNG.
// The windows shown are raised and repainted first: the screen holds only what was drawn.
inline bool SaveScreenShot(RECT rc, const wchar_t* name, std::vector<HWND> windows = {}, int margin = 10) {
    for (HWND h : windows) {
        SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    Pump(150);
    InflateRect(&rc, margin, margin);
    return zqtest::SaveScreenRect(rc, ScreenFile(name).c_str());
}

// Saves what a window's paint manager draws at its window's size as a PNG (the screen of a
// window with a tooltip open cannot always be read back under Wine).
inline bool SaveRendered(DuiLib::CPaintManagerUI& pm, const wchar_t* name) {
    RECT rc;
    GetClientRect(pm.GetPaintWindow(), &rc);
    zq::UniqueBitmap bmp(DuiLib::UITest::Render(&pm, rc.right, rc.bottom));
    return bmp && DuiLib::UITest::SaveBitmap(bmp.get(), ScreenFile(name).c_str());
}
inline RECT WindowRect(HWND h) {
    RECT rc;
    GetWindowRect(h, &rc);
    return rc;
}
inline RECT WorkArea() {
    RECT rc;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

}  // namespace uitest
