#include "family/group/DlgGroupSetUp.h"

#include <cstring>

#include "family/group/GroupHost.h"
#include "family/protocol/FamilyMessages.h"
#include "family/protocol/FamilyText.h"
#include "family/store/FamilyDataStore.h"

using namespace DuiLib;

namespace {

constexpr DWORD kDialogStyle = 0x10CF0000u;   // WS_VISIBLE | WS_OVERLAPPEDWINDOW
constexpr UINT kNoticeMaxChars = 40;
constexpr UINT kSignatureMaxChars = 30;
constexpr size_t kTextMaxBytes = 126;        // of a 128-byte field

bool IsClick(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    return msg && msg->sType && wcscmp(msg->sType, L"click") == 0;
}

void LimitEdit(CControlUI* control, UINT chars) {
    if (!control) return;
    if (auto* edit = static_cast<CEditUI*>(control->GetInterface(L"Edit"))) edit->SetMaxChar(chars);
    else if (auto* rich = static_cast<CRichEditUI*>(control->GetInterface(L"RichEdit"))) rich->SetLimitText(int(chars));
}

// A field's text as received (up to its first zero), and its wide form for the edit: from the
// UTF-8 itself, so a character the ANSI code page lacks is shown and kept; from the ANSI copy
// when the bytes are no valid UTF-8.
void Received(const char* utf8, size_t n, const char* ansi, std::string& original, std::wstring& shown) {
    original.assign(utf8, strnlen(utf8, n));
    if (!familygroup::Utf8ToWide(utf8, n, shown)) shown = familygroup::AnsiToWide(ansi);
}

// What goes back for one field: the original bytes when the edit still shows them, else the
// edit's text as UTF-8 cut on a character boundary.
std::string Outgoing(const std::wstring& typed, const std::wstring& shown, const std::string& original) {
    if (typed == shown) return original;
    std::string utf8 = familygroup::WideToUtf8(typed);
    utf8.resize(Utf8CutLength(utf8.data(), utf8.size(), kTextMaxBytes));
    return utf8;
}

}  // namespace

zqDlgGroupSetUp::zqDlgGroupSetUp(IMainLogicMode* mainMode, FamilyDataStore* store)
    : WindowImplBase(mainMode ? mainMode->GetSkinObserver() : nullptr), m_pMainMode(mainMode),
      m_pStore(store ? store : FamilyDataStore::Inst()) {}

// The window goes with the object: a window left behind would call into freed memory.
zqDlgGroupSetUp::~zqDlgGroupSetUp() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void zqDlgGroupSetUp::Init() {
    WindowImplBase::Init();
    for (const wchar_t* name : {L"ButtonUI_close", L"ButtonUI_SetCancel"}) {
        if (CControlUI* c = m_paintManager.FindControl(name)) c->OnNotify += MakeDelegate(this, &zqDlgGroupSetUp::OnHide);
    }
    if (CControlUI* ok = m_paintManager.FindControl(L"ButtonUI_SetOk")) {
        ok->OnNotify += MakeDelegate(this, &zqDlgGroupSetUp::OnOk);
    }
    m_pNotice = m_paintManager.FindControl(L"EditUI_GongGao");
    m_pSignature = m_paintManager.FindControl(L"EditUI_QianMing");
    if (CControlUI* option = m_paintManager.FindControl(L"OptionUI_CheckAutoJoin")) {
        m_pAutoJoin = static_cast<COptionUI*>(option->GetInterface(L"Option"));
    }
    if (m_pAutoJoin) {
        m_pAutoJoin->OnNotify += MakeDelegate(this, &zqDlgGroupSetUp::OnOption);
        m_pAutoJoin->Selected(false, false);
    }
    LimitEdit(m_pNotice, kNoticeMaxChars);
    LimitEdit(m_pSignature, kSignatureMaxChars);
}

bool zqDlgGroupSetUp::OnHide(void* param) {
    if (IsClick(param)) ShowWindow(false, true);
    return true;
}

std::wstring zqDlgGroupSetUp::EditText(CControlUI* edit) const {
    return edit ? std::wstring(edit->GetText().GetData()) : std::wstring();
}

void zqDlgGroupSetUp::ShowSetUp() {
    if (!m_hWnd) {
        Create(m_pHost ? m_pHost->GetChatHwnd() : nullptr, L"", kDialogStyle, 0, 0, 0, 0, 0);
        if (!m_hWnd) return;
        CenterWindow();
    }
    FamilyGroupRecord group;
    FamilyGroupTexts texts;
    m_filled = m_pStore->GetOwnMasterGroup(group) && m_pStore->GetGroupTextsUtf8(group.uGroupID, texts);
    if (m_filled) {
        m_filledGroup = group.uGroupID;
        Received(texts.notice, sizeof texts.notice, group.szNotice, m_originalNotice, m_shownNotice);
        Received(texts.signature, sizeof texts.signature, group.szSignature, m_originalSignature, m_shownSignature);
    } else {
        m_originalNotice.clear();
        m_originalSignature.clear();
        m_shownNotice.clear();
        m_shownSignature.clear();
    }
    if (m_pNotice) m_pNotice->SetText(m_shownNotice.c_str());
    if (m_pSignature) m_pSignature->SetText(m_shownSignature.c_str());
    ShowWindow(true, true);
    RefreshOption();
}

void zqDlgGroupSetUp::RefreshOption() {
    if (!m_pAutoJoin) return;
    FamilyGroupRecord group;
    if (!m_pStore->GetOwnMasterGroup(group)) return;
    uint8_t flag = 0;
    if (!m_pStore->GetAutoAgree(group.uGroupID, flag)) flag = 0;
    m_pAutoJoin->Selected(flag != 0, false);
}

bool zqDlgGroupSetUp::OnOk(void* param) {
    if (!IsClick(param)) return true;
    ShowWindow(false, true);
    FamilyGroupRecord group;
    if (!m_pStore->GetOwnMasterGroup(group) || !m_pMainMode) return true;
    // The originals belong to the family the edits were filled from.
    const bool same = m_filled && m_filledGroup == group.uGroupID;
    const std::wstring none;
    const std::string notice = Outgoing(EditText(m_pNotice), same ? m_shownNotice : none,
                                        same ? m_originalNotice : std::string());
    const std::string signature = Outgoing(EditText(m_pSignature), same ? m_shownSignature : none,
                                           same ? m_originalSignature : std::string());
    const FamilyBytes body = BuildSetNotice(group.uMasterID, group.uGroupID, signature, notice);
    m_pMainMode->SendData(m_pMainMode->GetSocket(3), body.data(), int(body.size()), int(FAMILY_MAIN_ID),
                          int(FAMILY_SUB_SET_NOTICE), 0, 0);
    return true;
}

bool zqDlgGroupSetUp::OnOption(void* param) {
    if (!IsClick(param) || !m_pAutoJoin) return true;
    FamilyGroupRecord group;
    if (!m_pStore->GetOwnMasterGroup(group) || !m_pMainMode) return true;
    // The skin's option does not toggle itself: this is the one toggle.
    const bool on = !m_pAutoJoin->IsSelected();
    m_pAutoJoin->Selected(on, false);
    const FamilyBytes body = BuildSetAutoAgree(group.uGroupID, group.uMasterID, on);
    m_pMainMode->SendData(m_pMainMode->GetSocket(3), body.data(), int(body.size()), int(FAMILY_MAIN_ID),
                          int(FAMILY_SUB_SET_AUTO_AGREE), 0, 0);
    return true;
}
