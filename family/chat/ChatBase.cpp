/*
 * Runs a chat window made of two rich edits, one that shows messages and one for typing, together
 * with its buttons, menus and picture transfers. Init finds the controls and completes the markup
 * context, which the insertion helpers receive on each call, so it has to run before messages are
 * shown. Outgoing markup passes through PrepareWire, which yields ANSI text and a picture list,
 * and then SendWire, which sends the text packet before it starts the pictures. Shown messages
 * also go into a cache per chat, while a view record keeps the character and object offset at
 * which each one starts. That record lets a cache trim cut old messages off the top of the view;
 * where it no longer matches the view, the view is rebuilt from the cache.
 */
#include "family/chat/ChatBase.h"

#include <gdiplus.h>
#include <windowsx.h>
#include <richedit.h>
#include <richole.h>
#include <textserv.h>

#include <cstring>

#include "family/chat/ChatSeams.h"
#include "family/markup/OutgoingText.h"
#include "family/protocol/FamilyProtocol.h"
#include "family/store/FamilyDataStore.h"
#include "family/ui/ChatHelpers.h"
#include "family/ui/MenuWnd2.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "platform/imageole/ImageOle.h"

using namespace DuiLib;
using markup::Text;

namespace {

// Gives null for a null param, a missing type and any event other than a click, so one test in a
// handler covers all three.
const TNotifyUI* ClickOf(void* param) {
    auto* msg = static_cast<TNotifyUI*>(param);
    return msg && msg->sType && wcscmp(msg->sType, L"click") == 0 ? msg : nullptr;
}

// Yields 0 when no user detail is available; Init and SendWire then carry that 0 as the user id.
int OwnUserId() {
    SUserDetailInfo* me = XConfigData::Inst()->GetUserDetailInfo();
    return me ? me->dwUserID : 0;
}

// Converts in two passes, one to measure and one to write. The length is passed explicitly, so the
// result counts no terminator. A failed measurement gives an empty string, which SendWire refuses
// to send. Sizes are bytes of the system code page: on code page 936 one Chinese character counts
// as two.
std::string ToAnsiText(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The zoom is numerator over denominator, so 6 and 4 give 150%. A numerator of 0 means no ratio at
// all: Zoom then switches zooming off.
struct ZoomRatio {
    const wchar_t* item;
    int numerator, denominator;
};
constexpr ZoomRatio kZooms[] = {
    {L"Menu_ZoomRatio_400", 16, 4}, {L"Menu_ZoomRatio_200", 8, 4}, {L"Menu_ZoomRatio_150", 6, 4},
    {L"Menu_ZoomRatio_125", 5, 4},  {L"Menu_ZoomRatio_100", 0, 0}, {L"Menu_ZoomRatio_75", 3, 4},
    {L"Menu_ZoomRatio_50", 1, 2},
};

// Folder, lower-cased comparison form of the one place a chat link may open: the receive and
// capture folder under the program folder.
Text ReceiveFolderKey() {
    // The final x makes this the path of a file inside the folder. Its two characters "\x" are cut
    // off after normalising, so the key ends without a separator, and OnLinkClick adds one when it
    // compares.
    std::wstring dir = FamilyUi::GetAppDir() + L"ZqImGrablet\\Family\\x";
    const Text normal = markup::NormaliseLocalPath(chat::Utf16(dir));
    // An empty key makes OnLinkClick open nothing.
    if (normal.empty()) return Text();
    return markup::FoldPathCase(normal.substr(0, normal.size() - 2));   // without "\x"
}

// Judges by the extension alone, ignoring case and without looking at the contents; the list
// entries carry no dot because GetPathExt is expected to return none.
bool IsPictureFile(const std::wstring& path) {
    const std::wstring ext = FamilyUi::GetPathExt(path);
    for (const wchar_t* e : {L"jpg", L"jpeg", L"png", L"gif", L"bmp"}) {
        if (_wcsicmp(ext.c_str(), e) == 0) return true;
    }
    return false;
}

}  // namespace

// A null store means the shared instance. The picture rule is given the address of the face table,
// which is still unloaded here; Init fills that same object, so it must not be replaced by another
// one.
zqChatBase::zqChatBase(IMainLogicMode* mainMode, ILogicModeMgr* manager, FamilyDataStore* store)
    : m_pMainMode(mainMode),
      m_pManager(manager),
      m_pRecordHandler(this),
      m_pSendManager(new zqSendFileManager(mainMode, manager, this)),
      m_pRecvManager(new zqRecvFileManager(this, FamilyUi::GetAppDir())),
      m_pStore(store ? store : FamilyDataStore::Inst()),
      m_pPictureRule(new markup::PicturePathRule(chat::Utf16(FamilyUi::GetAppDir()), &m_faceTable)) {
    // The context holds plain addresses of members and must not outlive this object. Init adds the
    // edits and the own user id, and sets the file probe again.
    m_markup.faces = &m_faceTable;
    m_markup.style = &m_style;
    m_markup.pictures = m_pPictureRule.get();
    m_markup.files = &m_realFiles;
    m_markup.cache = this;
    m_markup.clock = &m_clock;
}

// Both managers were given a pointer to this object, so they go first, while its members still
// exist.
zqChatBase::~zqChatBase() {
    StopTransfers();
    m_pPictureFactory.reset();
}

// Unfinished downloads are aborted before their manager is destroyed. Afterwards both pointers are
// null: PrepareWire then returns empty text, and a second call does nothing.
void zqChatBase::StopTransfers() {
    m_pSendManager.reset();
    if (m_pRecvManager) m_pRecvManager->AbortUnfinished();
    m_pRecvManager.reset();
}

// A probe set in the window seams takes precedence over the real file system. It is looked up on
// each call, whereas the markup context keeps the one found during Init.
markup::IFileProbe& zqChatBase::Files() {
    if (markup::IFileProbe* f = GetChatWindowSeams().files) return *f;
    return m_realFiles;
}

// ------------------------------------------------------------------ set-up

void zqChatBase::Init() {
    // Lives from here until WM_DESTROY or the destructor, whichever comes first; the second reset
    // finds it empty.
    m_pPictureFactory.reset(new chat::PictureFactoryScope());
    FindControls();
    m_markup.files = &Files();
    m_markup.ownUserId = OwnUserId();
    const std::wstring faces = FamilyUi::GetAppDir() + L"clientres\\Face\\FaceConfig.xml";
    // A missing face table is only logged, and the window goes on without it.
    if (!m_faceTable.Load(faces)) XClientCommon::Print_Log("Family_", "zqChatBase: no face table");
    if (m_pDisplayEdit) {
        // Auto detection marks the links, but a rich edit reports mouse events on them only with
        // ENM_LINK set; without it OnLinkClick would get no clicks. The OR keeps the events
        // already asked for.
        m_pDisplayEdit->SetEventMask(m_pDisplayEdit->GetEventMask() | ENM_LINK);
        m_pDisplayEdit->SetAutoURLDetect(true);
    }
    InstallOleCallback(m_pDisplayEdit);
    InstallOleCallback(m_pInputEdit);
    // Wine's text services give no drop target: dropping then simply does nothing.
    if (m_pInputEdit) {
        if (IDropTarget* target = m_pInputEdit->GetTxDropTarget()) {
            // Registration can fail, so the result is kept and WM_DESTROY revokes only what was
            // really registered.
            m_bDropTargetRegistered = SUCCEEDED(RegisterDragDrop(m_hWnd, target));
        }
    }
    ShowSoundState();
}

void zqChatBase::FindControls() {
    struct Wiring {
        const wchar_t* name;
        bool (zqChatBase::*handler)(void*);
        const wchar_t* tooltip;
        CControlUI** keep;
    };
    // A control missing from the skin is skipped. A null last column means that no member needs
    // the control later. The sound button's tooltip is set again by ShowSoundState at the end of
    // Init.
    const Wiring wiring[] = {
        {L"btn_Face", &zqChatBase::OnFaceClick, L"发送表情", &m_pFaceBtn},
        {L"btn_screenshots", &zqChatBase::OnScreenshotClick, L"截屏", &m_pScreenshotBtn},
        {L"btn_Sound", &zqChatBase::OnSoundClick, L"打开声音", &m_pSoundBtn},
        {L"ButtonUI_CloseAllTranFile", &zqChatBase::OnCloseAllTransfers, nullptr, nullptr},
        {L"ButtonUI_SpeedMenu", &zqChatBase::OnSpeedMenuClick, nullptr, nullptr},
    };
    for (const Wiring& w : wiring) {
        CControlUI* c = m_paintManager.FindControl(w.name);
        if (!c) continue;
        c->OnNotify += MakeDelegate(this, w.handler);
        if (w.tooltip) c->SetToolTip(w.tooltip);
        if (w.keep) *w.keep = c;
    }
    // GetInterface returns null when the control has another type, so a wrong skin leaves the edit
    // pointer null instead of miscast. The rest of the class therefore tests these pointers before
    // use.
    auto rich = [&](const wchar_t* name) {
        CControlUI* c = m_paintManager.FindControl(name);
        return c ? static_cast<CRichEditUI*>(c->GetInterface(L"RichEdit")) : nullptr;
    };
    m_pDisplayEdit = rich(L"RichEditUI_RecvMsg");
    m_pInputEdit = rich(L"RichEditUI_SendMsg");
    m_markup.displayEdit = m_pDisplayEdit;
    m_markup.inputEdit = m_pInputEdit;
    m_pFileList = m_paintManager.FindControl(L"DeskListUI_FileList");
    if (m_pFileList) {
        if (auto* list = static_cast<DeskListUI*>(m_pFileList->GetInterface(L"DeskList"))) list->SetFixedColumns(1);
    }
    m_pRightSwitch = m_paintManager.FindControl(L"switch_RightCh");
}

// An edit without text services is left alone. If the COM class cannot be created, the failure is
// logged and the edit works on without a picture callback.
void zqChatBase::InstallOleCallback(CRichEditUI* edit) {
    if (!edit || !edit->GetTextServices()) return;
    zq::ComPtr<IImageOleCallback> callback;
    if (FAILED(CoCreateInstance(CLSID_ImageOle, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOleCallback,
                                callback.put_void())) ||
        !callback) {
        XClientCommon::Print_Log("Family_", "zqChatBase: no picture callback for an edit");
        return;
    }
    // Window and text services are set before the edit receives the callback, so it is never
    // called half configured. HandleMessage later recognises the input edit's notices by the same
    // text services pointer.
    callback->SetOwnerWindow(m_hWnd);
    callback->SetTextServices(edit->GetTextServices());
    zq::ComPtr<IRichEditOleCallback> ole;
    if (SUCCEEDED(callback->QueryInterface(IID_IRichEditOleCallback, ole.put_void())) && ole) {
        edit->SetOleCallback(ole.get());
    }
}

// Reads the state from the store, so it must run again after each change, as OnSoundClick does.
void zqChatBase::ShowSoundState() {
    if (!m_pSoundBtn) return;
    const bool on = Store().IsSoundOn();
    m_pSoundBtn->SetToolTip(on ? L"打开声音" : L"关闭声音");
    m_pSoundBtn->SetBkImage(on ? L"FamilyGroup\\ZQChat\\icon_Sound.png" : L"FamilyGroup\\ZQChat\\icon_NoSound.png");
}

// ------------------------------------------------------------------ messages

LRESULT zqChatBase::OnTimer(UINT, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// Compares addresses without dereferencing the control. Null tells the caller that the control is
// neither of the two edits.
CRichEditUI* zqChatBase::EditOf(CControlUI* control) const {
    if (!control) return nullptr;
    if (control == m_pInputEdit) return m_pInputEdit;
    if (control == m_pDisplayEdit) return m_pDisplayEdit;
    return nullptr;
}

// Returning 1 means a key is used up and the base class does not see it. Mouse moves, double
// clicks and WM_DESTROY do their work here and still continue to the base class.
LRESULT zqChatBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_MOUSEMOVE) {
        OnMouseMovePicture(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    } else if (uMsg == WM_LBUTTONDBLCLK) {
        OnDoubleClickPicture(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    } else if (uMsg == WM_DESTROY) {
        // RevokeDragDrop needs the window handle, which is still valid during WM_DESTROY.
        if (m_bDropTargetRegistered) RevokeDragDrop(m_hWnd);
        m_bDropTargetRegistered = false;
        m_pPictureFactory.reset();
    }
    // The edits have no window of their own, so the focus comes from the paint manager and decides
    // which shortcuts apply.
    CControlUI* focus = m_paintManager.GetFocus();
    if (m_pInputEdit && focus == m_pInputEdit) {
        if (uMsg == WM_KEYDOWN && chatseam::CtrlDown()) {
            if (wParam == 'V') {
                // Asks for plain Unicode text instead of the richest format on the clipboard, so
                // foreign formatting stays out.
                m_pInputEdit->PasteSpecial(CF_UNICODETEXT);
                return 1;
            }
            if (wParam == 'C') {
                m_pInputEdit->Copy();
                return 1;
            }
            if (wParam == 'A') {
                m_pInputEdit->SetSelAll();
                return 1;
            }
        }
        if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
            const int type = Store().GetSpeedSendMsgType();
            // Type 0 sends on Enter and type 1 on Ctrl+Enter; the other combination inserts a line
            // break. With type 1 and Ctrl up, the test is type == 0, which is false, so a break
            // goes in.
            const bool send = chatseam::CtrlDown() ? type == 1 : type == 0;
            if (send) SendChatMessage();
            else chat::InsertLineBreak(m_markup, m_pInputEdit);
            return 1;
        }
        // WM_SYSKEYDOWN carries keys pressed with Alt: Alt+S sends and Alt+C closes the chat.
        if (uMsg == WM_SYSKEYDOWN && (wParam == 'S' || wParam == 'C')) {
            if (wParam == 'S') SendChatMessage();
            else CloseCurChat();
            return 1;
        }
    }
    if (m_pDisplayEdit && focus == m_pDisplayEdit && uMsg == WM_KEYDOWN && wParam == 'C' && chatseam::CtrlDown()) {
        m_pDisplayEdit->Copy();
        return 1;
    }
    if (uMsg == WM_NOTIFY && lParam) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only the input box's own callback, on this thread, may put pictures into it.
        if (hdr->code == kImageOleMarkupCode && m_pInputEdit &&
            hdr->idFrom == reinterpret_cast<UINT_PTR>(m_pInputEdit->GetTextServices()) &&
            InSendMessageEx(nullptr) == ISMEX_NOSEND) {
            const auto* notify = reinterpret_cast<const ImageOleMarkupNotify*>(lParam);
            // Pasted pictures arrive as markup text. After the insertion the caret goes to the end
            // of the box, wherever it stood before.
            if (notify->markup) {
                chat::InsertPastedMarkup(m_markup, chat::Utf16(notify->markup));
                chat::MoveCaretToEnd(m_pInputEdit);
            }
        }
    } else if (uMsg == WM_MENU_CHOICE && lParam) {
        auto* sender = reinterpret_cast<CControlUI*>(lParam);
        // The control that opened the menu may be gone by the time a choice arrives. The pointer
        // has to match the last menu's sender and still belong to this window before it is used;
        // the choice then reaches OnMenuCommand as "menu_msg".
        if (sender == m_pMenuSender && m_paintManager.IsValidControl(sender)) {
            m_paintManager.SendNotify(sender, L"menu_msg", wParam, lParam, false);
        }
    } else if (uMsg == FamilyUi::WM_FACE_PICKED) {
        if (!m_faceDlg.GetPickedFile().empty() && m_pInputEdit) {
            chat::InsertPicture(m_pInputEdit, m_markup, chat::Utf16(m_faceDlg.GetPickedFile()),
                                m_faceDlg.GetPickedId(), m_faceDlg.GetPickedNumber());
            m_pInputEdit->SetFocus();
        }
        // The button is released even when no face was picked, so that it does not stay pressed.
        if (m_pFaceBtn) {
            if (auto* option = static_cast<COptionUI*>(m_pFaceBtn->GetInterface(L"Option"))) option->Selected(false);
        }
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ------------------------------------------------------------------ pictures under the mouse

void zqChatBase::OnMouseMovePicture(POINT pt) {
    CRichEditUI* edit = EditOf(m_paintManager.FindControl(pt));
    zq::ComPtr<IImageOleObject> picture;
    RECT rc = {};
    if (edit && edit->GetTextServices()) chat::FindPictureAtPoint(edit->GetTextServices(), picture, pt.x, pt.y, &rc);
    // While the mouse stays on one picture, or on none, nothing is moved or redrawn. The stored
    // pointer holds no reference, so it may be compared but never dereferenced.
    if (picture.get() == m_pHoveredPicture) return;
    m_pHoveredPicture = picture.get();
    if (!picture) {
        if (m_picBarDlg.GetHWND()) ::ShowWindow(m_picBarDlg.GetHWND(), SW_HIDE);
        return;
    }
    // SavePicture finds the picture again through this point.
    m_ptPicture = pt;
    // Created at the first hover and kept. The client size read then serves every later placement.
    if (!m_picBarDlg.GetHWND()) {
        m_picBarDlg.Create(m_hWnd, L"", WS_POPUP | WS_CHILD, WS_EX_TOOLWINDOW);
        RECT client = {};
        ::GetClientRect(m_picBarDlg.GetHWND(), &client);
        m_picBarSize = SIZE{client.right - client.left, client.bottom - client.top};
    }
    m_picBarDlg.SetTargetEdit(edit);
    const RECT er = edit->GetPos();
    // Starts below the picture's left edge and is pushed back inside the edit. With an edit from 0
    // to 400, a bar 120 wide and a picture at 350, 350 + 120 passes 400, so x becomes 280. The
    // left limit is tested last and wins if the bar is wider than the edit. All this is in client
    // coordinates, hence before ClientToScreen.
    POINT at{rc.left, rc.bottom};
    if (at.x + m_picBarSize.cx > er.right) at.x = er.right - m_picBarSize.cx;
    if (at.x < er.left) at.x = er.left;
    if (at.y + m_picBarSize.cy > er.bottom) at.y = er.bottom - m_picBarSize.cy;
    ::ClientToScreen(m_hWnd, &at);
    ::SetWindowPos(m_picBarDlg.GetHWND(), nullptr, at.x, at.y, m_picBarSize.cx, m_picBarSize.cy,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
}

// Returns true when a picture lies under the point, even if its file could not be opened, and
// false when neither edit has one there.
bool zqChatBase::OnDoubleClickPicture(POINT pt) {
    for (CRichEditUI* edit : {m_pInputEdit, m_pDisplayEdit}) {
        if (!edit || !edit->GetTextServices()) continue;
        zq::ComPtr<IImageOleObject> picture;
        if (!chat::FindPictureAtPoint(edit->GetTextServices(), picture, pt.x, pt.y)) continue;
        BSTR path = nullptr;
        if (picture->GetFilePath(&path) == S_OK && path) {
            const std::wstring file(path);
            // Only a picture file opens: a received item names its own path.
            if (IsPictureFile(file) && Files().Exists(chat::Utf16(file))) chatseam::ShellOpen(file.c_str(), SW_SHOWNORMAL);
            // The returned string belongs to the caller and is freed whether or not the file was
            // opened.
            SysFreeString(path);
        }
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ buttons

bool zqChatBase::OnFaceClick(void* param) {
    if (!ClickOf(param) || !m_pFaceBtn) return true;
    m_faceDlg.SetFaceTable(&m_faceTable);
    if (!m_faceDlg.GetHWND()) m_faceDlg.Create(m_hWnd, L"", WS_POPUP | WS_CHILD, WS_EX_TOOLWINDOW);
    const RECT rc = m_pFaceBtn->GetPos();
    POINT pt{rc.left, rc.top};
    ::ClientToScreen(m_hWnd, &pt);
    // Centres the 432 wide panel on the button's left edge, but never left of 0: a button at 500
    // gives 284, one at 150 gives 0 instead of -66. Subtracting the height of 236 puts the panel's
    // lower edge at the button's top.
    const int x = pt.x - 216 > 0 ? pt.x - 216 : 0;
    ::SetWindowPos(m_faceDlg.GetHWND(), HWND_TOP, x, pt.y - 236, 432, 236, SWP_SHOWWINDOW);
    return true;
}

bool zqChatBase::OnScreenshotClick(void* param) {
    // Names the same subfolder as ReceiveFolderKey. If only one of them changed, links to captured
    // files would fail the folder test in OnLinkClick.
    if (ClickOf(param)) chatseam::StartCatchScreen(this, "ZqImGrablet\\Family");
    return true;
}

void zqChatBase::OnGrabletSaved(const char* path) {
    if (!path || !m_pInputEdit) return;
    wchar_t wide[260] = {};
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 259);
    wide[259] = 0;
    // A captured picture has no entry in the face table, so id and number are both -1, unlike the
    // values passed for a picked face.
    chat::InsertPicture(m_pInputEdit, m_markup, chat::Utf16(wide), -1, -1);
}

bool zqChatBase::OnSoundClick(void* param) {
    if (!ClickOf(param)) return true;
    Store().SetSoundOn(!Store().IsSoundOn());
    ShowSoundState();
    return true;
}

bool zqChatBase::OnSpeedMenuClick(void* param) {
    const TNotifyUI* msg = ClickOf(param);
    if (!msg) return true;
    POINT pt = msg->ptMouse;
    ::ClientToScreen(m_hWnd, &pt);
    auto* menu = new CMenuWnd2(m_hWnd);   // frees itself
    // Stored before the menu opens, because HandleMessage ignores choices from any other sender.
    m_pMenuSender = msg->pSender;
    if (!menu->Init(nullptr, L"menu_ChooseSendType.xml", L"xml", msg->pSender, pt.x, pt.y)) return true;
    const bool enter = Store().GetSpeedSendMsgType() == 0;
    if (auto* item = menu->FindItem(enter ? L"MItem_EnterType" : L"MItem_CtrlEnterType")) item->SetChecked(true);
    return true;
}

bool zqChatBase::OnCloseAllTransfers(void*) { return true; }

// The right-click menu of an edit: what applies to that edit is shown.
void zqChatBase::OnEditMenu(CRichEditUI* edit, POINT pt) {
    POINT screen = pt;
    ::ClientToScreen(m_hWnd, &screen);
    const bool input = edit == m_pInputEdit;
    bool overPicture = false;
    if (!input && edit->GetTextServices()) {
        zq::ComPtr<IImageOleObject> picture;
        overPicture = chat::FindPictureAtPoint(edit->GetTextServices(), picture, pt.x, pt.y);
        // The mouse will have moved by the time "save as" is chosen, so the place of the right
        // click is kept for SavePicture.
        if (overPicture) m_ptPicture = pt;
    }
    auto* menu = new CMenuWnd2(m_hWnd);
    m_pMenuSender = edit;
    if (!menu->Init(nullptr, L"menu_ChatEdit.xml", L"xml", edit, screen.x, screen.y)) return;
    const struct {
        const wchar_t* item;
        bool shown;
    } items[] = {
        {L"Menu_Cut", input},   {L"Menu_Copy", true},  {L"Menu_Paste", input},          {L"Menu_SelAll", true},
        {L"Menu_Clear", !input}, {L"Menu_Zoom", !input}, {L"Menu_SaveAs", overPicture},
    };
    for (const auto& i : items) {
        if (CMenuElementUI2* e = menu->FindItem(i.item)) e->SetVisible(i.shown);
    }
    // Zoom stores the name of the last ratio applied, so the menu ticks the current one.
    if (CMenuElementUI2* e = menu->FindItem(m_sZoomItem.c_str())) e->SetChecked(true);
    // The size follows the items now shown.
    if (HWND h = menu->GetHWND()) {
        RECT rc = {};
        ::GetWindowRect(h, &rc);
        CControlUI* root = menu->GetPaintManager().GetRoot();
        if (root) {
            // Init sized the menu before items were hidden. A height of 10000 leaves room for the
            // layout to report what the visible items need; width and position stay as they are.
            const SIZE sz = root->EstimateSize(SIZE{rc.right - rc.left, 10000});
            if (sz.cy > 0) ::SetWindowPos(h, nullptr, 0, 0, rc.right - rc.left, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// ------------------------------------------------------------------ notifications

void zqChatBase::OnUIEventMsg(TNotifyUI& msg) {
    if (!msg.sType) return;
    // A "menu_msg" sent for the display edit also has an lParam, but that is a control pointer.
    // Without the exclusion it would be read as an ENLINK.
    if (m_pDisplayEdit && msg.pSender == m_pDisplayEdit && msg.lParam && wcscmp(msg.sType, L"menu_msg") != 0) {
        OnLinkClick(msg);
    } else if (wcscmp(msg.sType, L"menu_msg") == 0) {
        OnMenuCommand(msg);
    } else if (wcscmp(msg.sType, L"menu") == 0) {
        if (CRichEditUI* edit = EditOf(msg.pSender)) OnEditMenu(edit, msg.ptMouse);
    }
    WindowImplBase::OnUIEventMsg(msg);
}

void zqChatBase::OnLinkClick(TNotifyUI& msg) {
    const auto* link = reinterpret_cast<const ENLINK*>(msg.lParam);
    // Hovering and button presses raise link events too; acting on the release gives one opening
    // per click.
    if (link->msg != WM_LBUTTONUP) return;
    CHARRANGE range = link->chrg;
    // The link's text is read by selecting it briefly; setting -1, -1 afterwards removes the
    // highlight.
    m_pDisplayEdit->SetSel(range);
    const std::wstring text = m_pDisplayEdit->GetSelText().GetData();
    m_pDisplayEdit->SetSel(-1, -1);
    const std::string ansi = ToAnsiText(text).substr(0, 259);
    if (ansi.find("打开") == std::string::npos) return;
    // The folder phrase begins with the file phrase, so the longer one has to be looked for: 2
    // opens the folder, 1 the file.
    const int kind = ansi.find("打开文件夹") != std::string::npos ? 2 : 1;
    const long end = range.cpMax;
    // The path stands in front of the link, so up to 260 characters ending at the link's end are
    // searched.
    std::wstring before = m_pDisplayEdit->GetTextRange(end > 260 ? end - 260 : 0, end).GetData();
    // The last drive pattern: a character, ":" and "\".
    size_t drive = std::wstring::npos;
    // Runs backwards so that the path nearest the link wins. The index stops at 1, which keeps i -
    // 1 valid. In "ab C:\x\y.jpg " the colon is at 4, drive becomes 3, and the cut at the next
    // blank leaves "C:\x\y.jpg".
    for (size_t i = before.size(); i-- > 1;) {
        if (before[i] == L':' && i + 1 < before.size() && before[i + 1] == L'\\') {
            drive = i - 1;
            break;
        }
    }
    if (drive == std::wstring::npos) return;
    std::wstring path = before.substr(drive, 259);
    const size_t blank = path.find(L' ');
    if (blank != std::wstring::npos) path.resize(blank);
    if (kind == 2) {
        const size_t slash = path.rfind(L'\\');
        if (slash != std::wstring::npos) path.resize(slash);
    }
    // A received text is only a claim: a link opens nothing but a received or captured file
    // (or its folder) that exists, never a program elsewhere or a network path.
    const Text normal = markup::NormaliseLocalPath(chat::Utf16(path));
    const Text folder = ReceiveFolderKey();
    if (normal.empty() || folder.empty()) return;
    const Text key = markup::FoldPathCase(normal);
    // The comparison includes the separator, so a sibling folder whose name merely starts the same
    // way does not match. A folder link may equal the folder itself, which happens once the name
    // of a file directly inside it has been cut off.
    const bool inside = key.compare(0, folder.size() + 1, folder + u"\\") == 0 || (kind == 2 && key == folder);
    if (!inside) return;
    const DWORD attributes = GetFileAttributesW(chat::Wide(normal).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // A folder link must lead to a directory and a file link must not.
    if ((kind == 2) != bool(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    chatseam::ShellOpen(FamilyUi::DoubleBackslashes(chat::Wide(normal)).c_str(), SW_SHOW);
}

void zqChatBase::OnMenuCommand(TNotifyUI& msg) {
    if (!msg.pSender) return;
    // The command is the text in the sender's user data. For the send-type menu the sender is a
    // button, so edit is null there, and the commands that use it test it first.
    const std::wstring command = msg.pSender->GetUserData().GetData();
    CRichEditUI* edit = EditOf(msg.pSender);
    if (command == L"Menu_Cut") {
        if (m_pInputEdit) m_pInputEdit->Cut();
    } else if (command == L"Menu_Copy") {
        if (edit) edit->Copy();
    } else if (command == L"Menu_Paste") {
        if (m_pInputEdit) m_pInputEdit->PasteSpecial(CF_UNICODETEXT);
    } else if (command == L"Menu_SelAll") {
        if (edit) edit->SetSelAll();
    } else if (command == L"Menu_Clear") {
        // The 15 characters are the common prefix of all zoom items; Zoom looks up the full name.
        ClearMessageView();
    } else if (command.compare(0, 15, L"Menu_ZoomRatio_") == 0) {
        Zoom(command);
    } else if (command == L"Menu_SaveAs") {
        if (edit) SavePicture(edit);
    } else if (command == L"MItem_EnterType") {
        Store().SetSpeedSendMsgType(0);
    } else if (command == L"MItem_CtrlEnterType") {
        Store().SetSpeedSendMsgType(1);
    }
}

// An unknown name changes nothing. A known one is remembered even without a display edit.
void zqChatBase::Zoom(const std::wstring& item) {
    for (const ZoomRatio& z : kZooms) {
        if (item != z.item) continue;
        if (m_pDisplayEdit) {
            if (z.numerator == 0) m_pDisplayEdit->SetZoomOff();
            else m_pDisplayEdit->SetZoom(z.numerator, z.denominator);
        }
        m_sZoomItem = item;
        return;
    }
}

void zqChatBase::SavePicture(CRichEditUI* edit) {
    if (!edit->GetTextServices()) return;
    zq::ComPtr<IImageOleObject> picture;
    if (!chat::FindPictureAtPoint(edit->GetTextServices(), picture, m_ptPicture.x, m_ptPicture.y)) return;
    BSTR source = nullptr;
    if (picture->GetFilePath(&source) != S_OK || !source) return;
    // Copied and freed at once, so that none of the returns below leaks the string.
    const std::wstring sourcePath(source);
    SysFreeString(source);
    // Stays GUID_NULL if the picture reports no format, and the JPEG filter then applies, as it
    // does for anything but PNG and GIF.
    GUID format = GUID_NULL;
    picture->GetRawFormat(&format);
    FamilyUi::SaveFileDialog dialog;
    FamilyUi::InitSaveFileDialog(dialog);
    // Each filter is a list of label and pattern pairs ended by an empty string; the literal's own
    // terminator supplies the last zero.
    static const wchar_t kJpeg[] = L"图像文件(*.jpg)\0*.jpg\0图像文件(*.bmp)\0*.bmp\0";
    static const wchar_t kPng[] = L"图像文件(*.png)\0*.png\0";
    static const wchar_t kGif[] = L"图像文件(*.gif)\0*.gif\0图像文件(*.jpg)\0*.jpg\0图像文件(*.bmp)\0*.bmp\0";
    const wchar_t* filter = kJpeg;
    const wchar_t* ext = L".jpg";
    if (IsEqualGUID(format, Gdiplus::ImageFormatPNG)) {
        filter = kPng;
        ext = L".png";
    } else if (IsEqualGUID(format, Gdiplus::ImageFormatGIF)) {
        filter = kGif;
        ext = L".gif";
    }
    FamilyUi::SetSaveFilter(filter, dialog);
    wcsncpy(dialog.defExt, ext, 63);
    wcsncpy(dialog.file, L"未命名", 259);
    dialog.ofn.hwndOwner = m_hWnd;
    dialog.ofn.lpstrTitle = L"保存图片";
    if (!chatseam::SaveDialog(&dialog.ofn)) return;
    const std::wstring chosen = FamilyUi::GetChosenFile(dialog);
    if (chosen.empty()) return;
    const std::wstring chosenExt = L"." + FamilyUi::GetPathExt(chosen);
    const GUID target = FamilyUi::FindEncoderFormat(chosenExt);
    // With an unchanged format the file is copied byte for byte, which avoids a second lossy
    // encoding and keeps the frames of an animated GIF. FALSE lets the copy overwrite. A GIF saved
    // as .jpg goes through the picture object instead.
    if (IsEqualGUID(target, format)) {
        CopyFileW(sourcePath.c_str(), chosen.c_str(), FALSE);
    } else {
        BSTR path = SysAllocString(chosen.c_str());
        picture->SaveAs(path);
        SysFreeString(path);
    }
}

// ------------------------------------------------------------------ sending

chat::EncodedContent zqChatBase::EncodeInput(COLORREF colour) {
    if (!m_pInputEdit || !m_pInputEdit->GetTextServices()) return chat::EncodedContent();
    return chat::EncodeEditContent(m_pInputEdit->GetTextServices(), colour);
}

// Without a send manager the result is empty, and SendWire turns that into false. The ANSI form is
// made here so that the size limit is checked on the bytes that really travel.
zqChatBase::WireText zqChatBase::PrepareWire(const Text& markupText, const std::vector<Text>& boxPictures) {
    WireText out;
    if (!m_pSendManager) return out;
    out.prepared = markup::PrepareOutgoingText(markupText, boxPictures, m_faceTable, m_clock, *m_pSendManager, Files());
    out.ansi = ToAnsiText(chat::Wide(out.prepared.wire));
    return out;
}

bool zqChatBase::SendChatText(const Text& markupText, int target, int kind) {
    if (markupText.empty()) return false;
    return SendWire(PrepareWire(markupText, {}), target, kind);
}

bool zqChatBase::SendWire(const WireText& wire, int target, int kind) {
    // The limit counts bytes without the terminator, and a text of exactly kChatTextMaxBytes still
    // passes.
    if (wire.ansi.empty() || wire.ansi.size() > size_t(kChatTextMaxBytes) || !m_pMainMode) return false;
    // Counts the terminating zero, which the zero-filled vector already contains. For "hello" n is
    // 6: five bytes are copied behind the head and the sixth stays 0.
    const uint32_t n = uint32_t(wire.ansi.size() + 1);
    std::vector<uint8_t> payload(sizeof(FamilyChatHead) + n, 0);
    FamilyChatHead head{uint32_t(OwnUserId()), uint32_t(target), uint32_t(kind), n};
    std::memcpy(payload.data(), &head, sizeof head);
    std::memcpy(payload.data() + sizeof head, wire.ansi.data(), wire.ansi.size());
    m_pMainMode->SendData(m_pMainMode->GetSocket(3), payload.data(), int(payload.size()), int(FAMILY_MAIN_ID),
                          int(FAMILY_SUB_CHAT), 0, 0);
    // Pictures start after the text packet has been handed over. One that fails to start is only
    // logged, so true says nothing about the pictures.
    for (const markup::OutgoingPicture& picture : wire.prepared.pictures) {
        PictureSendRecord record = MakePictureSendRecord(picture);
        record.nTarget = target;
        // Only kind 1 fills the group target; for other kinds it is 0.
        record.nGroupTarget = kind == 1 ? target : 0;
        record.nKind = kind;
        record.bContinuation = 0;
        if (m_pSendManager && !m_pSendManager->StartSend(record)) {
            XClientCommon::Print_Log("Family_", "zqChatBase: picture %lld not sent", (long long)picture.id);
        }
    }
    return true;
}

// ------------------------------------------------------------------ the message cache

void zqChatBase::AddToMessageCache(const Text& markupText, int chatId) {
    const LONG shownFrom = m_shownFrom;
    // Taken and cleared at once, so that an offset measured for one message cannot be used for the
    // next.
    m_shownFrom = -1;
    if (m_view.chat != kNoChat) {
        // The record grows only if the message began exactly where it ended and nothing else
        // shifted. With an end of 120 and a message shown from 120 to 150, chars gains 120 and
        // endChar becomes 150. A message cached for another chat without being shown leaves the
        // record valid.
        if (chatId == m_view.chat && shownFrom >= 0 && shownFrom == m_view.endChar && ViewWidth() == m_view.width &&
            PictureRule().UserPathCount() == m_view.userPaths) {
            m_view.chars.push_back(m_view.endChar);
            m_view.objects.push_back(m_view.endObject);
            m_view.endChar = ViewLength();
            m_view.endObject = ViewObjects();
        } else if (chatId == m_view.chat || ViewLength() != m_view.endChar) {
            // Cached but not shown, or shown but not cached: the view is no longer the cache.
            ForgetViewRecord();
        }
    }
    auto it = m_cache.find(chatId);
    if (it == m_cache.end()) {
        m_cache[chatId].push_back(markupText);
        return;
    }
    it->second.push_back(markupText);
    if (it->second.size() > kChatCacheMax) {
        // Drops a whole block of the oldest messages, so a trim does not follow every new message.
        // The handler is called after the erase and after the record took in the new message;
        // CutDroppedMessages relies on both.
        it->second.erase(it->second.begin(), it->second.begin() + kChatCacheDrop);
        ++m_nTrims;
        if (m_pRecordHandler) m_pRecordHandler->OnChatRecordTrimmed(chatId);
    }
}

void zqChatBase::ShowAndCache(const Text& entry, int chatId, bool show) {
    if (show && m_pDisplayEdit) {
        // Measured before the insertion, since afterwards the start of the message could no longer
        // be told.
        m_shownFrom = ViewLength();
        chat::InsertMarkup(m_markup, m_pDisplayEdit, entry);
    }
    AddToMessageCache(entry, chatId);
    m_shownFrom = -1;
}

void zqChatBase::ShowMessage(const Text& name, COLORREF nameColour, const Text& body, int chatId) {
    if (m_pDisplayEdit) m_shownFrom = ViewLength();
    chat::ShowChatMessage(name, nameColour, m_pDisplayEdit, m_markup, body, chatId);   // caches it
    // Clears the offset in case the helper returned without caching the message.
    m_shownFrom = -1;
}

// For an unknown chat out is left untouched, so RefillMessageView can ignore the result and loop
// over an empty list.
bool zqChatBase::GetCachedMessages(int chatId, std::vector<Text>& out) const {
    const auto it = m_cache.find(chatId);
    if (it == m_cache.end()) return false;
    out.assign(it->second.begin(), it->second.end());
    return true;
}

LONG zqChatBase::ViewLength() const {
    if (!m_pDisplayEdit) return 0;
    // Asks for an exact count of UTF-16 characters (1200), because offsets are compared for
    // equality and used as selection positions; an estimate would break both.
    GETTEXTLENGTHEX gl = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    LRESULT n = 0;
    m_pDisplayEdit->TxSendMessage(EM_GETTEXTLENGTHEX, (WPARAM)&gl, 0, &n);
    return LONG(n);
}

LONG zqChatBase::ViewObjects() const { return m_pDisplayEdit ? LONG(m_pDisplayEdit->GetObjectCount()) : 0; }

LONG zqChatBase::ViewWidth() const {
    if (!m_pDisplayEdit) return 0;
    const RECT rc = m_pDisplayEdit->GetPos();
    return rc.right - rc.left;
}

// Empties the view but not the cache, so a refill brings the messages back.
void zqChatBase::ClearMessageView() {
    ForgetViewRecord();
    if (m_pDisplayEdit) m_pDisplayEdit->SetText(L"");
}

void zqChatBase::RefillMessageView(int chatId) {
    ClearMessageView();
    std::vector<Text> cached;
    GetCachedMessages(chatId, cached);
    if (!m_pDisplayEdit) return;
    // Built aside and stored once all entries are in. For messages of 10 and 15 characters, chars
    // becomes 0, 10 and endChar 25.
    ViewRecord view;
    view.chat = chatId;
    view.width = ViewWidth();
    view.userPaths = PictureRule().UserPathCount();
    // Each insertion starts at the end and scrolls there when done.
    for (const Text& entry : cached) {
        view.chars.push_back(view.endChar);
        view.objects.push_back(view.endObject);
        chat::InsertMarkup(m_markup, m_pDisplayEdit, entry);
        view.endChar = ViewLength();
        view.endObject = ViewObjects();
    }
    m_view = std::move(view);
}

void zqChatBase::RerenderAfterTrim(int chatId) {
    // A cut can fail after it has already changed the text; that does no harm, because the refill
    // starts from an empty view.
    if (!CutDroppedMessages(chatId)) RefillMessageView(chatId);
}

// The messages kept after a trim are the last ones shown, so the view already holds them
// behind the dropped ones: cutting those off gives what a rebuild would, without rendering 51
// messages again.
bool zqChatBase::CutDroppedMessages(int chatId) {
    const auto it = m_cache.find(chatId);
    if (it == m_cache.end() || !m_pDisplayEdit || m_view.chat != chatId) return false;
    const size_t kept = it->second.size();
    // The record must hold the kept messages plus exactly one dropped block. After a missed
    // message or a second trim the counts differ, and the caller rebuilds.
    if (m_view.chars.size() != kept + kChatCacheDrop || ViewLength() != m_view.endChar ||
        ViewObjects() != m_view.endObject || ViewWidth() != m_view.width ||
        PictureRule().UserPathCount() != m_view.userPaths)
        return false;
    // The start of the first kept message is also the end of the dropped part. If the block were 2
    // and chars 0, 10, 25, 40 with end 60, the cut would be 25, leaving chars 0, 15 and end 35.
    const LONG cut = m_view.chars[kChatCacheDrop];
    const LONG cutObjects = m_view.objects[kChatCacheDrop];
    ITextServices* ts = m_pDisplayEdit->GetTextServices();
    if (!ts) return false;
    LRESULT r = 0;
    CHARRANGE dropped = {0, cut};
    ts->TxSendMessage(EM_EXSETSEL, 0, (LPARAM)&dropped, &r);
    // FALSE keeps the removal out of the undo list.
    ts->TxSendMessage(EM_REPLACESEL, FALSE, (LPARAM)L"", &r);
    // Checked before the record is touched: if the edit removed more or less than expected, the
    // offsets would be wrong for every later trim.
    if (ViewLength() != m_view.endChar - cut || ViewObjects() != m_view.endObject - cutObjects) return false;
    m_view.chars.erase(m_view.chars.begin(), m_view.chars.begin() + kChatCacheDrop);
    m_view.objects.erase(m_view.objects.begin(), m_view.objects.begin() + kChatCacheDrop);
    for (LONG& c : m_view.chars) c -= cut;
    for (LONG& o : m_view.objects) o -= cutObjects;
    m_view.endChar -= cut;
    m_view.endObject -= cutObjects;
    // The cut left the selection at the top; this returns to the newest message.
    chat::MoveCaretToEnd(m_pDisplayEdit);
    return true;
}

// ------------------------------------------------------------------ transfers

// How many pictures of the edit carry id.
static int PicturesWithId(CRichEditUI* edit, int id) {
    zq::ComPtr<IRichEditOle> ole = chat::RichEditOleOf(edit->GetTextServices());
    if (!ole) return 0;
    int n = 0;
    for (LONG i = 0, count = ole->GetObjectCount(); i < count; ++i) {
        REOBJECT ro = {};
        ro.cbStruct = sizeof ro;
        if (FAILED(ole->GetObject(i, &ro, REO_GETOBJ_POLEOBJ)) || !ro.poleobj) continue;
        zq::ComPtr<IImageOleObject> picture;
        ro.poleobj->QueryInterface(IID_IImageOleObject, picture.put_void());
        // GetObject added a reference, which is given back here; picture holds its own. Objects
        // that are not pictures leave it null and are not counted.
        ro.poleobj->Release();
        int got = 0;
        if (picture && SUCCEEDED(picture->GetId(&got)) && got == id) ++n;
    }
    return n;
}

// Whether a cached message of chatId shows the picture file path.
bool zqChatBase::CacheShowsPicture(int chatId, const Text& path) const {
    const auto it = m_cache.find(chatId);
    if (it == m_cache.end()) return false;
    // Both sides are normalised and case-folded, so two spellings of one path still match.
    const Text key = markup::FoldPathCase(markup::NormaliseLocalPath(path));
    for (const Text& entry : it->second) {
        for (const Text& shown : markup::TopLevelPicturePaths(entry))
            if (markup::FoldPathCase(markup::NormaliseLocalPath(shown)) == key) return true;
    }
    return false;
}

void zqChatBase::OnRecvFileReport(SRecvFileReport report) {
    // Progress reports, failed files and files of chats not on screen need no redraw.
    if (!report.bLast || !report.bReady || report.nChatId != GetCurChatID() || !m_pDisplayEdit) return;
    // The message of a file still on its way when the cache dropped it is in the view no more,
    // and a kept picture with the same id waits for a file of its own.
    if (!CacheShowsPicture(report.nChatId, chat::Utf16(report.strPath))) return;
    // Keeps the same 32 bits as a signed value, the type GetId returns: 0xFFFFFFFF becomes -1.
    const int id = int(int32_t(report.uIdLow));
    // Ids are seconds plus a counter, so two senders' pictures may share one: the id alone
    // does not tell which picture this file is, the cached messages do.
    if (PicturesWithId(m_pDisplayEdit, id) > 1) {
        RefillMessageView(report.nChatId);
        return;
    }
    // The reload changes the view without updating the record, so the record is given up first and
    // the next trim rebuilds.
    ForgetViewRecord();
    chat::ReloadPicture(m_pDisplayEdit, id, chat::Utf16(report.strPath));
}
