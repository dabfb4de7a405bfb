/*
 * Puts a windowless rich edit inside a DuiLib control: the text services library holds and draws
 * the text, while the control supplies position, focus, input and a scroll bar. Control methods
 * turn into edit messages that go through one send function, which creates the host and its
 * services on first use. The services call back into the host, which answers from its own formats
 * and flags or forwards to the control. Settings made before the services exist stay in the
 * control and are replayed on creation. Scroll changes merely set a dirty flag, and the next paint
 * copies the real values into the bar.
 */
#include "Internal.h"
#include <textserv.h>
#include <imm.h>
#include <algorithm>

namespace DuiLib {
using namespace detail;

// Interface ids of the windowless rich edit (fixed by the text services library).
static const IID kIID_ITextServices = {0x8d33f740, 0xcf58, 0x11ce, {0xa8, 0x9d, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};
static const IID kIID_ITextHost = {0xc5bdd8d0, 0xd26e, 0x11ce, {0xa8, 0x9e, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};

// Looks the entry point up once and remembers the outcome, so a failed load is not repeated and
// later calls return null straight away.
static PCreateTextServices TextServicesFactory() {
    static PCreateTextServices fn = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // The module is never freed here, which keeps the returned function pointer valid for the
        // rest of the process.
        HMODULE h = ::LoadLibrary(L"riched20.dll");
        if (h) fn = (PCreateTextServices)(void*)::GetProcAddress(h, "CreateTextServices");
    }
    return fn;
}

// The host of the text services: answers their questions about the control's window,
// rectangle, formats and timers.
class CTxtWinHost : public ITextHost {
public:
    // Zeroes both formats so that no stray mask or effect bits are set before Init fills them in.
    // The control pointer is a plain back reference and adds no ownership.
    explicit CTxtWinHost(CRichEditUI* re) : m_re(re) {
        memset(&m_cf, 0, sizeof(m_cf));
        memset(&m_pf, 0, sizeof(m_pf));
    }
    bool Init();
    // Cuts the link to the control. The services may still hold a reference to the host
    // afterwards, and the callbacks then find a null control and give neutral answers.
    void Detach() { m_re = nullptr; }
    ITextServices* Services() const { return m_serv; }
    // Ends the in-place activation before dropping the reference. The host must still be attached
    // at this point if callbacks made during deactivation are to reach the control.
    void ReleaseServices() {
        if (m_serv) {
            m_serv->OnTxInPlaceDeactivate();
            m_serv->Release();
            m_serv = nullptr;
        }
    }

    void SetCharFormatFromControl();
    // The auto colour effect has to be cleared, because while it is set the services use the
    // system text colour and ignore crTextColor.
    void SetTextColor(COLORREF c) { m_cf.crTextColor = c; m_cf.dwEffects &= ~CFE_AUTOCOLOR; Changed(TXTBIT_CHARFORMATCHANGE); }
    void SetMaxLength(LONG n) { m_maxLength = n; Changed(TXTBIT_MAXLENGTHCHANGE); }
    // Stores the new bits first, since Changed reads the value to report from m_bits.
    void SetBits(DWORD mask, bool on) {
        if (on) m_bits |= mask; else m_bits &= ~mask;
        Changed(mask);
    }
    // Tells the services that a host property changed. Before they exist this does nothing, and
    // the stored value is picked up when they are created.
    void Changed(DWORD bit) {
        if (!m_serv) return;
        // These three bits only signal that something must be reread and have no on or off state
        // in m_bits, so the bit itself is passed as its value. The others pass their current
        // state: switching read-only off sends the mask TXTBIT_READONLY with the value 0.
        bool notice = bit == TXTBIT_CHARFORMATCHANGE || bit == TXTBIT_CLIENTRECTCHANGE || bit == TXTBIT_MAXLENGTHCHANGE;
        m_serv->OnTxPropertyBitsChange(bit, notice ? bit : (m_bits & bit));
        if (bit == TXTBIT_CHARFORMATCHANGE) {
            // Not every text services build rereads the host's format: set it as well, for
            // new and for existing text.
            LRESULT r = 0;
            // The message takes a writable pointer, so a copy is sent and the host's own format
            // stays as it was set.
            CHARFORMAT2W cf = m_cf;
            m_serv->TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf, &r);
            m_serv->TxSendMessage(EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf, &r);
        }
    }
    RECT ClientRect() const;
    // NULL when the host is detached or the control has no manager yet; the window-related
    // callbacks then report failure instead of acting on some other window.
    HWND Wnd() const { return (m_re && m_re->GetManager()) ? m_re->GetManager()->GetPaintWindow() : NULL; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == kIID_ITextHost) {
            *ppv = static_cast<ITextHost*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // A plain counter without interlocking, so references have to be taken and dropped on one
    // thread.
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++m_ref; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because m_ref no longer exists after the delete.
        LONG r = --m_ref;
        if (r == 0) delete this;
        return (ULONG)r;
    }

    // ITextHost
    // The services ask for a DC to measure text and objects, never to draw (they draw into the
    // DC TxDraw gets): one screen-compatible memory DC measures as the window's would, while a
    // window DC per question is a round trip to the window system each time, several per
    // change of the text.
    HDC TxGetDC() override {
        // Created at the first request and then kept until the host is destroyed, so repeated
        // measuring reuses the same DC.
        if (!m_memDC) m_memDC.reset(::CreateCompatibleDC(NULL));
        return m_memDC.get();
    }
    // Nothing to release: the DC belongs to the host and is handed out again at the next request.
    INT TxReleaseDC(HDC) override { return 1; }
    // There is no native scroll bar, so this and the next three callbacks ignore their arguments
    // and just mark the scroll state as stale. SyncScrollBar later asks the services for the
    // actual numbers.
    WINBOOL TxShowScrollBar(INT, WINBOOL) override { Rescroll(); return TRUE; }
    WINBOOL TxEnableScrollBar(INT, INT) override { Rescroll(); return TRUE; }
    WINBOOL TxSetScrollRange(INT, LONG, INT, WINBOOL) override { Rescroll(); return TRUE; }
    WINBOOL TxSetScrollPos(INT, INT, WINBOOL) override { Rescroll(); return TRUE; }
    // The whole control is repainted whatever rectangle the services name.
    void TxInvalidateRect(LPCRECT, WINBOOL) override { if (m_re) m_re->Invalidate(); }
    void TxViewChange(WINBOOL) override { if (m_re) m_re->Invalidate(); }
    WINBOOL TxCreateCaret(HBITMAP hbmp, INT w, INT h) override {
        HWND wnd = Wnd();
        // The caret is shared by everything drawn in the same window, so a control without focus
        // must not replace the one in use.
        if (!wnd || !m_re || !m_re->IsFocused()) return FALSE;
        return ::CreateCaret(wnd, hbmp, w, h);
    }
    WINBOOL TxShowCaret(WINBOOL fShow) override {
        HWND wnd = Wnd();
        if (!wnd) return FALSE;
        // A request to show the caret without focus falls through and hides it instead.
        if (fShow && m_re && m_re->IsFocused()) return ::ShowCaret(wnd);
        return ::HideCaret(wnd);
    }
    WINBOOL TxSetCaretPos(INT x, INT y) override { return Wnd() ? ::SetCaretPos(x, y) : FALSE; }
    // The timer is registered for the control under the services' own id. Its tick comes back as
    // UIEVENT_TIMER, which DoEvent hands to the services as WM_TIMER.
    WINBOOL TxSetTimer(UINT id, UINT timeout) override {
        return m_re && m_re->GetManager() && m_re->GetManager()->SetTimer(m_re, id, timeout);
    }
    void TxKillTimer(UINT id) override {
        if (m_re && m_re->GetManager()) m_re->GetManager()->KillTimer(m_re, id);
    }
    void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override { if (m_re) m_re->Invalidate(); }
    void TxSetCapture(WINBOOL fCapture) override {
        if (!m_re || !m_re->GetManager()) return;
        if (fCapture) m_re->GetManager()->SetCapture(); else m_re->GetManager()->ReleaseCapture();
    }
    void TxSetFocus() override { if (m_re) m_re->SetFocus(); }
    void TxSetCursor(HCURSOR hcur, WINBOOL) override { ::SetCursor(hcur); }
    // The services work in client coordinates of the paint window, the same ones ClientRect uses,
    // so converting against that window is enough.
    WINBOOL TxScreenToClient(LPPOINT p) override { return Wnd() ? ::ScreenToClient(Wnd(), p) : FALSE; }
    WINBOOL TxClientToScreen(LPPOINT p) override { return Wnd() ? ::ClientToScreen(Wnd(), p) : FALSE; }
    HRESULT TxActivate(LONG* plOldState) override { if (plOldState) *plOldState = 0; return S_OK; }
    HRESULT TxDeactivate(LONG) override { return S_OK; }
    HRESULT TxGetClientRect(LPRECT prc) override { *prc = ClientRect(); return S_OK; }
    // No inset, because ClientRect has already taken the text padding off.
    HRESULT TxGetViewInset(LPRECT prc) override { *prc = RECT{0, 0, 0, 0}; return S_OK; }
    // Hands out the host's own structure, so the pointer is good while the host lives and shows
    // later changes. CHARFORMAT2W begins with the fields of CHARFORMATW, and cbSize tells the
    // services which one they got.
    HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) override { *ppCF = reinterpret_cast<const CHARFORMATW*>(&m_cf); return S_OK; }
    HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) override { *ppPF = reinterpret_cast<const PARAFORMAT*>(&m_pf); return S_OK; }
    COLORREF TxGetSysColor(int nIndex) override { return ::GetSysColor(nIndex); }
    // Transparent, so that the background the control painted before TxDraw stays visible behind
    // the text.
    HRESULT TxGetBackStyle(TXTBACKSTYLE* s) override { *s = TXTBACK_TRANSPARENT; return S_OK; }
    HRESULT TxGetMaxLength(DWORD* p) override { *p = (DWORD)m_maxLength; return S_OK; }
    // The vertical bar style is reported only while the control has a scroll bar object, since the
    // services scroll according to these styles.
    HRESULT TxGetScrollBars(DWORD* p) override {
        *p = ES_AUTOVSCROLL | (m_re && m_re->GetVerticalScrollBar() ? WS_VSCROLL : 0);
        return S_OK;
    }
    // S_FALSE tells the services that the text is not masked; the character is filled in but not
    // used.
    HRESULT TxGetPasswordChar(TCHAR* pch) override { *pch = L'*'; return S_FALSE; }
    // -1 means that no character is underlined as an accelerator.
    HRESULT TxGetAcceleratorPos(LONG* pcp) override { *pcp = -1; return S_OK; }
    HRESULT TxGetExtent(LPSIZEL) override { return E_NOTIMPL; }
    HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
    HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
    HRESULT TxGetPropertyBits(DWORD dwMask, DWORD* pdwBits) override { *pdwBits = m_bits & dwMask; return S_OK; }
    HRESULT TxNotify(DWORD iNotify, void* pv) override {
        if (m_re) m_re->OnTxNotify(iNotify, pv);
        return S_OK;
    }
    HIMC TxImmGetContext() override { return Wnd() ? ::ImmGetContext(Wnd()) : NULL; }
    void TxImmReleaseContext(HIMC himc) override { if (Wnd()) ::ImmReleaseContext(Wnd(), himc); }
    HRESULT TxGetSelectionBarWidth(LONG* p) override { *p = 0; return S_OK; }

    // Cheap enough to call for every scroll change: it sets a flag and asks for a repaint, and
    // several calls before one paint cost a single query of the services.
    void Rescroll() { m_scrollDirty = true; if (m_re) m_re->Invalidate(); }
    // Starts out true so that the first paint with a scroll bar fills in its range and position.
    bool m_scrollDirty = true;
    CHARFORMAT2W m_cf;
    PARAFORMAT2 m_pf;

private:
    // Private, so the host can be deleted only through Release and cannot be placed on the stack.
    virtual ~CTxtWinHost() = default;
    CRichEditUI* m_re;
    ITextServices* m_serv = nullptr;
    // Starting values seen by callbacks during Init; CreateHost then overwrites all three from the
    // control's flags.
    DWORD m_bits = TXTBIT_RICHTEXT | TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
    LONG m_maxLength = 0x7FFFFFFF;
    // The first reference belongs to the control and is given up in DestroyHost, or in CreateHost
    // when Init fails.
    LONG m_ref = 1;
    zq::MemoryDC m_memDC;  // answers TxGetDC
};

// Both formats are filled in before the services are created, because they may ask the host for
// them while they start up. On false no services are held, and the caller detaches and releases
// the host.
bool CTxtWinHost::Init() {
    PCreateTextServices create = TextServicesFactory();
    if (!create) return false;
    SetCharFormatFromControl();
    m_pf.cbSize = sizeof(PARAFORMAT2);
    m_pf.dwMask = PFM_ALL;
    m_pf.wAlignment = PFA_LEFT;
    m_pf.cTabCount = 1;
    m_pf.rgxTabs[0] = lDefaultTab;
    HRESULT hr;
    {
        // The scope drops this temporary reference as soon as the query is done, leaving m_serv as
        // the one reference the host keeps.
        zq::ComPtr<IUnknown> unk;
        if (FAILED(create(NULL, this, unk.put())) || !unk) return false;
        hr = unk->QueryInterface(kIID_ITextServices, (void**)&m_serv);
    }
    if (FAILED(hr) || !m_serv) {
        m_serv = nullptr;
        return false;
    }
    RECT rc = ClientRect();
    // The services draw and place the caret in this rectangle once active, so activation follows
    // their creation. The format is then pushed explicitly by Changed.
    m_serv->OnTxInPlaceActivate(&rc);
    Changed(TXTBIT_CHARFORMATCHANGE);
    return true;
}

// Rebuilds the character format from the control's font and text colour. It only changes the
// host's copy: callers follow it with Changed to make the services take it over.
void CTxtWinHost::SetCharFormatFromControl() {
    m_cf.cbSize = sizeof(CHARFORMAT2W);
    // The mask names the fields that count. Colour and the style effects are included, so the zero
    // bits in dwEffects actively switch those effects off.
    m_cf.dwMask = CFM_SIZE | CFM_OFFSET | CFM_FACE | CFM_CHARSET | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    CPaintManagerUI* pm = m_re ? m_re->GetManager() : nullptr;
    TFontInfo* fi = pm ? pm->GetFontInfo(m_re->GetFont()) : nullptr;
    // Zeroed first, so the fallback font below ends up neither bold, italic nor underlined.
    LOGFONT lf = {};
    if (fi && fi->hFont) ::GetObject(fi->hFont, sizeof(lf), &lf);
    else {
        lstrcpyn(lf.lfFaceName, L"宋体", LF_FACESIZE);
        lf.lfHeight = -12;
    }
    // A negative lfHeight is a character height and a positive one a cell height; both are used as
    // a pixel size here, and zero falls back to 12.
    int px = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight ? lf.lfHeight : 12);
    // Converts pixels to twips at 96 pixels per inch, which is 15 twips per pixel: 12 px gives 180
    // twips, or 9 points.
    m_cf.yHeight = px * 1440 / 96;
    m_cf.yOffset = 0;
    m_cf.dwEffects = 0;
    if (lf.lfWeight >= FW_BOLD) m_cf.dwEffects |= CFE_BOLD;
    if (lf.lfItalic) m_cf.dwEffects |= CFE_ITALIC;
    if (lf.lfUnderline) m_cf.dwEffects |= CFE_UNDERLINE;
    m_cf.bCharSet = DEFAULT_CHARSET;
    m_cf.bPitchAndFamily = lf.lfPitchAndFamily;
    lstrcpyn(m_cf.szFaceName, lf.lfFaceName, LF_FACESIZE);
    DWORD color = m_re ? m_re->GetTextColor() : 0xFF000000;
    m_cf.crTextColor = ArgbToColorRef(color);
}

// The text area in paint window coordinates: the control's position less the padding and the bar's
// width. A control at (0,0,200,100) with padding 2 and a bar 16 wide gives (2,2,182,98). The bar's
// width comes off even when the bar is hidden.
RECT CTxtWinHost::ClientRect() const {
    if (!m_re) return RECT{0, 0, 0, 0};
    RECT rc = m_re->GetPos();
    RECT pad = m_re->m_rcTextPadding;
    rc.left += pad.left;
    rc.top += pad.top;
    rc.right -= pad.right;
    rc.bottom -= pad.bottom;
    CScrollBarUI* sb = m_re->GetVerticalScrollBar();
    if (sb) rc.right -= sb->GetFixedWidth();
    // In a control too small for its padding and bar the area collapses to zero size instead of
    // turning inside out.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// ------------------------------------------------------------------ CRichEditUI
CRichEditUI::CRichEditUI()
    : m_pTwh(nullptr), m_bWantTab(true), m_bWantReturn(true), m_bWantCtrlReturn(true), m_bRich(true),
      m_bReadOnly(false), m_bWordWrap(true), m_bMultiLine(true), m_dwTextColor(0xFF000000), m_iFont(-1),
      m_iLimitText(0x7FFFFFFF), m_lTwhStyle(ES_MULTILINE), m_bInited(false), m_dwEventMask(0), m_bAutoURL(false),
      m_pPendingCallback(nullptr), m_rcTextPadding{2, 2, 2, 2} {}

CRichEditUI::~CRichEditUI() { DestroyHost(); }

LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName && wcscmp(pstrName, L"RichEdit") == 0) return static_cast<CRichEditUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

// A disabled control claims none of these, so it is no tab stop and does not ask for cursor
// events.
UINT CRichEditUI::GetControlFlags() const {
    return IsEnabled() ? (UIFLAG_SETCURSOR | UIFLAG_TABSTOP | UIFLAG_WANTRETURN) : 0;
}

// Creates the host and replays the settings collected so far. It is harmless to call again once a
// host exists. After a failure the pointer is null again, so a later message makes a new attempt.
void CRichEditUI::CreateHost() {
    if (m_pTwh) return;
    CTxtWinHost* host = new CTxtWinHost(this);
    // Set before Init, so that a call that comes back into the control during start-up finds this
    // host and does not create a second one.
    m_pTwh = host;
    if (!host->Init()) {
        host->Detach();
        host->Release();
        m_pTwh = nullptr;
        return;
    }
    // From here on the stored settings are sent down. The text goes last, so it is inserted with
    // the limit, event mask and object callback already in place.
    host->SetBits(TXTBIT_READONLY, m_bReadOnly);
    host->SetBits(TXTBIT_WORDWRAP, m_bWordWrap);
    host->SetBits(TXTBIT_MULTILINE, m_bMultiLine);
    host->SetBits(TXTBIT_RICHTEXT, m_bRich);
    host->SetMaxLength(m_iLimitText);
    TxSendMessage(EM_SETEVENTMASK, 0, m_dwEventMask);
    TxSendMessage(EM_AUTOURLDETECT, m_bAutoURL ? TRUE : FALSE, 0);
    if (m_pPendingCallback) {
        TxSendMessage(EM_SETOLECALLBACK, 0, (LPARAM)m_pPendingCallback);
        // The services took their own reference when the callback was installed, so the one held
        // while waiting can go.
        m_pPendingCallback->Release();
        m_pPendingCallback = nullptr;
    }
    if (!m_sText.IsEmpty()) {
        // SetText assigns to m_sText and later empties it, so it must be given a separate copy and
        // not the member itself.
        CDuiString t = m_sText;
        SetText(t);
    }
}

// Also drops an object callback that was never installed. Safe to call without a host, as happens
// when the control was never used.
void CRichEditUI::DestroyHost() {
    if (m_pPendingCallback) {
        m_pPendingCallback->Release();
        m_pPendingCallback = nullptr;
    }
    if (!m_pTwh) return;
    CTxtWinHost* host = m_pTwh;
    // Cleared before the shutdown, so GetTextServices already returns null to calls that arrive
    // while the services are being released.
    m_pTwh = nullptr;
    // The services go before Detach because their deactivation can call the host, for instance to
    // stop timers or hide the caret, and that needs the control.
    host->ReleaseServices();
    host->Detach();
    host->Release();
}

ITextServices* CRichEditUI::GetTextServices() const { return m_pTwh ? m_pTwh->Services() : nullptr; }
ITextHost* CRichEditUI::GetTextHost() const { return m_pTwh; }

// The common way to the services, creating them on demand. The result is zeroed first, so callers
// that ignore the HRESULT read 0 when no services can be created.
HRESULT CRichEditUI::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) const {
    LRESULT dummy = 0;
    if (!plresult) plresult = &dummy;
    *plresult = 0;
    // Getters are const but may be the first to need the services, hence the cast.
    if (!m_pTwh) const_cast<CRichEditUI*>(this)->CreateHost();
    ITextServices* s = GetTextServices();
    if (!s) return E_FAIL;
    const zq::ComPtr<ITextServices> hold(s);  // a handler may destroy the control while the services run
    return s->TxSendMessage(msg, wparam, lparam, plresult);
}

// The returned target carries a reference that the caller must release.
IDropTarget* CRichEditUI::GetTxDropTarget() {
    if (!m_pTwh) CreateHost();
    IDropTarget* p = nullptr;
    if (GetTextServices() && SUCCEEDED(GetTextServices()->TxGetDropTarget(&p))) return p;
    return nullptr;
}

bool CRichEditUI::IsWantTab() { return m_bWantTab; }
void CRichEditUI::SetWantTab(bool b) { m_bWantTab = b; }
bool CRichEditUI::IsWantReturn() { return m_bWantReturn; }
void CRichEditUI::SetWantReturn(bool b) { m_bWantReturn = b; }
bool CRichEditUI::IsWantCtrlReturn() { return m_bWantCtrlReturn; }
void CRichEditUI::SetWantCtrlReturn(bool b) { m_bWantCtrlReturn = b; }
bool CRichEditUI::IsRich() { return m_bRich; }
// Like the other switches here, the value is stored even without a host, and CreateHost applies it
// later.
void CRichEditUI::SetRich(bool b) { m_bRich = b; if (m_pTwh) m_pTwh->SetBits(TXTBIT_RICHTEXT, b); }
bool CRichEditUI::IsReadOnly() { return m_bReadOnly; }
void CRichEditUI::SetReadOnly(bool b) { m_bReadOnly = b; if (m_pTwh) m_pTwh->SetBits(TXTBIT_READONLY, b); }
bool CRichEditUI::IsMultiLine() { return m_bMultiLine; }
void CRichEditUI::SetMultiLine(bool b) { m_bMultiLine = b; if (m_pTwh) m_pTwh->SetBits(TXTBIT_MULTILINE, b); }
bool CRichEditUI::GetWordWrap() { return m_bWordWrap; }
void CRichEditUI::SetWordWrap(bool b) { m_bWordWrap = b; if (m_pTwh) m_pTwh->SetBits(TXTBIT_WORDWRAP, b); }
int CRichEditUI::GetFont() { return m_iFont; }

// Stores the index first, because the format is rebuilt from GetFont. Without a host the index
// simply waits for Init.
void CRichEditUI::SetFont(int index) {
    m_iFont = index;
    if (m_pTwh) {
        m_pTwh->SetCharFormatFromControl();
        m_pTwh->Changed(TXTBIT_CHARFORMATCHANGE);
    }
}

// Writes the font straight into the host's format and leaves m_iFont alone. A later SetFont by
// index or a change of manager rebuilds the format from m_iFont and so replaces this font. Needs a
// manager and an existing host; otherwise the format is not changed.
void CRichEditUI::SetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    if (!m_pManager) return;
    HFONT f = m_pManager->GetFont(pStrFontName, nSize, bBold, bUnderline, bItalic);
    TFontInfo* fi = m_pManager->GetFontInfo(f);
    if (!m_pTwh || !fi) return;
    // The size is taken as pixels, with the same conversion as in SetCharFormatFromControl.
    m_pTwh->m_cf.yHeight = nSize * 1440 / 96;
    lstrcpyn(m_pTwh->m_cf.szFaceName, pStrFontName, LF_FACESIZE);
    m_pTwh->m_cf.dwEffects = (bBold ? CFE_BOLD : 0) | (bUnderline ? CFE_UNDERLINE : 0) | (bItalic ? CFE_ITALIC : 0);
    m_pTwh->Changed(TXTBIT_CHARFORMATCHANGE);
}

LONG CRichEditUI::GetWinStyle() { return m_lTwhStyle; }
void CRichEditUI::SetWinStyle(LONG l) { m_lTwhStyle = l; }
DWORD CRichEditUI::GetTextColor() { return m_dwTextColor; }

void CRichEditUI::SetTextColor(DWORD dwTextColor) {
    m_dwTextColor = dwTextColor;
    if (m_pTwh) m_pTwh->SetTextColor(ArgbToColorRef(dwTextColor));
}

int CRichEditUI::GetLimitText() { return m_iLimitText; }

// Zero or a negative number lifts the limit by using the largest 32-bit value.
void CRichEditUI::SetLimitText(int iChars) {
    m_iLimitText = iChars > 0 ? iChars : 0x7FFFFFFF;
    if (m_pTwh) {
        m_pTwh->SetMaxLength(m_iLimitText);
        // The host answers the services' question about the limit, and the message sets it
        // directly as well.
        TxSendMessage(EM_EXLIMITTEXT, 0, m_iLimitText);
    }
}

// Code page 1200 is UTF-16, so the result counts wide characters. It is 0 when there are no
// services.
long CRichEditUI::GetTextLength(DWORD dwFlags) const {
    GETTEXTLENGTHEX g = {dwFlags, 1200};
    LRESULT r = 0;
    TxSendMessage(EM_GETTEXTLENGTHEX, (WPARAM)&g, 0, &r);
    return (long)r;
}

// Before the services exist the text is still in m_sText; afterwards they are its only holder.
// This check does not create them.
CDuiString CRichEditUI::GetText() const {
    if (!GetTextServices()) return m_sText;
    long n = GetTextLength(GTL_DEFAULT);
    std::wstring buf((size_t)n + 1, L'\0');
    GETTEXTEX g = {};
    // The size is in bytes and includes the terminator: 5 characters need 6 elements, or 12 bytes.
    g.cb = (DWORD)((n + 1) * sizeof(wchar_t));
    g.flags = GT_DEFAULT;
    g.codepage = 1200;
    LRESULT r = 0;
    TxSendMessage(EM_GETTEXTEX, (WPARAM)&g, (LPARAM)&buf[0], &r);
    // Cuts the buffer to the number of characters actually copied, which drops the terminator; a
    // negative result gives an empty string.
    buf.resize((size_t)std::max<LRESULT>(0, r));
    return CDuiString(buf);
}

// Null counts as empty text. Without services the text is parked in m_sText until CreateHost
// replays it.
void CRichEditUI::SetText(LPCTSTR pstrText) {
    m_sText = pstrText ? pstrText : L"";
    if (!GetTextServices()) return;
    // Plain text only: select everything and replace it, so a text that starts with
    // "{\rtf" stays text (notices and signatures come from the server).
    SetSel(0, -1);
    // Passed as not undoable, so the user cannot undo back to the previous text.
    ReplaceSelW(m_sText, false);
    // The services now own the text, and a copy kept here would go stale with the first edit.
    m_sText.Empty();
}

bool CRichEditUI::GetModify() const {
    LRESULT r = 0;
    TxSendMessage(EM_GETMODIFY, 0, 0, &r);
    return r != 0;
}

void CRichEditUI::SetModify(bool b) const { TxSendMessage(EM_SETMODIFY, b, 0); }

// Leaves cr untouched when there are no services, which is why the callers below start from an
// empty range.
void CRichEditUI::GetSel(CHARRANGE& cr) const { TxSendMessage(EM_EXGETSEL, 0, (LPARAM)&cr); }

void CRichEditUI::GetSel(long& s, long& e) const {
    CHARRANGE cr = {0, 0};
    GetSel(cr);
    s = cr.cpMin;
    e = cr.cpMax;
}

int CRichEditUI::SetSel(CHARRANGE& cr) {
    LRESULT r = 0;
    TxSendMessage(EM_EXSETSEL, 0, (LPARAM)&cr, &r);
    return (int)r;
}

int CRichEditUI::SetSel(long s, long e) {
    CHARRANGE cr = {s, e};
    return SetSel(cr);
}

void CRichEditUI::ReplaceSel(LPCTSTR t, bool bCanUndo) { ReplaceSelW(t, bCanUndo); }

// Null is sent as an empty string, which deletes the selected text.
void CRichEditUI::ReplaceSelW(LPCWSTR t, bool bCanUndo) {
    TxSendMessage(EM_REPLACESEL, bCanUndo, (LPARAM)(t ? t : L""));
}

CDuiString CRichEditUI::GetSelText() const {
    CHARRANGE cr = {0, 0};
    GetSel(cr);
    return GetTextRange(cr.cpMin, cr.cpMax);
}

// A range from 0 to -1 stands for the whole text.
int CRichEditUI::SetSelAll() { return SetSel(0, -1); }

int CRichEditUI::SetSelNone() { return SetSel(-1, 0); }

WORD CRichEditUI::GetSelectionType() const {
    LRESULT r = 0;
    TxSendMessage(EM_SELECTIONTYPE, 0, 0, &r);
    return (WORD)r;
}

bool CRichEditUI::GetZoom(int& nNum, int& nDen) const {
    LRESULT r = 0;
    TxSendMessage(EM_GETZOOM, (WPARAM)&nNum, (LPARAM)&nDen, &r);
    return r != 0;
}

// Accepts 0 to 64 for both parts, for example 3 and 2 for 150 percent. Zero for both turns zooming
// off, which SetZoomOff relies on.
bool CRichEditUI::SetZoom(int nNum, int nDen) {
    if (nNum < 0 || nNum > 64 || nDen < 0 || nDen > 64) return false;
    LRESULT r = 0;
    TxSendMessage(EM_SETZOOM, nNum, nDen, &r);
    return r != 0;
}

bool CRichEditUI::SetZoomOff() { return SetZoom(0, 0); }
bool CRichEditUI::GetAutoURLDetect() const { return m_bAutoURL; }

bool CRichEditUI::SetAutoURLDetect(bool b) {
    m_bAutoURL = b;
    LRESULT r = 0;
    TxSendMessage(EM_AUTOURLDETECT, b ? TRUE : FALSE, 0, &r);
    // This message reports success as zero, so the test is the reverse of the other setters.
    return r == 0;
}

DWORD CRichEditUI::GetEventMask() const { return m_dwEventMask; }

// Returns the mask stored before. The new one is kept so that CreateHost can apply it to services
// created later.
DWORD CRichEditUI::SetEventMask(DWORD dwEventMask) {
    DWORD old = m_dwEventMask;
    m_dwEventMask = dwEventMask;
    TxSendMessage(EM_SETEVENTMASK, 0, dwEventMask);
    return old;
}

// A negative end means the end of the text, while an empty or reversed range or a negative start
// gives an empty string. The range 3 to 7 reads 4 characters into a buffer of 5, with room for the
// terminator.
CDuiString CRichEditUI::GetTextRange(long nStartChar, long nEndChar) const {
    if (nEndChar < 0) nEndChar = GetTextLength();
    if (nEndChar <= nStartChar || nStartChar < 0) return CDuiString();
    std::wstring buf((size_t)(nEndChar - nStartChar) + 1, L'\0');
    TEXTRANGEW tr = {{nStartChar, nEndChar}, &buf[0]};
    LRESULT r = 0;
    TxSendMessage(EM_GETTEXTRANGE, 0, (LPARAM)&tr, &r);
    buf.resize((size_t)std::max<LRESULT>(0, r));
    return CDuiString(buf);
}

void CRichEditUI::HideSelection(bool bHide, bool bChangeStyle) { TxSendMessage(EM_HIDESELECTION, bHide, bChangeStyle); }
void CRichEditUI::ScrollCaret() { TxSendMessage(EM_SCROLLCARET, 0, 0); }

// Sets an empty selection at the position and replaces it, so the user's selection is lost and the
// caret ends up behind the new text.
int CRichEditUI::InsertText(long nInsertAfterChar, LPCTSTR lpstrText, bool bCanUndo) {
    int r = SetSel(nInsertAfterChar, nInsertAfterChar);
    ReplaceSelW(lpstrText, bCanUndo);
    return r;
}

int CRichEditUI::AppendText(LPCTSTR lpstrText, bool bCanUndo) {
    // With -1 for both ends the insertion point goes to the end of the text.
    int r = SetSel(-1, -1);
    ReplaceSelW(lpstrText, bCanUndo);
    return r;
}

DWORD CRichEditUI::GetDefaultCharFormat(CHARFORMAT2& cf) const {
    cf.cbSize = sizeof(CHARFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf, &r);
    return (DWORD)r;
}

// The structure size is set here, but the caller must fill in dwMask, since fields outside it are
// ignored.
bool CRichEditUI::SetDefaultCharFormat(CHARFORMAT2& cf) {
    cf.cbSize = sizeof(CHARFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf, &r);
    return r != 0;
}

DWORD CRichEditUI::GetSelectionCharFormat(CHARFORMAT2& cf) const {
    cf.cbSize = sizeof(CHARFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf, &r);
    return (DWORD)r;
}

bool CRichEditUI::SetSelectionCharFormat(CHARFORMAT2& cf) {
    cf.cbSize = sizeof(CHARFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf, &r);
    return r != 0;
}

// With nothing selected the format goes to the word at the insertion point.
bool CRichEditUI::SetWordCharFormat(CHARFORMAT2& cf) {
    cf.cbSize = sizeof(CHARFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, (LPARAM)&cf, &r);
    return r != 0;
}

DWORD CRichEditUI::GetParaFormat(PARAFORMAT2& pf) const {
    pf.cbSize = sizeof(PARAFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_GETPARAFORMAT, 0, (LPARAM)&pf, &r);
    return (DWORD)r;
}

bool CRichEditUI::SetParaFormat(PARAFORMAT2& pf) {
    pf.cbSize = sizeof(PARAFORMAT2);
    LRESULT r = 0;
    TxSendMessage(EM_SETPARAFORMAT, 0, (LPARAM)&pf, &r);
    return r != 0;
}

bool CRichEditUI::Redo() { LRESULT r = 0; TxSendMessage(EM_REDO, 0, 0, &r); return r != 0; }
bool CRichEditUI::Undo() { LRESULT r = 0; TxSendMessage(EM_UNDO, 0, 0, &r); return r != 0; }
void CRichEditUI::Clear() { TxSendMessage(WM_CLEAR, 0, 0); }
void CRichEditUI::Copy() { TxSendMessage(WM_COPY, 0, 0); }
void CRichEditUI::Cut() { TxSendMessage(WM_CUT, 0, 0); }
void CRichEditUI::Paste() { TxSendMessage(WM_PASTE, 0, 0); }

void CRichEditUI::PasteSpecial(UINT uClipFormat, DWORD dwAspect, HMETAFILE hMF) {
    REPASTESPECIAL reps = {dwAspect, (DWORD_PTR)hMF};
    TxSendMessage(EM_PASTESPECIAL, uClipFormat, (LPARAM)&reps);
}

int CRichEditUI::GetLineCount() const { LRESULT r = 0; TxSendMessage(EM_GETLINECOUNT, 0, 0, &r); return (int)r; }

// The message reads the buffer's capacity from its first 16-bit word and writes no terminator, so
// the returned count alone decides where the line ends.
CDuiString CRichEditUI::GetLine(int nIndex, int nMaxLength) const {
    if (nMaxLength <= 0) return CDuiString();
    std::wstring buf((size_t)nMaxLength + 1, L'\0');
    *(WORD*)&buf[0] = (WORD)nMaxLength;
    LRESULT r = 0;
    TxSendMessage(EM_GETLINE, nIndex, (LPARAM)&buf[0], &r);
    buf.resize((size_t)std::max<LRESULT>(0, std::min<LRESULT>(r, nMaxLength)));
    return CDuiString(buf);
}

int CRichEditUI::LineIndex(int nLine) const { LRESULT r = 0; TxSendMessage(EM_LINEINDEX, nLine, 0, &r); return (int)r; }
int CRichEditUI::LineLength(int nLine) const { LRESULT r = 0; TxSendMessage(EM_LINELENGTH, nLine, 0, &r); return (int)r; }
// The message takes characters first and lines second, the reverse of this method's parameters.
bool CRichEditUI::LineScroll(int nLines, int nChars) { LRESULT r = 0; TxSendMessage(EM_LINESCROLL, nChars, nLines, &r); return r != 0; }
long CRichEditUI::LineFromChar(long nIndex) const { LRESULT r = 0; TxSendMessage(EM_EXLINEFROMCHAR, 0, nIndex, &r); return (long)r; }

// In the rich edit form of this message the point is filled in through wParam and the character
// index goes in lParam.
POINT CRichEditUI::PosFromChar(UINT nChar) const {
    POINTL pt = {0, 0};
    TxSendMessage(EM_POSFROMCHAR, (WPARAM)&pt, nChar);
    return POINT{pt.x, pt.y};
}

int CRichEditUI::CharFromPos(POINT pt) const {
    POINTL ptl = {pt.x, pt.y};
    LRESULT r = 0;
    TxSendMessage(EM_CHARFROMPOS, 0, (LPARAM)&ptl, &r);
    return (int)r;
}

void CRichEditUI::EmptyUndoBuffer() { TxSendMessage(EM_EMPTYUNDOBUFFER, 0, 0); }
UINT CRichEditUI::SetUndoLimit(UINT n) { LRESULT r = 0; TxSendMessage(EM_SETUNDOLIMIT, n, 0, &r); return (UINT)r; }
long CRichEditUI::StreamIn(int nFormat, EDITSTREAM& es) { LRESULT r = 0; TxSendMessage(EM_STREAMIN, nFormat, (LPARAM)&es, &r); return (long)r; }
long CRichEditUI::StreamOut(int nFormat, EDITSTREAM& es) { LRESULT r = 0; TxSendMessage(EM_STREAMOUT, nFormat, (LPARAM)&es, &r); return (long)r; }

// The interface comes with a reference the caller must release, and is null when there are no
// services.
IRichEditOle* CRichEditUI::GetRichEditOle() const {
    IRichEditOle* p = nullptr;
    TxSendMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&p);
    return p;
}

// Tries to create the services first. If that fails, the callback is kept with a reference of its
// own, and true means accepted for later.
bool CRichEditUI::SetOleCallback(IRichEditOleCallback* pCallback) {
    if (!GetTextServices()) CreateHost();
    if (!GetTextServices()) {
        // Installed once the text services exist.
        if (m_pPendingCallback) m_pPendingCallback->Release();
        m_pPendingCallback = pCallback;
        if (pCallback) pCallback->AddRef();
        return true;
    }
    LRESULT r = 0;
    TxSendMessage(EM_SETOLECALLBACK, 0, (LPARAM)pCallback, &r);
    return r != 0;
}

bool CRichEditUI::InsertObject(REOBJECT* pReObject) {
    // Attach adopts the reference GetRichEditOle returned without adding another, so it is
    // released at the end of the method.
    const auto ole = zq::ComPtr<IRichEditOle>::Attach(GetRichEditOle());
    if (!ole || !pReObject) return false;
    return SUCCEEDED(ole->InsertObject(pReObject));
}

int CRichEditUI::GetObjectCount() const {
    const auto ole = zq::ComPtr<IRichEditOle>::Attach(GetRichEditOle());
    if (!ole) return 0;
    return (int)ole->GetObjectCount();
}

bool CRichEditUI::GetObjectAt(int iPos, REOBJECT* pReObject, DWORD dwFlags) const {
    const auto ole = zq::ComPtr<IRichEditOle>::Attach(GetRichEditOle());
    if (!ole || !pReObject) return false;
    // The call requires the structure size to be set. Interfaces requested through dwFlags come
    // back in the structure with references for the caller to release.
    pReObject->cbStruct = sizeof(REOBJECT);
    return SUCCEEDED(ole->GetObject(iPos, pReObject, dwFlags));
}

void CRichEditUI::EndDown() {
    // Lays out first, so that the bottom is worked out for the control's current size and not for
    // an outdated one.
    if (m_pManager) m_pManager->UpdateLayout();
    TxSendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    if (m_pTwh) m_pTwh->Rescroll();
}

void CRichEditUI::HomeUp() { TxSendMessage(WM_VSCROLL, SB_TOP, 0); if (m_pTwh) m_pTwh->Rescroll(); }
void CRichEditUI::LineUp() { TxSendMessage(WM_VSCROLL, SB_LINEUP, 0); if (m_pTwh) m_pTwh->Rescroll(); }
void CRichEditUI::LineDown() { TxSendMessage(WM_VSCROLL, SB_LINEDOWN, 0); if (m_pTwh) m_pTwh->Rescroll(); }
void CRichEditUI::PageUp() { TxSendMessage(WM_VSCROLL, SB_PAGEUP, 0); if (m_pTwh) m_pTwh->Rescroll(); }
void CRichEditUI::PageDown() { TxSendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); if (m_pTwh) m_pTwh->Rescroll(); }

// Asks the services directly instead of sending a message, so a mere query does not create them;
// the position is 0 until they exist.
SIZE CRichEditUI::GetScrollPos() const {
    ITextServices* s = GetTextServices();
    LONG mn = 0, mx = 0, pos = 0, page = 0;
    WINBOOL en = FALSE;
    if (s) s->TxGetVScroll(&mn, &mx, &pos, &page, &en);
    return SIZE{0, pos};
}

// How far the text can be scrolled, not its height: a maximum of 500 with a page of 200 gives 300,
// and text shorter than a page gives 0.
SIZE CRichEditUI::GetScrollRange() const {
    ITextServices* s = GetTextServices();
    LONG mn = 0, mx = 0, pos = 0, page = 0;
    WINBOOL en = FALSE;
    if (s) s->TxGetVScroll(&mn, &mx, &pos, &page, &en);
    // The services scroll to at most max - page (the last page flush with the bottom).
    return SIZE{0, std::max<LONG>(0, mx - mn - page)};
}

// Only the vertical part is used; the horizontal position is always sent as 0.
void CRichEditUI::SetScrollPos(SIZE szPos) {
    POINT pt = {0, szPos.cy};
    TxSendMessage(EM_SETSCROLLPOS, 0, (LPARAM)&pt);
    if (m_pTwh) m_pTwh->Rescroll();
}

void CRichEditUI::DoInit() {
    if (m_bInited) return;
    m_bInited = true;
    CreateHost();
}

// Font lookup goes through the manager, so a host created without one used the fallback font and
// has to rebuild its format now.
void CRichEditUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CContainerUI::SetManager(pManager, pParent, bInit);
    if (m_pTwh && pManager) {
        m_pTwh->SetCharFormatFromControl();
        m_pTwh->Changed(TXTBIT_CHARFORMATCHANGE);
    }
}

// A disabled edit is made read-only in the services. Enabling it again restores the control's own
// setting from m_bReadOnly.
void CRichEditUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    if (m_pTwh) m_pTwh->SetBits(TXTBIT_READONLY, !bEnable || m_bReadOnly);
}

void CRichEditUI::SetVisible(bool bVisible) { CContainerUI::SetVisible(bVisible); }
void CRichEditUI::SetInternVisible(bool bVisible) { CContainerUI::SetInternVisible(bVisible); }

SIZE CRichEditUI::EstimateSize(SIZE szAvailable) { return CContainerUI::EstimateSize(szAvailable); }

void CRichEditUI::SetPos(RECT rc) {
    // Kept before the base call changes m_rcItem, for the comparison further down.
    const RECT old = m_rcItem;
    CControlUI::SetPos(rc);
    if (m_pVerticalScrollBar) {
        int w = m_pVerticalScrollBar->GetFixedWidth();
        m_pVerticalScrollBar->SetVisible(true);
        // The bar takes the full height at the right edge, the same strip that ClientRect leaves
        // out of the text area.
        m_pVerticalScrollBar->SetPos(RECT{m_rcItem.right - w, m_rcItem.top, m_rcItem.right, m_rcItem.bottom});
    }
    if (m_pTwh) {
        m_pTwh->Changed(TXTBIT_CLIENTRECTCHANGE);
        m_pTwh->Rescroll();
        // The caret belongs to the window and the services place it only when the selection
        // or the focus changes: a moved edit would leave it drawn where the edit was. Telling
        // the services again that they have the focus places it; setting the selection again
        // would turn a selection made from right to left around, and scroll the view.
        if (m_bFocused && !::EqualRect(&old, &m_rcItem)) TxSendMessage(WM_SETFOCUS, 0, 0);
    }
}

// Runs while painting and returns at once unless a scroll change was recorded since the last time.
static void SyncScrollBar(CRichEditUI* re, CTxtWinHost* host, CScrollBarUI* sb) {
    if (!sb || !host || !host->m_scrollDirty) return;
    // Cleared before the values are read, so a change reported during the update marks the state
    // stale again for the next paint.
    host->m_scrollDirty = false;
    SIZE range = re->GetScrollRange();
    // The qualified name picks this class's version even where a subclass overrides the method.
    SIZE pos = re->CRichEditUI::GetScrollPos();
    sb->SetScrollRange(range.cy);
    sb->SetScrollPos(pos.cy);
}

// Translates control events into window messages for the services. Cases that return have consumed
// the event; those that break out of the switch pass it on to the base class.
void CRichEditUI::DoEvent(TEventUI& event) {
    // With the mouse disabled, mouse events go to the parent, as if the control were not there.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CContainerUI::DoEvent(event);
        return;
    }
    ITextServices* s = GetTextServices();
    // Mouse positions and ClientRect share the paint window's coordinates, so no offset is needed.
    LPARAM pt = MAKELPARAM(event.ptMouse.x, event.ptMouse.y);
    switch (event.Type) {
    case UIEVENT_SETCURSOR:
        if (s && m_pManager && m_pManager->GetPaintWindow()) {
            RECT rc = m_pTwh->ClientRect();
            // Over the text the services choose the cursor, for instance a hand on a link; over
            // the padding and the scroll bar it stays an arrow.
            if (::PtInRect(&rc, event.ptMouse)) {
                const zq::WindowDC dc(m_pManager->GetPaintWindow());
                s->OnTxSetCursor(DVASPECT_CONTENT, -1, NULL, NULL, dc.get(), NULL, &rc, event.ptMouse.x,
                                 event.ptMouse.y);
                return;
            }
        }
        ::SetCursor(::LoadCursor(NULL, IDC_ARROW));
        return;
    case UIEVENT_SETFOCUS:
        // Set before the services are told, because they create and show the caret in response and
        // the host refuses that for a control without focus.
        m_bFocused = true;
        if (s) {
            s->OnTxUIActivate();
            TxSendMessage(WM_SETFOCUS, 0, 0);
        }
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        // Cleared first, so a request to show the caret during the shutdown hides it. The steps
        // then run in the reverse order of gaining focus.
        m_bFocused = false;
        if (s) {
            TxSendMessage(WM_KILLFOCUS, 0, 0);
            s->OnTxUIDeactivate();
        }
        Invalidate();
        return;
    case UIEVENT_TIMER:
        TxSendMessage(WM_TIMER, event.wParam, event.lParam);
        return;
    case UIEVENT_SCROLLWHEEL:
        // One wheel event scrolls three lines.
        if (LOWORD(event.wParam) == SB_LINEUP) { LineUp(); LineUp(); LineUp(); }
        else { LineDown(); LineDown(); LineDown(); }
        return;
    case UIEVENT_BUTTONDOWN:
        // Focus comes before the click, so the services are already active when they place the
        // caret.
        if (m_pManager && m_pManager->GetFocus() != this) SetFocus();
        TxSendMessage(WM_LBUTTONDOWN, event.wParam ? event.wParam : MK_LBUTTON, pt);
        return;
    case UIEVENT_DBLCLICK:
        TxSendMessage(WM_LBUTTONDBLCLK, event.wParam ? event.wParam : MK_LBUTTON, pt);
        return;
    case UIEVENT_BUTTONUP:
        TxSendMessage(WM_LBUTTONUP, 0, pt);
        return;
    case UIEVENT_RBUTTONDOWN:
        TxSendMessage(WM_RBUTTONDOWN, MK_RBUTTON, pt);
        return;
    case UIEVENT_MOUSEMOVE:
        TxSendMessage(WM_MOUSEMOVE, event.wKeyState, pt);
        return;
    case UIEVENT_KEYDOWN: {
        // Unwanted Return and Tab keys go to the base class, where they can serve the surrounding
        // window.
        if (event.chKey == VK_RETURN && !m_bWantReturn) break;
        if (event.chKey == VK_TAB && !m_bWantTab) break;
        TxSendMessage(WM_KEYDOWN, event.wParam ? event.wParam : (WPARAM)event.chKey, event.lParam);
        return;
    }
    case UIEVENT_KEYUP:
        TxSendMessage(WM_KEYUP, event.wParam ? event.wParam : (WPARAM)event.chKey, event.lParam);
        return;
    case UIEVENT_CHAR:
        // The character that follows such a key is dropped instead of passed on, since the key
        // press itself has already gone to the base class.
        if ((event.chKey == L'\r' || event.chKey == L'\n') && !m_bWantReturn) return;
        if (event.chKey == L'\t' && !m_bWantTab) return;
        TxSendMessage(WM_CHAR, event.wParam ? event.wParam : (WPARAM)event.chKey, event.lParam);
        return;
    case UIEVENT_IME:
        // For these events wKeyState carries the message number, which is forwarded as it is.
        TxSendMessage(event.wKeyState, event.wParam, event.lParam);
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed()) {
            if (m_pManager) m_pManager->SendNotify(this, L"menu", 0, 0);
            return;
        }
        break;
    default:
        break;
    }
    CContainerUI::DoEvent(event);
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT rcTemp = {};
    if (!::IntersectRect(&rcTemp, &rcPaint, &m_rcItem)) return;
    // The background has to come first, as the services draw transparently on top of it.
    CControlUI::DoPaint(hDC, rcPaint);
    ITextServices* s = GetTextServices();
    if (s) {
        RECT rc = m_pTwh->ClientRect();
        RECT rcUpdate = {};
        if (::IntersectRect(&rcUpdate, &rc, &rcPaint)) {
            // Limits drawing to the part of the text area being repainted, so that lines cut off
            // at the edge do not spill into the padding or the scroll bar.
            ClipScope clip(hDC, rcUpdate);
            RECTL bounds = {rc.left, rc.top, rc.right, rc.bottom};
            // The bounds describe the whole text area even for a partial repaint, because the
            // services lay out against them; the update rectangle names just the part to draw.
            s->TxDraw(DVASPECT_CONTENT, 0, NULL, NULL, hDC, NULL, &bounds, NULL, &rcUpdate, NULL, 0,
                      (m_pManager && m_pManager->GetPaintWindow()) ? TXTVIEW_ACTIVE : TXTVIEW_INACTIVE);
        }
    }
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        // Brought up to date right before it is drawn, so the bar matches the text just painted.
        SyncScrollBar(this, m_pTwh, m_pVerticalScrollBar);
        m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
    }
}

// Names are matched exactly, including case, and those not listed here go to the base class. Null
// arguments are treated as empty strings.
void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring n = pstrName ? pstrName : L"";
    LPCTSTR v = pstrValue ? pstrValue : L"";
    if (n == L"vscrollbar") {
        EnableScrollBar(ParseBool(v), false);
        if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetVisible(true);
    } else if (n == L"autovscroll") {}
    else if (n == L"multiline") SetMultiLine(ParseBool(v));
    else if (n == L"readonly") SetReadOnly(ParseBool(v));
    else if (n == L"wordwrap") SetWordWrap(ParseBool(v));
    else if (n == L"rich") SetRich(ParseBool(v));
    else if (n == L"wanttab") SetWantTab(ParseBool(v));
    else if (n == L"wantreturn") SetWantReturn(ParseBool(v));
    else if (n == L"wantctrlreturn") SetWantCtrlReturn(ParseBool(v));
    else if (n == L"font") SetFont(ParseInt(v));
    else if (n == L"textcolor") SetTextColor(ParseColor(v));
    else if (n == L"maxchar" || n == L"limittext") SetLimitText(ParseInt(v));
    else if (n == L"textpadding") m_rcTextPadding = ParseRect(v);
    else if (n == L"text") SetText(v);
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

LRESULT CRichEditUI::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// Turns notifications from the services into control notifications. The services send link and
// change events only if the event mask asks for them, and that mask starts at 0.
void CRichEditUI::OnTxNotify(DWORD iNotify, void* pv) {
    if (iNotify == EN_LINK && pv) {
        ENLINK* link = static_cast<ENLINK*>(pv);
        // Only a click is a link activation; hovering and pressing are not reported.
        if (link->msg == WM_LBUTTONUP && m_pManager) m_pManager->SendNotify(this, L"link", 0, (LPARAM)link);
        return;
    }
    if (iNotify == EN_CHANGE && m_pManager) m_pManager->SendNotify(this, L"textchanged");
}

} // namespace DuiLib
