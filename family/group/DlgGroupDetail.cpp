/*
 * Fills and places one reusable window for whichever family is asked for. ShowDetail looks the
 * family up, creates the window on first use and registers it as a store listener, positions it,
 * keeps the id in m_groupId and lets RefreshDetail write the texts. A WM_FAMILY_MEMBER_COUNT
 * message runs the same refresh for that kept id. Closing or hiding leaves the window created and
 * registered, so the next call only moves and refills it.
 */
#include "family/group/DlgGroupDetail.h"

#include <string>

#include "family/group/GroupHost.h"
#include "family/store/FamilyDataStore.h"

using namespace DuiLib;

namespace {

constexpr DWORD kStylePopupMode = 0x56000000u;
constexpr DWORD kStyleChildMode = 0x96C80000u;
constexpr int kEdgeOffset = 15;

// OnNotify delivers other notifications besides clicks, so the handlers filter on the type; a null
// pointer or type counts as no click.
bool IsClick(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    return msg && msg->sType && wcscmp(msg->sType, L"click") == 0;
}

}  // namespace

zqDlgGroupDetail::zqDlgGroupDetail(IMainLogicMode* mainMode, FamilyDataStore* store)
    : WindowImplBase(mainMode ? mainMode->GetSkinObserver() : nullptr), m_pMainMode(mainMode),
      m_pStore(store ? store : FamilyDataStore::Inst()) {}

// The window goes with the object: a window left behind would call into freed memory.
zqDlgGroupDetail::~zqDlgGroupDetail() {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void zqDlgGroupDetail::Init() {
    WindowImplBase::Init();
    if (CControlUI* close = m_paintManager.FindControl(L"ButtonUI_close")) {
        close->OnNotify += MakeDelegate(this, &zqDlgGroupDetail::OnCloseClick);
    }
    m_pName = m_paintManager.FindControl(L"LabelUI_Name");
    m_pMasterName = m_paintManager.FindControl(L"LabelUI_MasterName");
    m_pUserCount = m_paintManager.FindControl(L"LabelUI_UserCount");
    // GetInterface gives null for a control of another class, so m_pNotify stays null and later
    // uses skip it.
    if (CControlUI* notify = m_paintManager.FindControl(L"RichEditUI_Notify")) {
        m_pNotify = static_cast<CRichEditUI*>(notify->GetInterface(L"RichEdit"));
    }
    if (m_pNotify) {
        m_pNotify->SetTextColor(0xFFFFFFFF);
        m_pNotify->SetFont(4);
    }
}

bool zqDlgGroupDetail::OnCloseClick(void* param) {
    if (IsClick(param)) ShowWindow(false, true);
    return true;
}

// An id the store does not know leaves the window and the shown family as they were.
void zqDlgGroupDetail::ShowDetail(uint32_t groupId, int x, int y) {
    FamilyGroupRecord group;
    if (!m_pStore->GetGroup(groupId, group)) return;
    if (!m_hWnd) {
        const bool popup = m_pMainMode && m_pMainMode->IsPopupMode();
        const HWND parent = m_pMainMode ? m_pMainMode->GetFrameHwnd() : nullptr;
        Create(parent, L"", popup ? kStylePopupMode : kStyleChildMode, 0, 0, 0, 0, 0);
        if (!m_hWnd) return;
        // Registered only on creation, so showing the window again adds no second registration.
        m_pStore->AddListener(m_hWnd);
    }
    const int width = m_paintManager.GetInitSize().cx;
    // The window's right edge ends 15 left of x: with x 500, y 100 and a width of 200 it starts at
    // (285, 85).
    SetWindowPos(m_hWnd, nullptr, x - width - kEdgeOffset, y - kEdgeOffset, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    ShowWindows(true, true);
    // Must precede RefreshDetail, which looks the family up by this id.
    m_groupId = groupId;
    RefreshDetail();
}

void zqDlgGroupDetail::RefreshDetail() {
    FamilyGroupRecord group;
    if (!m_pStore->GetGroup(m_groupId, group)) return;
    // The list's count is as old as the list; the own family's is counted live, without the
    // applicants that are no members yet.
    const bool own = int64_t(m_groupId) == int64_t(m_pStore->GetOwnGroupId());
    const int64_t count = own ? familygroup::CountJoinedMembers(*m_pStore) : int64_t(group.uMemberCount);
    if (m_pName) m_pName->SetText(familygroup::AnsiToWide(group.szGroupName).c_str());
    if (m_pUserCount) m_pUserCount->SetText(std::to_wstring(count).c_str());
    if (m_pNotify) m_pNotify->SetText(familygroup::AnsiToWide(group.szNotice).c_str());
    if (m_pMasterName) m_pMasterName->SetText(familygroup::AnsiToWide(group.szMasterName).c_str());
}

void zqDlgGroupDetail::HideDetail() {
    if (m_hWnd && IsWindow(m_hWnd)) ShowWindows(false, true);
}

LRESULT zqDlgGroupDetail::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (uMsg == WM_FAMILY_MEMBER_COUNT) {
        RefreshDetail();
        bHandled = TRUE;
    }
    return 0;
}
