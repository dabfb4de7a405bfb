// What the window tests share: a main module that owns the skin observer, an owner window, a
// skinned test window, message pumping and the screenshot folder.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ProgramFolder.h"
#include "StubMainMode.h"
#include "UIlib.h"
#include "testing/support/ScreenShot.h"
#include "logicbase/WindowImplBase.h"
#include "logicbase/XConfigData.h"

inline StubMainMode& TestMain() {
    static StubMainMode* main = [] {
        auto* m = new StubMainMode();
        XConfigData::Inst()->SetMainLogicMode(m);
        return m;
    }();
    return *main;
}

inline void Pump(DWORD ms = 0) { DuiLib::UITest::PumpMessages(ms); }

// A plain top-level window that owns the popups of a test.
class OwnerWindow {
public:
    OwnerWindow(int x, int y, int cx, int cy) {
        static bool registered = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"core_test_owner";
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        m_hWnd = CreateWindowExW(0, L"core_test_owner", L"owner", WS_POPUP | WS_VISIBLE, x, y, cx, cy,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~OwnerWindow() { if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    operator HWND() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

class TestWnd : public WindowImplBase {
public:
    TestWnd(ObserverImpl<int, SkinChangedParam>* observer, const wchar_t* className,
            const wchar_t* skin = L"core_test_wnd.xml")
        : WindowImplBase(observer), m_class(className), m_skin(skin) {}
    ~TestWnd() {
        if (IsWindow(GetHWND())) DestroyWindow(GetHWND());
    }
    LPCTSTR GetWindowClassName() const override { return m_class.c_str(); }
    std::wstring GetSkinFile() override { return m_skin; }
    void OnWindowInit() override {}
    HWND Make(HWND owner, int x = 100, int y = 100) {
        return Create(owner, L"", 0x96C80000, 0, x, y, 300, 200);
    }

private:
    std::wstring m_class;
    std::wstring m_skin;
};

inline RECT WindowRect(HWND hWnd) {
    RECT rc;
    GetWindowRect(hWnd, &rc);
    return rc;
}

inline RECT WorkArea() {
    RECT rc;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

// Screenshots go to <build>/screens, beside those of the other suites.
inline std::wstring ScreenFile(const wchar_t* name) {
    std::wstring folder = L"Z:" ZQ_CORE_SCREENS_DIR;
    for (auto& ch : folder) if (ch == L'/') ch = L'\\';
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

// Saves what the screen shows of a window (its shape included) as a PNG.
inline bool SaveWindowShot(HWND hWnd, const wchar_t* name) {
    SetWindowPos(hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(150);
    RECT rc = WindowRect(hWnd);
    InflateRect(&rc, 8, 8);  // a margin of desktop
    const bool ok = zqtest::SaveScreenRect(rc, ScreenFile(name).c_str());
    SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return ok;
}
