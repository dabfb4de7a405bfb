#include "mainlogic/hall/zqDlgWebPage.h"

#include <string>

#include "logicbase/WebAddress.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/interfaces/IMainLogicMode.h"

using namespace DuiLib;

namespace {

constexpr size_t kTextChars = 511;   // of 512, the terminator included

// UTF-8 to UTF-16, cut at kTextChars units without splitting a surrogate pair.
std::wstring FromUtf8(const char* text) {
    if (!text || !*text) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(size_t(n) - 1);
    if (out.size() > kTextChars) {
        size_t cut = kTextChars;
        if (IS_HIGH_SURROGATE(out[cut - 1])) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace

zqDlgWebPage::zqDlgWebPage(ObserverImpl<int, SkinChangedParam>* observer, IMainLogicMode* owner)
    : WindowImplBase(observer), m_pOwner(owner), m_pBrowser(nullptr), m_pTitle(nullptr) {}

void zqDlgWebPage::Init() {
    m_pBrowser = static_cast<CActiveXUI*>(m_paintManager.FindControl(L"webpage_main_ie"));
    m_pTitle = m_paintManager.FindControl(L"zq.dlg.name");
    if (m_pBrowser) m_pBrowser->SetDelayCreate(false);
    WindowImplBase::Init();
}

void zqDlgWebPage::ShowWebPage(const char* title, const char* url) {
    if (!IsWindow(m_hWnd)) {
        HWND owner = m_pOwner ? m_pOwner->GetFrameHwnd() : nullptr;
        if (!Create(owner, L"", 0x96C80000, 0, 0, 0, 0, 0)) return;
    }
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::BringWindowToTop(m_hWnd);
    ShowWindows(true, false);
    CenterWindow_s(0, 0, 0);
    SetFocus(m_hWnd);
    SetActiveWindow(m_hWnd);
    ::BringWindowToTop(m_hWnd);
    SetForegroundWindow(m_hWnd);

    if (m_pTitle) m_pTitle->SetText(FromUtf8(title).c_str());
    Navigate(url);
}

void zqDlgWebPage::Navigate(const char* url) {
    m_strUrl.clear();
    const std::string address = url ? url : "";
    // Only web pages: a script or file address would run or open something on this machine.
    if (!IsHttpWebAddress(address)) {
        XClientCommon::DebugPrintf("zqDlgWebPage::ShowWebPage refused an address of scheme \"%s\"",
                                   WebAddressScheme(address).c_str());
        return;
    }
    // The browser control is given the page by the browser work, which is not built yet; the
    // accepted address is kept for it.
    m_strUrl = address;
}
