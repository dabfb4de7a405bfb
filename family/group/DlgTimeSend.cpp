/*
 * Edits the timed message and hands it over in two steps: the settings go to the data store, then
 * the host is told to switch timed sending on. ShowTimeSend creates the window once and rebuilds
 * the interval list on each call, while the text edit keeps its content. OnOk checks text and
 * selection, and on a failed check shows a tip and leaves both the dialog open and the store
 * untouched. The row index in the combo box is the index into kTimedSendIntervals, so the two must
 * keep the same order.
 */
#include "family/group/DlgTimeSend.h"

#include <cwchar>

#include "family/group/GroupHost.h"
#include "family/store/FamilyDataStore.h"

using namespace DuiLib;

namespace {

constexpr DWORD kDialogStyle = 0x10CF0000u;
constexpr int kIntervalCount = int(sizeof kTimedSendIntervals / sizeof kTimedSendIntervals[0]);

bool IsClick(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    return msg && msg->sType && wcscmp(msg->sType, L"click") == 0;
}

}  // namespace

zqDlgTimeSend::zqDlgTimeSend(FamilyDataStore* store) : m_pStore(store ? store : FamilyDataStore::Inst()) {}

// The window goes with the object: a window left behind would call into freed memory.
zqDlgTimeSend::~zqDlgTimeSend() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void zqDlgTimeSend::Init() {
    WindowImplBase::Init();
    if (CControlUI* close = m_paintManager.FindControl(L"ButtonUI_close")) {
        close->OnNotify += MakeDelegate(this, &zqDlgTimeSend::OnHide);
    }
    if (CControlUI* ok = m_paintManager.FindControl(L"ButtonUI_SetOk")) {
        ok->OnNotify += MakeDelegate(this, &zqDlgTimeSend::OnOk);
    }
    if (CControlUI* text = m_paintManager.FindControl(L"EditUI_TimeMsg")) {
        m_pText = static_cast<CRichEditUI*>(text->GetInterface(L"RichEdit"));
    }
    if (CControlUI* times = m_paintManager.FindControl(L"ComboUI_Times")) {
        m_pTimes = static_cast<CComboUI*>(times->GetInterface(L"Combo"));
    }
    if (m_pText) m_pText->SetLimitText(kTimedSendMaxChars);
}

bool zqDlgTimeSend::OnHide(void* param) {
    if (IsClick(param)) ShowWindow(false, true);
    return true;
}

void zqDlgTimeSend::ShowTimeSend() {
    if (!m_hWnd) {
        Create(m_pHost ? m_pHost->GetChatHwnd() : nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0);
        if (!m_hWnd) return;
        CenterWindow();
    }
    if (m_pTimes) {
        // Without this the rows would double on the second opening and their indexes would run
        // past the interval table.
        m_pTimes->RemoveAll();
        const int stored = m_pStore->GetTimedSendInterval();
        // A stored interval missing from the table falls back to row 0: 60 selects row 3, but 45
        // selects the 10 seconds.
        int selected = 0;
        for (int i = 0; i < kIntervalCount; ++i) {
            auto* item = new CListLabelElementUI;
            item->SetText(std::to_wstring(kTimedSendIntervals[i]).c_str());
            m_pTimes->Add(item);
            if (kTimedSendIntervals[i] == stored) selected = i;
        }
        m_pTimes->SelectItem(selected);
    }
    ShowWindow(true, true);
}

bool zqDlgTimeSend::OnOk(void* param) {
    if (!IsClick(param)) return true;
    const std::wstring text = m_pText ? std::wstring(m_pText->GetText().GetData()) : std::wstring();
    // A missing combo box gives -1, the same as no selection, and ends in the tip about choosing a
    // time.
    const int selected = m_pTimes ? m_pTimes->GetCurSel() : -1;
    // Exactly 200 characters pass and 201 are refused.
    if (text.size() > size_t(kTimedSendMaxChars)) {
        wchar_t tip[64];
        swprintf(tip, 64, L"内容长度不能超过%d", kTimedSendMaxChars);
        familygroup::ShowTip(tip, m_hWnd);
    } else if (text.empty()) {
        familygroup::ShowTip(L"请输入定时发送的内容", m_hWnd);
    } else if (selected < 0 || selected >= kIntervalCount) {
        familygroup::ShowTip(L"设置失败，请选择发送时间", m_hWnd);
    } else {
        // The store is written before the host is called, so the new interval and text are already
        // there when sending is switched on.
        m_pStore->SetTimedSendOn(true);
        m_pStore->SetTimedSendInterval(kTimedSendIntervals[selected]);
        m_pStore->SetTimedSendText(text);
        if (m_pHost) m_pHost->SetTimedSend(true);
        ShowWindow(false, true);
    }
    return true;
}
