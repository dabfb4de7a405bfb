/*
 * Binds window handles to C++ objects through a window property and routes their messages to
 * virtual methods. A subclassed control enters at SubclassProc and falls back to its old procedure
 * through Default; a dialog enters at StaticDialogProc, which translates DialogProc's answer into
 * what the dialog manager expects. RunModalLoop pumps messages until a quit message or
 * EndModalLoop ends it. Both kinds of window drop their binding at WM_NCDESTROY, so a dead handle
 * does not lead back to an object.
 */
#include "updater/app/WinLayer.h"

namespace {
const wchar_t kObjectProp[] = L"zq.update.wnd";
}

CWindowBase::~CWindowBase() { UnsubclassWindow(); }

CWindowBase* CWindowBase::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<CWindowBase*>(GetPropW(hwnd, kObjectProp)) : nullptr;
}

bool CWindowBase::SubclassWindow(HWND hwnd) {
    // One object holds one window and one window has one object; a second binding would overwrite
    // the property and lose the first.
    if (!hwnd || m_hWnd || FromHandle(hwnd)) return false;
    m_hWnd = hwnd;
    PreSubclassWindow();
    // Set before the procedure is swapped, because SubclassProc finds its object through this
    // property.
    SetPropW(hwnd, kObjectProp, this);
    m_oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindowBase::SubclassProc)));
    return true;
}

void CWindowBase::UnsubclassWindow() {
    // Dialogs never have an old procedure, so the base destructor leaves them alone here.
    if (!m_hWnd || !m_oldProc) return;
    if (IsWindow(m_hWnd)) {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
        RemovePropW(m_hWnd, kObjectProp);
    }
    m_oldProc = nullptr;
    m_hWnd = nullptr;
}

bool CWindowBase::OnReflectedMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT CWindowBase::WindowProc(UINT, WPARAM, LPARAM) { return Default(); }

LRESULT CWindowBase::Default() {
    if (!m_oldProc) return 0;
    // Passes on the message recorded in m_current, not arguments of the handler, so a handler
    // cannot alter it by changing its parameters.
    return CallWindowProcW(m_oldProc, m_hWnd, m_current.msg, m_current.wp, m_current.lp);
}

LRESULT CALLBACK CWindowBase::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CWindowBase* self = FromHandle(hwnd);
    if (!self || !self->m_oldProc) return DefWindowProcW(hwnd, msg, wp, lp);
    // A handler may send its own window another message; restoring the outer one afterwards keeps
    // a later Default() call on the right message.
    CurrentMessage saved = self->m_current;
    self->m_current = {msg, wp, lp};
    LRESULT result;
    if (msg == WM_NCDESTROY) {
        // This is a window's last message: the old procedure must see it before the binding is
        // removed.
        result = self->Default();
        self->UnsubclassWindow();
        return result;
    }
    result = self->WindowProc(msg, wp, lp);
    self->m_current = saved;
    return result;
}

// ---------------------------------------------------------------- dialogs

CDialogBase::~CDialogBase() { DestroyWindow(); }

HWND CDialogBase::Create(HWND parent) {
    if (m_hWnd) return m_hWnd;
    HWND hwnd = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(m_templateId), parent,
                                   &CDialogBase::StaticDialogProc, reinterpret_cast<LPARAM>(this));
    // m_hWnd was already set by StaticDialogProc during WM_INITDIALOG, before the creating call
    // returned.
    if (hwnd) m_ownsWindow = true;
    return hwnd;
}

void CDialogBase::DestroyWindow() {
    // Destroying the window brings WM_NCDESTROY, where StaticDialogProc clears m_hWnd; a second
    // call then finds nothing to do.
    if (m_hWnd && m_ownsWindow && IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    m_ownsWindow = false;
}

int CDialogBase::RunModalLoop() {
    HWND hwnd = m_hWnd ? m_hWnd : Create(nullptr);
    if (!hwnd) return -1;
    MSG msg;
    int code = -1;
    for (;;) {
        if (m_endRequested) {
            // The quit message is still due unless a loop of the system took it.
            code = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(msg.wParam)
                                                                             : m_endCode;
            break;
        }
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            code = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1) break;
        if (m_hWnd && IsDialogMessageW(m_hWnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Cleared so that a later loop on the same object does not end at once.
    m_endRequested = false;
    return code;
}

void CDialogBase::EndModalLoop(int code) {
    m_endRequested = true;
    m_endCode = code;
    PostQuitMessage(code);
}

INT_PTR CDialogBase::DialogProc(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    if (msg == WM_INITDIALOG) {
        handled = true;
        return OnInitDialog();
    }
    if (msg == WM_DRAWITEM || msg == WM_MEASUREITEM) {
        // Owner draw belongs to the control: hand it back to the control's object.
        HWND item = nullptr;
        if (msg == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            // For a menu, hwndItem holds a menu handle and not a window.
            if (d && d->CtlType != ODT_MENU) item = d->hwndItem;
        } else if (wp) {
            // WM_MEASUREITEM carries no window handle, so the control is found by its id; an id of
            // 0 means a menu.
            item = GetDlgItem(m_hWnd, static_cast<int>(wp));
        }
        if (CWindowBase* control = FromHandle(item)) {
            LRESULT result = 0;
            if (control->OnReflectedMessage(msg, wp, lp, result)) {
                handled = true;
                return TRUE;
            }
        }
    }
    return FALSE;
}

INT_PTR CALLBACK CDialogBase::StaticDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    CDialogBase* self;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CDialogBase*>(lp);
        // Bound before DialogProc runs, so OnInitDialog can use m_hWnd. Messages that come before
        // WM_INITDIALOG find no object and get the default handling.
        self->m_hWnd = hwnd;
        SetPropW(hwnd, kObjectProp, self);
    } else {
        self = static_cast<CDialogBase*>(FromHandle(hwnd));
    }
    if (!self) return FALSE;
    if (msg == WM_NCDESTROY) {
        RemovePropW(hwnd, kObjectProp);
        self->m_hWnd = nullptr;
        self->m_ownsWindow = false;
        return FALSE;
    }
    self->m_current = {msg, wp, lp};
    bool handled = false;
    INT_PTR result = self->DialogProc(msg, wp, lp, handled);
    if (!handled) return FALSE;
    switch (msg) {
    // For these messages the dialog manager takes the return value itself as the answer; for
    // others the answer goes into DWLP_MSGRESULT and TRUE says it is there.
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        return result;
    default:
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
}

// ---------------------------------------------------------------- memory surfaces

MemorySurface::MemorySurface(HDC target, int w, int h)
    : m_dc(w > 0 && h > 0 ? CreateCompatibleDC(target) : nullptr),
      m_bitmap(w > 0 && h > 0 ? CreateCompatibleBitmap(target, w, h) : nullptr),
      m_selected(m_bitmap ? m_dc.get() : nullptr, m_bitmap.get()),
      m_w(w),
      m_h(h) {
    // A width or height of 0 or less creates neither object, so ok() is false and Fill and
    // CopyKeyed do nothing.
    if (ok()) SetBkMode(m_dc.get(), TRANSPARENT);
}

void MemorySurface::Fill(COLORREF colour) {
    if (!ok()) return;
    const zq::UniqueBrush brush(CreateSolidBrush(colour));
    RECT rc{0, 0, m_w, m_h};
    if (brush) FillRect(m_dc.get(), &rc, brush.get());
}

void MemorySurface::CopyKeyed(HDC target, int x, int y, COLORREF key) const {
    if (!ok()) return;
    TransparentBlt(target, x, y, m_w, m_h, m_dc.get(), 0, 0, m_w, m_h, key);
}
