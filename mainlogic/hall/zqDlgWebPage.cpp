#include "mainlogic/hall/zqDlgWebPage.h"

#include <exdisp.h>
#include <oleauto.h>

#include <string>

#include "common/WinHandles.h"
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
    const std::string address = url ? url : "";
    // Nothing asked for: whatever the page shows stays.
    if (address.empty()) return;
    // Only web pages: a script or file address would run or open something on this machine.
    if (!IsHttpWebAddress(address)) {
        XClientCommon::DebugPrintf("zqDlgWebPage::ShowWebPage refused an address of scheme \"%s\"",
                                   WebAddressScheme(address).c_str());
        return;
    }
    // Bytes that are not UTF-8 (an ANSI address, a character cut at the field's end) would turn
    // into replacement characters and, for a 0x5C trail byte, a path separator: another page.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, address.c_str(), -1, nullptr, 0) == 0) {
        XClientCommon::DebugPrintf("zqDlgWebPage::ShowWebPage refused an address of %u bytes: not UTF-8",
                                   unsigned(address.size()));
        return;
    }
    const std::wstring wide = FromUtf8(address.c_str());
    // A cut address would open another page than the one asked for.
    if (MultiByteToWideChar(CP_UTF8, 0, address.c_str(), -1, nullptr, 0) - 1 != int(wide.size())) {
        XClientCommon::DebugPrintf("zqDlgWebPage::ShowWebPage refused an address of %u bytes: too long",
                                   unsigned(address.size()));
        return;
    }
    m_strUrl = address;

    // Without a browser object (none registered, or it could not be made) the page area stays
    // empty; the dialog itself is shown all the same.
    zq::ComPtr<IWebBrowser2> browser;
    if (!m_pBrowser || !m_pBrowser->GetControl(IID_IWebBrowser2, browser.put_void()) || !browser) return;
    // Silent: a script error of the page must not pop up boxes over the hall. Failures of the
    // browser's own calls change nothing for the user, so they are not acted on.
    browser->put_Silent(VARIANT_TRUE);
    BSTR target = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (!target) return;
    VARIANT none;
    VariantInit(&none);
    browser->Navigate(target, &none, &none, &none, &none);
    SysFreeString(target);
}
