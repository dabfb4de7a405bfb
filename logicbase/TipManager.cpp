#include "logicbase/TipManager.h"

#include <cwchar>
#include <string>
#include <vector>

#include "logicbase/XCommonLogicFunc.h"

using namespace DuiLib;

namespace {

// Created without a window first, then as a popup of its parent; WindowImplBase drops the
// caption when the window is created.
constexpr DWORD kTipStyle = 0x96C80000;  // WS_POPUP|WS_VISIBLE|WS_CLIPSIBLINGS|WS_CLIPCHILDREN|WS_CAPTION|WS_SYSMENU
constexpr size_t kMaxBoxText = 259;

std::wstring ClassName(const wchar_t* format, int sequence) {
    wchar_t name[64];
    _snwprintf(name, 63, format, sequence);
    name[63] = L'\0';
    return name;
}

bool Is(const TNotifyUI& msg, const wchar_t* type) { return msg.sType && wcscmp(msg.sType, type) == 0; }

}  // namespace

// ------------------------------------------------------------------ zqDlgMsgTip
zqDlgMsgTip::zqDlgMsgTip(ObserverImpl<int, SkinChangedParam>* observer, int sequence)
    : WindowImplBase(observer),
      m_pLabel(nullptr),
      m_nShowTime(0),
      m_nSequence(sequence),
      m_className(ClassName(L"dlg_tip_%d", sequence)) {}

LPCTSTR zqDlgMsgTip::GetWindowClassName() const { return m_className.c_str(); }
std::wstring zqDlgMsgTip::GetSkinFile() { return L"dlg_tip.xml"; }
void zqDlgMsgTip::OnWindowInit() {}

void zqDlgMsgTip::Init() {
    WindowImplBase::Init();
    m_pLabel = m_paintManager.FindControl(L"lab_tip_info");
}

LRESULT zqDlgMsgTip::OnTimer(UINT nIDEvent, BOOL& bHandled) {
    if (nIDEvent == TIP_TIMER_ID) {
        KillTimer(m_hWnd, TIP_TIMER_ID);
        ShowWindow(false, true);
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

void zqDlgMsgTip::SetTipText(const wchar_t* text) {
    if (m_pLabel) m_pLabel->SetText(text ? text : L"");
}

void zqDlgMsgTip::ShowTip(const wchar_t* text, int milliseconds) {
    m_nShowTime = milliseconds;
    if (m_pLabel) {
        m_pLabel->SetText(text ? text : L"");
        // Showing again while visible replaces the text and starts the time anew.
        SetTimer(m_hWnd, TIP_TIMER_ID, static_cast<UINT>(milliseconds > 0 ? milliseconds : 0), nullptr);
    }
    ShowWindow(true, true);
}

// ------------------------------------------------------------------ zqDlgMsgNormal
zqDlgMsgNormal::zqDlgMsgNormal(ObserverImpl<int, SkinChangedParam>* observer, int sequence, HWND parent)
    : WindowImplBase(observer),
      m_nKind(1),
      m_pText(nullptr),
      m_pButtonRows(nullptr),
      m_pBottomText(nullptr),
      m_pJoin(nullptr),
      m_nSequence(sequence),
      m_hParent(parent),
      m_className(ClassName(L"dlg_tip_normal_%d", sequence)) {}

LPCTSTR zqDlgMsgNormal::GetWindowClassName() const { return m_className.c_str(); }
std::wstring zqDlgMsgNormal::GetSkinFile() { return L"dlg_tip_normal.xml"; }
void zqDlgMsgNormal::OnWindowInit() {}

void zqDlgMsgNormal::Init() {
    WindowImplBase::Init();
    m_pText = m_paintManager.FindControl(L"edit_tip_info");
    CControlUI* rows = m_paintManager.FindControl(L"tab_btn_layout");
    m_pButtonRows = rows ? static_cast<CTabLayoutUI*>(rows->GetInterface(L"TabLayout")) : nullptr;
    m_pBottomText = m_paintManager.FindControl(L"zq.dlg.bottomTipTxt");
    m_pJoin = m_paintManager.FindControl(L"btn_join");
}

void zqDlgMsgNormal::ShowMessage(const wchar_t* text, int kind, fastdelegate::FastDelegate1<int> onResult,
                                 int x, int y, const wchar_t* bottomText) {
    m_onResult = onResult;
    m_nKind = kind;

    std::wstring body = text ? text : L"";
    const bool join = body.compare(0, 2, L"CY") == 0;
    if (join) body.erase(0, body.size() < 4 ? body.size() : 4);  // the marker and two more characters
    if (body.size() > kMaxBoxText) body.resize(kMaxBoxText);
    if (m_pJoin) m_pJoin->SetVisible(join);
    if (m_pText) m_pText->SetText(body.c_str());

    if (m_pButtonRows && kind >= 1 && kind <= 3) m_pButtonRows->SelectItem(kind - 1);

    if (m_pBottomText) {
        const bool hasBottom = bottomText && *bottomText;
        if (hasBottom) m_pBottomText->SetText(bottomText);
        m_pBottomText->SetVisible(hasBottom);
    }

    ShowWindow(true, true);
    CenterWindow_s(0, x, y);
}

void zqDlgMsgNormal::Finish(int result) {
    // The result belongs to the question on screen now. Hiding the box hands the activation back
    // to the parent, and the callback itself may ask anew in this same box: either replaces the
    // stored delegate, so the one to call is copied first.
    const fastdelegate::FastDelegate1<int> onResult = m_onResult;
    ShowWindow(false, true);
    if (onResult) onResult(result);
}

void zqDlgMsgNormal::OnUIEventMsg(TNotifyUI& msg) {
    WindowImplBase::OnUIEventMsg(msg);
    if (!Is(msg, L"click") || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_1_ok" || name == L"btn_2_ok" || name == L"btn_3_ok") {
        Finish(0);
    } else if (name == L"btn_2_cancle" || name == L"btn_3_cancle" || name == L"btn_close") {
        Finish(1);
    } else if (name == L"btn_3_retry") {
        Finish(2);
    } else if (name == L"btn_join") {
        ShowWindow(false, true);
        if (m_hParent && IsWindow(m_hParent)) ::PostMessageW(m_hParent, WM_TIP_JOIN_FAMILY, 0, 0);
    }
}

// ------------------------------------------------------------------ zqTipBubble
zqTipBubble::zqTipBubble(ObserverImpl<int, SkinChangedParam>* observer, int sequence, int direction)
    : WindowImplBase(observer),
      m_nDirection(direction),
      m_nSequence(sequence),
      m_pLabel(nullptr),
      m_className(ClassName(L"dlg_bubble_%d", sequence)) {}

LPCTSTR zqTipBubble::GetWindowClassName() const { return m_className.c_str(); }

std::wstring zqTipBubble::GetSkinFile() {
    switch (m_nDirection) {
    case 0: return L"zqTipBubble_down.xml";
    case 1: return L"zqTipBubble_left.xml";
    case 2: return L"zqTipBubble_right.xml";
    case 3: return L"zqTipBubble_up.xml";
    default: return std::wstring();
    }
}

void zqTipBubble::OnWindowInit() {}

void zqTipBubble::Init() {
    WindowImplBase::Init();
    m_pLabel = m_paintManager.FindControl(L"lab_tip_info");
}

// The window takes the shape of the body and its arrow, so nothing of the rectangle around the
// arrow shows. The arrow is 9 pixels deep and 16 wide, 20 pixels along its edge (12 on the
// left and right sides), as the bubble skins draw it.
LRESULT zqTipBubble::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    if (IsIconic(m_hWnd) || m_nDirection < 0 || m_nDirection > 3) return 0;
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    constexpr int kDepth = 9, kBase = 16, kRadius = 8;
    RECT body = {0, 0, w, h};
    POINT tri[3];
    switch (m_nDirection) {
    case 0:  // down
        body.bottom = h - kDepth + 1;
        tri[0] = {20, body.bottom - 1}; tri[1] = {20 + kBase, body.bottom - 1}; tri[2] = {20 + kBase / 2, h};
        break;
    case 3:  // up
        body.top = kDepth - 1;
        tri[0] = {20, body.top + 1}; tri[1] = {20 + kBase, body.top + 1}; tri[2] = {20 + kBase / 2, 0};
        break;
    case 1:  // left
        body.left = kDepth - 1;
        tri[0] = {body.left + 1, 12}; tri[1] = {body.left + 1, 12 + kBase}; tri[2] = {0, 12 + kBase / 2};
        break;
    default:  // right
        body.right = w - kDepth + 1;
        tri[0] = {body.right - 1, 12}; tri[1] = {body.right - 1, 12 + kBase}; tri[2] = {w, 12 + kBase / 2};
        break;
    }
    HRGN shape = CreateRoundRectRgn(body.left, body.top, body.right + 1, body.bottom + 1, kRadius, kRadius);
    HRGN point = CreatePolygonRgn(tri, 3, WINDING);
    if (shape && point) CombineRgn(shape, shape, point, RGN_OR);
    if (point) DeleteObject(point);
    if (shape && !SetWindowRgn(m_hWnd, shape, TRUE)) DeleteObject(shape);
    return 0;
}

void zqTipBubble::ShowBubble(const wchar_t* text, int x, int y) {
    if (m_pLabel) {
        m_pLabel->SetText(L" ");  // a different text first, so the label is laid out again
        m_pLabel->SetText(text);
    }
    ShowWindow(true, true);
    if (!IsWindow(m_hWnd)) return;  // closed by the parent as the activation left it
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ------------------------------------------------------------------ TipManager
TipManager* TipManager::Inst() {
    static TipManager* manager = new TipManager();  // lives as long as the process
    return manager;
}

TipManager::TipManager() : m_pSkinObserver(nullptr), m_nBubbleCalls(0) {}

TipManager::BubbleCall::BubbleCall(TipManager& manager) : m_manager(manager) { ++m_manager.m_nBubbleCalls; }

TipManager::BubbleCall::~BubbleCall() {
    if (--m_manager.m_nBubbleCalls > 0) return;
    std::vector<zqTipBubble*> retired;
    retired.swap(m_manager.m_vecRetiredBubbles);
    for (zqTipBubble* bubble : retired) delete bubble;
}

bool TipManager::IsRetired(const zqTipBubble* bubble) const {
    for (const zqTipBubble* b : m_vecRetiredBubbles) {
        if (b == bubble) return true;
    }
    return false;
}

void TipManager::SetSkinObserver_Logic(ObserverImpl<int, SkinChangedParam>* observer) {
    m_pSkinObserver = observer;
}

zqDlgMsgTip* TipManager::FindTip(HWND parent) const {
    auto it = m_mapTip.find(parent);
    return it == m_mapTip.end() ? nullptr : it->second;
}

zqDlgMsgNormal* TipManager::FindMessageBox(HWND parent) const {
    auto it = m_mapNormal.find(parent);
    return it == m_mapNormal.end() ? nullptr : it->second;
}

zqTipBubble* TipManager::FindBubble(HWND parent, int direction) const {
    auto range = m_mapBubble.equal_range(parent);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->GetDirection() == direction) return it->second;
    }
    return nullptr;
}

HWND TipManager::ShowMessageDialog(const wchar_t* text, HWND parent, int kind,
                                   fastdelegate::FastDelegate1<int> onResult, int x, int y) {
    return ShowMessageBottomTipDialog(text, parent, kind, onResult, x, y, nullptr);
}

HWND TipManager::ShowMessageBottomTipDialog(const wchar_t* text, HWND parent, int kind,
                                            fastdelegate::FastDelegate1<int> onResult, int x, int y,
                                            const wchar_t* bottomText) {
    if (IsIconic(parent)) return nullptr;
    zqDlgMsgNormal* box = FindMessageBox(parent);
    if (!box) {
        box = new zqDlgMsgNormal(m_pSkinObserver, static_cast<int>(m_mapNormal.size()), parent);
        m_mapNormal[parent] = box;
    }
    if (!IsWindow(box->GetHWND())) {
        box->Create(parent, L"", kTipStyle, 0, 0, 0, 0, 0);
        box->CenterWindow();
    }
    box->ShowMessage(text, kind, onResult, x, y, bottomText);
    return box->GetHWND();
}

void TipManager::HideMessageDialog() {
    // Hiding a box gives the activation back to its parent, which may ask a new question in
    // answer: only the boxes on screen when the call began are hidden.
    std::vector<zqDlgMsgNormal*> boxes;
    for (auto& entry : m_mapNormal) {
        if (IsWindowVisible(entry.second->GetHWND())) boxes.push_back(entry.second);
    }
    for (zqDlgMsgNormal* box : boxes) {
        if (IsWindow(box->GetHWND())) box->ShowWindow(false, true);
    }
}

zqDlgMsgTip* TipManager::TipFor(HWND parent) {
    zqDlgMsgTip* tip = FindTip(parent);
    if (!tip) {
        tip = new zqDlgMsgTip(m_pSkinObserver, static_cast<int>(m_mapTip.size()));
        m_mapTip[parent] = tip;
    }
    if (!IsWindow(tip->GetHWND())) tip->Create(parent, L"", kTipStyle, 0, 0, 0, 0, 0);
    return tip;
}

HWND TipManager::ShowTimedTip(const wchar_t* text, HWND parent, int milliseconds, bool withOffset,
                              int x, int y) {
    if (IsIconic(parent)) return nullptr;
    zqDlgMsgTip* tip = TipFor(parent);
    tip->ShowTip(text, milliseconds);
    if (withOffset) tip->CenterWindow_s(0, x, y);
    else tip->CenterWindow_s();
    return tip->GetHWND();
}

HWND TipManager::ShowNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y) {
    return ShowTimedTip(text, parent, milliseconds, true, x, y);
}

HWND TipManager::ShowParentCenterNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x,
                                           int y) {
    return ShowTimedTip(text, parent, milliseconds, false, x, y);
}

HWND TipManager::ShowNormalTip(const wchar_t* text, HWND parent, bool show) {
    if (IsIconic(parent)) return nullptr;
    if (!show && !FindTip(parent)) return nullptr;
    zqDlgMsgTip* tip = TipFor(parent);
    // A tip shown this way stays until it is hidden: no running timer may take it away.
    KillTimer(tip->GetHWND(), TIP_TIMER_ID);
    tip->SetTipText(text);
    tip->ShowWindow(show, true);
    tip->CenterWindow_s(0, 0, 0);
    return tip->GetHWND();
}

void TipManager::ShowBubbleTip(const wchar_t* text, HWND parent, int x, int y, int direction) {
    if (IsIconic(parent) || !text || !*text) return;
    BubbleCall call(*this);
    zqTipBubble* bubble = FindBubble(parent, direction);
    if (!bubble) {
        bubble = new zqTipBubble(m_pSkinObserver, static_cast<int>(m_mapBubble.size()), direction);
        m_mapBubble.emplace(parent, bubble);
    }
    if (!IsWindow(bubble->GetHWND())) bubble->Create(parent, L"", kTipStyle, 0, x, y, 0, 0);
    // The new window takes the activation from the parent, which may delete its bubbles then.
    if (!IsRetired(bubble)) bubble->ShowBubble(text, x, y);
}

void TipManager::HideBubbelTip(HWND parent, int direction) {
    BubbleCall call(*this);
    zqTipBubble* bubble = FindBubble(parent, direction);
    if (bubble && IsWindow(bubble->GetHWND())) bubble->ShowWindow(false, true);
}

void TipManager::DelBubbleTip(HWND parent) {
    // Closing an active bubble gives the activation back to the parent, whose handlers may call
    // the manager again: the bubbles leave the map before the first one closes, so such a call
    // never meets a bubble that is going (nor deletes it twice), and one it shows stays.
    BubbleCall call(*this);
    std::vector<zqTipBubble*> going;
    auto range = m_mapBubble.equal_range(parent);
    for (auto it = range.first; it != range.second; ++it) going.push_back(it->second);
    m_mapBubble.erase(range.first, range.second);
    for (zqTipBubble* bubble : going) {
        HWND hWnd = bubble->GetHWND();
        if (IsWindow(hWnd)) {
            ::SendMessageW(hWnd, WM_CLOSE, 0, 0);
            // The object goes now: its window must not outlive it, whatever WM_CLOSE did.
            if (IsWindow(hWnd)) DestroyWindow(hWnd);
        }
        m_vecRetiredBubbles.push_back(bubble);
    }
}

// ------------------------------------------------------------------ front ends
namespace XCommonLogicFunc {

HWND ShowMessageDialog(const wchar_t* text, HWND parent, int kind,
                       fastdelegate::FastDelegate1<int> onResult, int x, int y) {
    return TipManager::Inst()->ShowMessageDialog(text, parent, kind, onResult, x, y);
}

HWND ShowMessageBottomTipDialog(const wchar_t* text, HWND parent, int kind,
                                fastdelegate::FastDelegate1<int> onResult, int x, int y,
                                const wchar_t* bottomText) {
    return TipManager::Inst()->ShowMessageBottomTipDialog(text, parent, kind, onResult, x, y, bottomText);
}

void HideMessageDialog() { TipManager::Inst()->HideMessageDialog(); }

HWND ShowNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y) {
    return TipManager::Inst()->ShowNormalTip(text, parent, milliseconds, x, y);
}

HWND ShowParentCenterNormalTip(const wchar_t* text, HWND parent, int milliseconds, int x, int y) {
    return TipManager::Inst()->ShowParentCenterNormalTip(text, parent, milliseconds, x, y);
}

HWND ShowNormalTip(const wchar_t* text, HWND parent, bool show) {
    return TipManager::Inst()->ShowNormalTip(text, parent, show);
}

// The front end takes the direction before the point, the manager after it.
void ShowBubbleTip(const wchar_t* text, HWND window, int direction, int x, int y) {
    TipManager::Inst()->ShowBubbleTip(text, window, x, y, direction);
}

void HideBubbelTip(HWND window, int direction) { TipManager::Inst()->HideBubbelTip(window, direction); }

void DelBubbleTip(HWND window) { TipManager::Inst()->DelBubbleTip(window); }

void SetSkinObserver_Logic(ObserverImpl<int, SkinChangedParam>* observer) {
    TipManager::Inst()->SetSkinObserver_Logic(observer);
}

}  // namespace XCommonLogicFunc
