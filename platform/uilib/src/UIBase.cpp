/*
 * Implements the toolkit's base pieces: string helpers over std::wstring, a pointer array with
 * bounds checks, multicast delegates and a C++ wrapper for Win32 windows. An event source owns
 * heap copies of its delegates and calls them through a snapshot. For windows, Create registers a
 * class and passes the object itself as the creation parameter; the window procedure stores that
 * pointer at WM_NCCREATE and uses it to route later messages to HandleMessage. What HandleMessage
 * does not consume goes to m_OldWndProc, which is DefWindowProc, the superclass's procedure or the
 * subclassed window's. WM_NCDESTROY ends the link and leads to OnFinalMessage, the last call on
 * the object.
 */
#include "UIlib.h"
#include "Internal.h"
#include <algorithm>
#include <cstdarg>
#include <cwctype>

namespace DuiLib {

// ------------------------------------------------------------------ CDuiString
void CDuiString::MakeUpper() { for (auto& c : m_s) c = (wchar_t)towupper(c); }
void CDuiString::MakeLower() { for (auto& c : m_s) c = (wchar_t)towlower(c); }

CDuiString CDuiString::Left(int n) const {
    if (n < 0) n = 0;
    return CDuiString(m_s.substr(0, (size_t)n));
}

// A negative n means "to the end": on "abcdef", Mid(2, 3) gives "cde" and Mid(4, -1) gives "ef".
// The check of pos against the length must come first, because substr throws when the start lies
// past the end.
CDuiString CDuiString::Mid(int pos, int n) const {
    if (pos < 0) pos = 0;
    if (pos >= GetLength()) return CDuiString();
    return CDuiString(n < 0 ? m_s.substr((size_t)pos) : m_s.substr((size_t)pos, (size_t)n));
}

CDuiString CDuiString::Right(int n) const {
    if (n < 0) n = 0;
    // Returning early here keeps the unsigned subtraction below from wrapping when n exceeds the
    // length.
    if (n >= GetLength()) return *this;
    return CDuiString(m_s.substr(m_s.size() - (size_t)n));
}

int CDuiString::Find(TCHAR ch, int start) const {
    // A start equal to the length is accepted and simply finds no character; beyond it the answer
    // is -1 at once.
    if (start < 0 || start > GetLength()) return -1;
    size_t p = m_s.find(ch, (size_t)start);
    return p == std::wstring::npos ? -1 : (int)p;
}

int CDuiString::Find(LPCTSTR s, int start) const {
    if (!s || start < 0 || start > GetLength()) return -1;
    size_t p = m_s.find(s, (size_t)start);
    return p == std::wstring::npos ? -1 : (int)p;
}

int CDuiString::ReverseFind(TCHAR ch) const {
    size_t p = m_s.rfind(ch);
    return p == std::wstring::npos ? -1 : (int)p;
}

int CDuiString::Replace(LPCTSTR from, LPCTSTR to) {
    // An empty pattern would match at every position, so it is refused along with null. A null
    // replacement deletes the matches.
    if (!from || !*from) return 0;
    std::wstring f(from), t(to ? to : L"");
    int count = 0;
    size_t pos = 0;
    while ((pos = m_s.find(f, pos)) != std::wstring::npos) {
        m_s.replace(pos, f.size(), t);
        // Skipping the inserted text keeps replacements from being searched again. Replacing "a"
        // with "aa" in "aba" gives "aabaa" and a count of 2 instead of looping forever.
        pos += t.size();
        ++count;
    }
    return count;
}

// Formats into a buffer that starts at 256 characters and doubles until the text fits, so up to
// 254 characters succeed on the first pass. The result replaces the old string and its length is
// returned.
int CDuiString::Format(LPCTSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list aq;
        // A va_list is used up by one formatting call, so each attempt needs a fresh copy of ap.
        va_copy(aq, ap);
        int n = _vsnwprintf(buf.data(), buf.size() - 1, fmt, aq);
        va_end(aq);
        if (n >= 0 && (size_t)n < buf.size() - 1) {
            buf[(size_t)n] = 0;
            break;
        }
        // _vsnwprintf returns a negative value both for a short buffer and for an error, so growth
        // needs a limit. The buffer doubles up to 2097152 characters; if that is still not enough,
        // the text is terminated there and kept truncated.
        if (buf.size() > (1u << 20)) { buf[buf.size() - 1] = 0; break; }
        buf.resize(buf.size() * 2);
    }
    va_end(ap);
    m_s = buf.data();
    return GetLength();
}

// ------------------------------------------------------------------ CStdPtrArray
int CStdPtrArray::Find(LPVOID p) const {
    for (size_t i = 0; i < m_v.size(); ++i)
        if (m_v[i] == p) return (int)i;
    return -1;
}

bool CStdPtrArray::SetAt(int i, LPVOID p) {
    if (i < 0 || i >= GetSize()) return false;
    m_v[(size_t)i] = p;
    return true;
}

bool CStdPtrArray::InsertAt(int i, LPVOID p) {
    // Inserting at the end is an append, so index 0 works on an empty array.
    if (i == GetSize()) return Add(p);
    if (i < 0 || i > GetSize()) return false;
    m_v.insert(m_v.begin() + i, p);
    return true;
}

// Only the pointer leaves the array; the object it points to is untouched and stays the caller's
// concern.
bool CStdPtrArray::Remove(int i) {
    if (i < 0 || i >= GetSize()) return false;
    m_v.erase(m_v.begin() + i);
    return true;
}

// ------------------------------------------------------------------ delegates
CDelegateBase::CDelegateBase(void* pObject, const void* pFn, size_t fnSize)
    : m_pObject(pObject), m_fnSize(fnSize) {
    // The function pointer is held as raw bytes. Clearing first gives the bytes it does not fill a
    // fixed value, and the copy constructor copies the whole array.
    memset(m_fn, 0, sizeof(m_fn));
    memcpy(m_fn, pFn, fnSize < sizeof(m_fn) ? fnSize : sizeof(m_fn));
}

CDelegateBase::CDelegateBase(const CDelegateBase& rhs) : m_pObject(rhs.m_pObject), m_fnSize(rhs.m_fnSize) {
    memcpy(m_fn, rhs.m_fn, sizeof(m_fn));
}

// Compares by content, not identity: two delegates built separately for the same object and
// function are equal, which lets operator-= work with a temporary.
bool CDelegateBase::Equals(const CDelegateBase& rhs) const {
    return m_pObject == rhs.m_pObject && m_fnSize == rhs.m_fnSize && memcmp(m_fn, rhs.m_fn, m_fnSize) == 0;
}

CEventSource::~CEventSource() {
    for (auto* d : m_delegates) delete d;
}

// Adding an equal delegate twice has no effect. The source stores its own copy, so the argument
// may be a temporary; the destructor or operator-= frees that copy.
void CEventSource::operator+=(const CDelegateBase& d) {
    for (auto* p : m_delegates)
        if (p->Equals(d)) return;
    m_delegates.push_back(d.Copy());
}

void CEventSource::operator+=(bool (*pFn)(void*)) { (*this) += MakeDelegate(pFn); }

void CEventSource::operator-=(const CDelegateBase& d) {
    for (size_t i = 0; i < m_delegates.size(); ++i) {
        if (m_delegates[i]->Equals(d)) {
            delete m_delegates[i];
            m_delegates.erase(m_delegates.begin() + (ptrdiff_t)i);
            // One removal is enough, since operator+= never stores two equal delegates.
            return;
        }
    }
}

void CEventSource::operator-=(bool (*pFn)(void*)) { (*this) -= MakeDelegate(pFn); }

// Returns true with no handlers, and false if at least one handler returns false. A false result
// does not stop the loop, and a handler removed during the call still runs this time because its
// copy is in the snapshot.
bool CEventSource::operator()(void* param) {
    if (m_delegates.empty()) return true;
    // Copies: a handler may remove itself, others, or destroy the whole source's owner
    // (deferred by the toolkit, but module code may still change the list).
    std::vector<CDelegateBase*> snapshot;
    snapshot.reserve(m_delegates.size());
    for (auto* d : m_delegates) snapshot.push_back(d->Copy());
    bool ok = true;
    for (auto* d : snapshot) {
        if (!(*d)(param)) ok = false;
    }
    for (auto* d : snapshot) delete d;
    return ok;
}

// ------------------------------------------------------------------ CWindowWnd
CWindowWnd::CWindowWnd() : m_hWnd(NULL), m_OldWndProc(::DefWindowProc), m_bSubclassed(false) {}

CWindowWnd::~CWindowWnd() {}

// NULL selects a plain window class; an override that returns a class name makes Create superclass
// that control instead.
LPCTSTR CWindowWnd::GetSuperClassName() const { return NULL; }

UINT CWindowWnd::GetClassStyle() const { return 0; }

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASS wc = {};
    wc.style = GetClassStyle();
    wc.lpfnWndProc = CWindowWnd::__WndProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.hCursor = ::LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = NULL;
    wc.lpszClassName = GetWindowClassName();
    ATOM ret = ::RegisterClass(&wc);
    // An existing class counts as success, so further windows of the same class can be created.
    return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Clones an existing class under our own name with __ControlProc in front. It runs on every
// Create, even when the class is already registered, because m_OldWndProc belongs to the object
// and must be filled for each one.
bool CWindowWnd::RegisterSuperclass() {
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(WNDCLASSEX);
    // A NULL instance looks up the system classes; the second try covers classes registered by the
    // toolkit's own module.
    if (!::GetClassInfoEx(NULL, GetSuperClassName(), &wc)) {
        if (!::GetClassInfoEx(CPaintManagerUI::GetInstance(), GetSuperClassName(), &wc)) return false;
    }
    m_OldWndProc = wc.lpfnWndProc;
    wc.lpfnWndProc = CWindowWnd::__ControlProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    ATOM ret = ::RegisterClassEx(&wc);
    return ret != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                  rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y,
                        int cx, int cy, HMENU hMenu) {
    if (GetSuperClassName() != NULL && !RegisterSuperclass()) return NULL;
    if (GetSuperClassName() == NULL && !RegisterWindowClass()) return NULL;
    // Passing this lets the window procedure bind the object during WM_NCCREATE. m_hWnd is
    // therefore already set when WM_CREATE arrives, before this call returns.
    m_hWnd = ::CreateWindowEx(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent,
                              hMenu, CPaintManagerUI::GetInstance(), this);
    return m_hWnd;
}

// Takes over a window created elsewhere. The object pointer goes into GWLP_USERDATA, so the target
// must not keep data of its own there.
HWND CWindowWnd::Subclass(HWND hWnd) {
    if (!::IsWindow(hWnd)) return NULL;
    m_OldWndProc = (WNDPROC)::SetWindowLongPtr(hWnd, GWLP_WNDPROC, (LONG_PTR)__WndProc);
    if (m_OldWndProc == NULL) return NULL;
    m_bSubclassed = true;
    m_hWnd = hWnd;
    ::SetWindowLongPtr(hWnd, GWLP_USERDATA, (LONG_PTR)this);
    return m_hWnd;
}

// Restores the saved procedure but leaves m_hWnd set, so the object can still address the window.
void CWindowWnd::Unsubclass() {
    if (!::IsWindow(m_hWnd) || !m_bSubclassed) return;
    ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_OldWndProc);
    m_OldWndProc = ::DefWindowProc;
    m_bSubclassed = false;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
    if (!::IsWindow(m_hWnd)) return;
    ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// The message is posted, so the window still exists when this returns. nRet travels as the wParam
// of WM_CLOSE.
void CWindowWnd::Close(UINT nRet) {
    if (!::IsWindow(m_hWnd)) return;
    ::PostMessage(m_hWnd, WM_CLOSE, (WPARAM)nRet, 0L);
}

// Centres on the parent (child windows) or owner, falling back to the monitor's work area when
// that window is missing, hidden or minimised.
void CWindowWnd::CenterWindow() {
    if (!::IsWindow(m_hWnd)) return;
    RECT rcDlg = {};
    ::GetWindowRect(m_hWnd, &rcDlg);
    LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
    HWND hWndCenter = (style & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfo(::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    RECT rcArea = mi.rcWork;
    RECT rcCenter = rcArea;
    if (hWndCenter && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter)) {
        // A child is positioned in its parent's client coordinates, so both the centre and the
        // limits must use that space; other windows use screen coordinates.
        if (style & WS_CHILD) {
            ::GetClientRect(hWndCenter, &rcCenter);
            rcArea = rcCenter;
        } else {
            ::GetWindowRect(hWndCenter, &rcCenter);
        }
    }
    int w = rcDlg.right - rcDlg.left, h = rcDlg.bottom - rcDlg.top;
    int x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
    // Right and bottom are limited first, left and top last, so a window larger than the area
    // keeps its top-left corner visible. With an owner spanning 0 to 400 and a width of 600, x
    // starts at 200 - 300 = -100 and ends at 0 if the area begins there.
    if (x + w > rcArea.right) x = rcArea.right - w;
    if (y + h > rcArea.bottom) y = rcArea.bottom - h;
    if (x < rcArea.left) x = rcArea.left;
    if (y < rcArea.top) y = rcArea.top;
    ::SetWindowPos(m_hWnd, NULL, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
    HICON hIcon = (HICON)::LoadImage(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(nRes), IMAGE_ICON,
                                     ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    if (hIcon) ::SendMessage(m_hWnd, WM_SETICON, (WPARAM)TRUE, (LPARAM)hIcon);
    hIcon = (HICON)::LoadImage(CPaintManagerUI::GetInstance(), MAKEINTRESOURCE(nRes), IMAGE_ICON,
                               ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    if (hIcon) ::SendMessage(m_hWnd, WM_SETICON, (WPARAM)FALSE, (LPARAM)hIcon);
}

// Sizes the window so that its client area becomes cx by cy; -1 keeps the current extent.
// AdjustWindowRectEx moves the left and top edges as well, so the outer size is taken from
// differences.
void CWindowWnd::ResizeClient(int cx, int cy) {
    RECT rc = {};
    if (!::GetClientRect(m_hWnd, &rc)) return;
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    if (!::AdjustWindowRectEx(&rc, GetWindowLong(m_hWnd, GWL_STYLE),
                              (!(GetWindowLong(m_hWnd, GWL_STYLE) & WS_CHILD) && (::GetMenu(m_hWnd) != NULL)),
                              GetWindowLong(m_hWnd, GWL_EXSTYLE)))
        return;
    ::SetWindowPos(m_hWnd, NULL, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

// The default handling that overrides fall back on. CallWindowProc is required because a stored
// WNDPROC may be a handle rather than a plain function address.
LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProc(m_OldWndProc, m_hWnd, uMsg, wParam, lParam);
}

// Nothing touches the object after this call, so an override may delete it.
void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

// Handles WM_NCDESTROY itself, so HandleMessage does not see that message on this path. hMember
// refers to the object's m_hWnd and is cleared before OnFinalMessage, which may free the object.
static LRESULT DispatchToObject(CWindowWnd* pThis, HWND& hMember, HWND hWnd, UINT uMsg, WPARAM wParam,
                                LPARAM lParam) {
    if (uMsg == WM_NCDESTROY) {
        LRESULT lRes = ::CallWindowProc(::DefWindowProc, hWnd, uMsg, wParam, lParam);
        ::SetWindowLongPtr(hWnd, GWLP_USERDATA, 0L);
        hMember = NULL;
        pThis->OnFinalMessage(hWnd);
        return lRes;
    }
    return pThis->HandleMessage(uMsg, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* pThis = NULL;
    if (uMsg == WM_NCCREATE) {
        LPCREATESTRUCT lpcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        pThis = static_cast<CWindowWnd*>(lpcs->lpCreateParams);
        pThis->m_hWnd = hWnd;
        ::SetWindowLongPtr(hWnd, GWLP_USERDATA, reinterpret_cast<LPARAM>(pThis));
    } else {
        pThis = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtr(hWnd, GWLP_USERDATA));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // bound yet.
    if (pThis == NULL) return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    // The original procedure is put back and given WM_NCDESTROY, so the subclassed control can
    // release its own data.
    if (uMsg == WM_NCDESTROY && pThis->m_bSubclassed) {
        WNDPROC old = pThis->m_OldWndProc;
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, (LONG_PTR)old);
        LRESULT lRes = ::CallWindowProc(old, hWnd, uMsg, wParam, lParam);
        ::SetWindowLongPtr(hWnd, GWLP_USERDATA, 0L);
        pThis->m_bSubclassed = false;
        pThis->m_hWnd = NULL;
        pThis->OnFinalMessage(hWnd);
        return lRes;
    }
    return DispatchToObject(pThis, pThis->m_hWnd, hWnd, uMsg, wParam, lParam);
}

// Counterpart of __WndProc for superclassed controls. The object is kept in a window property,
// which leaves GWLP_USERDATA to the original class. WM_NCCREATE also continues to HandleMessage,
// so the original procedure gets to see it.
LRESULT CALLBACK CWindowWnd::__ControlProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* pThis = NULL;
    if (uMsg == WM_NCCREATE) {
        LPCREATESTRUCT lpcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        pThis = static_cast<CWindowWnd*>(lpcs->lpCreateParams);
        ::SetProp(hWnd, L"WndX", (HANDLE)pThis);
        pThis->m_hWnd = hWnd;
    } else {
        pThis = reinterpret_cast<CWindowWnd*>(::GetProp(hWnd, L"WndX"));
    }
    if (pThis == NULL) return ::DefWindowProc(hWnd, uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) {
        LRESULT lRes = ::CallWindowProc(pThis->m_OldWndProc, hWnd, uMsg, wParam, lParam);
        ::RemoveProp(hWnd, L"WndX");
        pThis->m_hWnd = NULL;
        pThis->OnFinalMessage(hWnd);
        return lRes;
    }
    return pThis->HandleMessage(uMsg, wParam, lParam);
}

} // namespace DuiLib
