/*
 * Hosts a COM object in a child window laid over the control's rectangle. The class id comes from
 * a create call or an attribute, and the object is made at once or, if that has to wait, when the
 * control is positioned under a manager that has a window. Creation runs from object to host
 * window to client site to in-place activation, then notifies. Release takes all of this down, and
 * also runs on destruction, before another object is created and when the manager changes. Later
 * moves and visibility changes are passed on to the host window.
 */
#include "Internal.h"

namespace DuiLib {
using namespace detail;

static CActiveXUI::ObjectFactory g_factory = nullptr;

// While a factory is set, it replaces CoCreateInstance for every control in the process; null
// restores the normal path. The object it returns must carry a reference, because ReleaseControl
// releases it.
void CActiveXUI::SetObjectFactory(ObjectFactory pfn) { g_factory = pfn; }

// The client site the hosted object talks to: in-place activation in the host window.
class CActiveXCtrl : public IOleClientSite, public IOleInPlaceSite {
public:
    explicit CActiveXCtrl(CActiveXUI* owner) : m_owner(owner) {}
    // The hosted object may hold the site longer than the control lives. With the owner cleared,
    // GetWindow answers E_FAIL instead of reaching into a destroyed control.
    void Detach() { m_owner = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Both base interfaces derive from IUnknown, so the cast has to name one. IUnknown must
        // give the same pointer on every query, since COM compares it to establish identity.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) *ppv = static_cast<IOleInPlaceSite*>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG r = InterlockedDecrement(&m_ref);
        if (r == 0) delete this;
        // The count was copied to a local because m_ref no longer exists after the delete.
        return (ULONG)r;
    }
    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** pp) override { if (pp) *pp = nullptr; return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        if (!phwnd) return E_POINTER;
        *phwnd = m_owner ? m_owner->m_hwndHost : NULL;
        return *phwnd ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Position and clip are both the host's full client area, so the object fills the window.
    // There is no frame or document interface to offer, hence the null pointers; only the frame
    // window handle is given.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                  LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        if (ppFrame) *ppFrame = nullptr;
        if (ppDoc) *ppDoc = nullptr;
        RECT rc = {0, 0, 0, 0};
        if (m_owner && m_owner->m_hwndHost) ::GetClientRect(m_owner->m_hwndHost, &rc);
        if (lprcPosRect) *lprcPosRect = rc;
        if (lprcClipRect) *lprcClipRect = rc;
        if (lpFrameInfo) {
            lpFrameInfo->fMDIApp = FALSE;
            lpFrameInfo->hwndFrame = m_owner && m_owner->GetManager() ? m_owner->GetManager()->GetPaintWindow() : NULL;
            lpFrameInfo->haccel = NULL;
            lpFrameInfo->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

private:
    // Private, so that the object can end only through Release and not by a direct delete or as a
    // local variable.
    virtual ~CActiveXCtrl() {}
    CActiveXUI* m_owner;
    // Starts at 1 for the reference the control holds, which ReleaseControl gives up.
    LONG m_ref = 1;
};

static LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Claiming the background as erased keeps the default fill from flickering beneath the hosted
    // object.
    if (m == WM_ERASEBKGND) return 1;
    return ::DefWindowProc(h, m, w, l);
}

static const wchar_t* HostClass() {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = CPaintManagerUI::GetInstance();
        wc.hCursor = ::LoadCursor(NULL, IDC_ARROW);
        wc.lpszClassName = L"ZqUIActiveXHost";
        ::RegisterClass(&wc);
        registered = true;
    }
    return L"ZqUIActiveXHost";
}

CActiveXUI::CActiveXUI()
    : m_clsid(GUID_NULL), m_bCreated(false), m_bDelayCreate(true), m_pUnk(nullptr), m_pControl(nullptr), m_hwndHost(NULL) {}

CActiveXUI::~CActiveXUI() { ReleaseControl(); }

LPCTSTR CActiveXUI::GetClass() const { return L"ActiveXUI"; }

LPVOID CActiveXUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"ActiveX") == 0) return static_cast<CActiveXUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

HWND CActiveXUI::GetHostWindow() const { return m_hwndHost; }
bool CActiveXUI::IsDelayCreate() const { return m_bDelayCreate; }
void CActiveXUI::SetDelayCreate(bool b) {
    m_bDelayCreate = b;
    // Switching the delay off creates a waiting object right away. The delaycreate attribute sets
    // only the flag and leaves creation to DoInit or SetPos.
    if (!b && !m_bCreated && m_pManager && m_clsid != GUID_NULL) DoCreateControl();
}
bool CActiveXUI::IsCreated() const { return m_bCreated; }

// An opening brace marks a class id in text form; anything else is looked up as a ProgID. If the
// conversion fails, the present object stays as it is, since it is released only in the overload
// below.
bool CActiveXUI::CreateControl(LPCTSTR pstrCLSID) {
    if (!pstrCLSID || !*pstrCLSID) return false;
    CLSID clsid = GUID_NULL;
    if (pstrCLSID[0] == L'{') {
        if (FAILED(::CLSIDFromString(const_cast<LPOLESTR>(pstrCLSID), &clsid))) return false;
    } else if (FAILED(::CLSIDFromProgID(pstrCLSID, &clsid))) {
        return false;
    }
    return CreateControl(clsid);
}

bool CActiveXUI::CreateControl(const CLSID clsid) {
    ReleaseControl();
    m_clsid = clsid;
    // True here means that the id was accepted, not that an object exists; IsCreated tells the
    // difference.
    if (m_bDelayCreate && !m_pManager) return true;  // made once the control is attached
    return DoCreateControl();
}

bool CActiveXUI::DoCreateControl() {
    if (m_bCreated) return true;
    if (m_clsid == GUID_NULL) return false;
    IUnknown* unk = nullptr;
    HRESULT hr = E_FAIL;
    if (g_factory) hr = g_factory(m_clsid, &unk);
    else hr = ::CoCreateInstance(m_clsid, NULL, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, (void**)&unk);
    // Nothing has been stored at this point, so after a failure the next SetPos tries again.
    if (FAILED(hr) || !unk) return false;
    m_pUnk = unk;
    // Set before the window and activation steps, so that a SetPos arriving in the middle of them
    // does not create a second object.
    m_bCreated = true;
    HWND hParent = m_pManager ? m_pManager->GetPaintWindow() : NULL;
    if (hParent) {
        m_hwndHost = ::CreateWindowEx(0, HostClass(), NULL, WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, m_rcItem.left,
                                      m_rcItem.top, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top,
                                      hParent, NULL, CPaintManagerUI::GetInstance(), NULL);
        // The window is created without WS_VISIBLE and shown only if the control itself is
        // visible, without taking the activation from the current window.
        if (m_hwndHost && IsVisible()) ::ShowWindow(m_hwndHost, SW_SHOWNOACTIVATE);
    }
    zq::ComPtr<IOleObject> ole;
    if (SUCCEEDED(m_pUnk->QueryInterface(IID_IOleObject, ole.put_void())) && ole) {
        m_pControl = new CActiveXCtrl(this);
        // The site must be in place before the verb runs, because in-place activation asks it for
        // the host window and the rectangles.
        ole->SetClientSite(m_pControl);
        if (m_hwndHost) {
            // The rectangle is relative to the host window: an item at 10,20,110,70 becomes
            // 0,0,100,50.
            RECT rc = {0, 0, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
            ole->DoVerb(OLEIVERB_INPLACEACTIVATE, NULL, m_pControl, 0, m_hwndHost, &rc);
        }
        ole.reset();
    }
    // Sent last, so that a listener can already fetch interfaces through GetControl.
    if (m_pManager) m_pManager->SendNotify(this, L"showactivex");
    return true;
}

// The object is closed and cut off from its site before its reference goes, and the host window is
// destroyed last because the object's own window may sit inside it. Each step tests its pointer,
// so a repeated call does nothing. The class id survives, which allows the object to be created
// again.
void CActiveXUI::ReleaseControl() {
    if (m_pUnk) {
        zq::ComPtr<IOleObject> ole;
        if (SUCCEEDED(m_pUnk->QueryInterface(IID_IOleObject, ole.put_void())) && ole) {
            ole->Close(OLECLOSE_NOSAVE);
            ole->SetClientSite(NULL);
            ole.reset();
        }
        m_pUnk->Release();
        m_pUnk = nullptr;
    }
    if (m_pControl) {
        m_pControl->Detach();
        m_pControl->Release();
        m_pControl = nullptr;
    }
    // Destroying the parent window also destroys its children, so the handle may no longer be
    // valid by now.
    if (m_hwndHost && ::IsWindow(m_hwndHost)) ::DestroyWindow(m_hwndHost);
    m_hwndHost = NULL;
    m_bCreated = false;
}

bool CActiveXUI::GetControl(const IID iid, LPVOID* ppRet) {
    if (!ppRet) return false;
    *ppRet = nullptr;
    if (!m_pUnk) return false;
    // On success the caller owns a reference to the returned interface and has to release it.
    return SUCCEEDED(m_pUnk->QueryInterface(iid, ppRet)) && *ppRet;
}

CLSID CActiveXUI::GetClisd() const { return m_clsid; }
CDuiString CActiveXUI::GetModuleName() const { return m_sModuleName; }
void CActiveXUI::SetModuleName(LPCTSTR s) { m_sModuleName = s; }

void CActiveXUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    // IsVisible is asked after the base call, rather than using bVisible, because the control has
    // a second visibility switch in SetInternVisible.
    if (m_hwndHost) ::ShowWindow(m_hwndHost, IsVisible() ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CActiveXUI::SetInternVisible(bool bVisible) {
    CControlUI::SetInternVisible(bVisible);
    if (m_hwndHost) ::ShowWindow(m_hwndHost, IsVisible() ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void CActiveXUI::SetPos(RECT rc) {
    CControlUI::SetPos(rc);
    // Delayed creation happens here: m_rcItem has just been updated by the base call, so the host
    // window starts with the right size.
    if (!m_bCreated && m_clsid != GUID_NULL && m_pManager && m_pManager->GetPaintWindow()) DoCreateControl();
    if (m_hwndHost)
        ::SetWindowPos(m_hwndHost, NULL, m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left,
                       m_rcItem.bottom - m_rcItem.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pUnk) {
        zq::ComPtr<IOleInPlaceObject> ip;
        if (SUCCEEDED(m_pUnk->QueryInterface(IID_IOleInPlaceObject, ip.put_void())) && ip) {
            RECT r = {0, 0, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top};
            // Moving the host window does not resize the object inside it; it has to be told its
            // new rectangle, again relative to the host.
            ip->SetObjectRects(&r, &r);
        }
    }
}

void CActiveXUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    if (!m_hwndHost) {
        // Nothing to show in place (no window, or no object): a quiet placeholder.
        CRenderEngine::DrawColor(hDC, m_rcPaint, 0xFFF4F4F4);
        // The frame follows the whole item, not the part being repainted; otherwise a partial
        // repaint would leave lines across the middle.
        CRenderEngine::DrawRect(hDC, m_rcItem, 1, 0xFFD0D0D0);
    }
}

void CActiveXUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    if (n == L"clsid") {
        m_sClsidText = pstrValue;
        CLSID clsid = GUID_NULL;
        if (pstrValue && pstrValue[0] == L'{') ::CLSIDFromString(const_cast<LPOLESTR>(pstrValue), &clsid);
        else if (pstrValue && *pstrValue) ::CLSIDFromProgID(pstrValue, &clsid);
        // Only the id is stored. An object that already exists is kept, and creation is left to
        // DoInit or SetPos. A failed conversion leaves the null id, for which nothing is created.
        m_clsid = clsid;
    } else if (n == L"modulename") SetModuleName(pstrValue);
    else if (n == L"delaycreate") m_bDelayCreate = ParseBool(pstrValue);
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CActiveXUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // The host window is a child of the old manager's window, so the object cannot move along. It
    // is released here and made anew from the kept class id.
    if (m_pManager && m_pManager != pManager) {
        m_pManager->RemovePreMessageFilter(this);
        ReleaseControl();
    }
    CControlUI::SetManager(pManager, pParent, bInit);
}

void CActiveXUI::DoInit() {
    if (!m_bDelayCreate && !m_bCreated && m_clsid != GUID_NULL) DoCreateControl();
}

LRESULT CActiveXUI::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    // Every message is passed on unhandled.
    bHandled = false;
    return 0;
}

} // namespace DuiLib
