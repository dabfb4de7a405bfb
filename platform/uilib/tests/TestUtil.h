// Shared helpers of the toolkit tests: paths under Wine and a small skinned window.
#pragma once
#include "UIlib.h"
#include <gtest/gtest.h>
#include <string>

namespace uitest {

// A Linux path as Wine sees it (drive Z: maps the root).
inline std::wstring WinPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += (*p == '/') ? L'\\' : (wchar_t)(unsigned char)*p;
    return w;
}

inline std::wstring DataDir() { return WinPath(ZQ_UILIB_TESTDATA) + L"\\"; }

// A top-level skinned window driven by its paint manager, the way the system's window
// base uses the toolkit: its own handling first, then the manager, then the default.
class TestWindow : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
public:
    explicit TestWindow(const wchar_t* skin) : m_skin(skin) {}
    LPCTSTR GetWindowClassName() const override { return L"ZqUITestWindow"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    void Notify(DuiLib::TNotifyUI& msg) override { m_notified.push_back(msg.sType ? msg.sType : L""); }
    void OnFinalMessage(HWND) override { m_final = true; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            DuiLib::CDialogBuilder b;
            DuiLib::CControlUI* root = b.Create(m_skin.c_str(), (UINT)0, nullptr, &m_pm);
            if (root) m_pm.AttachDialog(root);
            m_pm.AddNotifier(this);
            return 0;
        }
        if (uMsg == WM_CLOSE) {
            m_closedWith = (int)wParam;
            ::DestroyWindow(m_hWnd);
            return 0;
        }
        LRESULT lRes = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    DuiLib::CPaintManagerUI m_pm;
    std::wstring m_skin;
    std::vector<std::wstring> m_notified;
    bool m_final = false;
    int m_closedWith = -1;
};

} // namespace uitest
