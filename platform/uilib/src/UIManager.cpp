/*
 * Connects a window to a tree of controls: it turns Win32 messages into control events, lays the
 * tree out, paints it through an off-screen buffer and delivers notifications. Filters see a
 * message first; then it goes to the control under the mouse, the pressed one or the focused one.
 * Handlers may remove controls or destroy the manager, so live controls and managers are tracked
 * and looked up after such calls. Removed controls wait in a queue until no dispatch is running.
 * Fonts and default attributes can come from a parent manager, while images are cached for the
 * whole process.
 */
#include "Internal.h"
#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace DuiLib {
using namespace detail;

namespace {
HBITMAP MakeSurfaceBitmap(HDC like, int cx, int cy) {
    BYTE* bits = nullptr;
    return CRenderEngine::CreateARGB32Bitmap(like, cx, cy, &bits);
}

// The off-screen buffer of the last paint (double buffering): a memory DC holding a bitmap of
// the client size, kept from one paint to the next while the size stays.
struct OffscreenBuffer {
    OffscreenBuffer(HDC like, int cx, int cy)
        : dc(::CreateCompatibleDC(like)), bitmap(MakeSurfaceBitmap(like, cx, cy)), selected(dc.get(), bitmap.get()),
          size{cx, cy} {}
    // The order of these members matters. They are built from top to bottom, so the DC and the
    // bitmap exist when selected is made from them, and destroyed from bottom to top, so the
    // selection ends before the bitmap and the DC go.
    zq::MemoryDC dc;
    zq::UniqueBitmap bitmap;
    zq::SelectedObject selected;
    SIZE size;
};
}  // namespace

struct CPaintManagerUI::Impl {
    HWND hWnd = NULL;
    HDC hDcPaint = NULL;
    HWND hwndTooltip = NULL;
    TOOLINFO toolTip = {};
    bool tooltipShown = false;
    CControlUI* pRoot = nullptr;
    CControlUI* pFocus = nullptr;
    CControlUI* pEventHover = nullptr;
    CControlUI* pEventClick = nullptr;
    POINT ptLastMouse = {-1, -1};
    SIZE szInit = {0, 0};
    SIZE szMin = {0, 0};
    SIZE szMax = {0, 0};
    SIZE szRoundCorner = {0, 0};
    RECT rcSizeBox = {0, 0, 0, 0};
    RECT rcCaption = {0, 0, 0, 0};
    SIZE szTestClient = {0, 0};
    bool bUpdateNeeded = false;
    bool bFirstLayout = true;
    bool bLayouting = false;
    // The whole client area was invalidated and no WM_PAINT has run since: smaller parts need
    // not be invalidated again (a list filled with thousands of rows asks once per row).
    bool bWholeInvalid = false;
    // Parts invalidated since the last WM_PAINT began (a few): a part inside one of them is not
    // invalidated again (each row added to a list asks for the list's rectangle).
    std::vector<RECT> invalidParts;
    bool bMouseTracking = false;
    bool bMouseCapture = false;
    bool bOffscreenPaint = true;
    bool bSkipChar = false;
    // The start value cannot equal a real scan code, which is masked to 8 bits. A WM_CHAR that
    // arrives before the first key-down therefore counts as unseen.
    UINT lastKeyScan = 0xFFFFFFFF;  // scan code of the last key-down this manager routed
    bool lastKeyWasSys = false;

    std::vector<INotifyUI*> notifiers;
    std::vector<IMessageFilterUI*> preFilters;
    std::vector<IMessageFilterUI*> filters;

    struct Timer {
        CControlUI* pSender;
        UINT nLocalID;
        UINT_PTR uWinTimer;
        UINT uElapse;
    };
    std::vector<Timer> timers;
    UINT nextTimer = UITIMER_ID_FIRST;

    struct Async {
        TNotifyUI msg;
        // Own copy of the notification name, since the caller's string may be gone by the time the
        // message is delivered. PumpAsync points msg.sType at it.
        std::wstring type;
    };
    std::deque<Async> asyncQueue;
    // True while a UIMSG_ASYNCNOTIFY is on its way, so many queued notifications share one posted
    // message. PumpAsync clears it before draining.
    bool asyncPosted = false;
    std::vector<CControlUI*> delayed;
    std::unordered_set<CControlUI*> delayedSet;  // no control is destroyed twice
    bool cleanupPosted = false;

    std::unordered_map<std::wstring, std::vector<CControlUI*>> names;
    // The controls registered with this manager, whether they have a name or not. IsValidControl
    // only looks a pointer up here and does not dereference it, so it can be asked about a control
    // that has already been deleted.
    std::unordered_set<CControlUI*> live;
    std::map<std::wstring, CStdPtrArray> optionGroups;

    CPaintManagerUI* pParentResource = nullptr;
    std::map<int, TFontInfo> fonts;
    std::vector<TFontInfo> namedFonts;
    TFontInfo defaultFont;
    bool defaultFontSet = false;
    std::map<std::wstring, std::wstring, NoCaseLess> defaultAttrs;
    DWORD dwDefaultFontColor = 0xFF000000;
    DWORD dwDefaultDisabledColor = 0xFFA7A6AA;
    DWORD dwDefaultLinkFontColor = 0xFF0000FF;
    DWORD dwDefaultSelectedBkColor = 0xFFBAE4FF;

    std::unique_ptr<OffscreenBuffer> offscreen;
};

static void FreeFont(TFontInfo& f) {
    if (f.hFont) ::DeleteObject(f.hFont);
    f.hFont = NULL;
}

// Creates the GDI font and measures it. The height is negative because GDI then takes it as
// character height and not as cell height, so size 12 becomes -12. The font must be selected into
// a DC for GetTextMetrics to fill f.tm. The old handle is overwritten, so a caller that reuses an
// entry frees it first.
static HFONT MakeFont(TFontInfo& f) {
    LOGFONT lf = {};
    lstrcpyn(lf.lfFaceName, f.sFontName.GetData(), LF_FACESIZE);
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = -f.iSize;
    lf.lfWeight = f.bBold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = f.bUnderline;
    lf.lfItalic = f.bItalic;
    lf.lfQuality = CLEARTYPE_QUALITY;
    f.hFont = ::CreateFontIndirect(&lf);  // the manager's cache owns it
    const zq::MemoryDC dc(::CreateCompatibleDC(NULL));
    const zq::SelectedObject selected(dc.get(), f.hFont);
    ::GetTextMetrics(dc.get(), &f.tm);
    return f.hFont;
}

CPaintManagerUI::CPaintManagerUI() : m_p(new Impl) {
    G().managers.push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
    // The tree dies first, while every map it may touch still exists.
    CControlUI* root = m_p->pRoot;
    // Cleared before the tree is destroyed, so code reached from the controls' destructors finds
    // no root instead of one that is half gone.
    m_p->pRoot = nullptr;
    if (root) {
        ReapObjects(root);
        delete root;
    }
    for (auto* c : m_p->delayed) delete c;
    m_p->delayed.clear();
    m_p->delayedSet.clear();
    // Controls registered here but living elsewhere (lent by another tree) forget us.
    std::vector<CControlUI*> strays(m_p->live.begin(), m_p->live.end());
    m_p->live.clear();
    for (auto* c : strays)
        if (c->m_pManager == this) c->m_pManager = nullptr;
    // Done while the window handle is still known, as the Win32 timers belong to that window.
    RemoveAllTimers();
    if (m_p->hwndTooltip && ::IsWindow(m_p->hwndTooltip)) ::DestroyWindow(m_p->hwndTooltip);
    for (auto& kv : m_p->fonts) FreeFont(kv.second);
    for (auto& f : m_p->namedFonts) FreeFont(f);
    FreeFont(m_p->defaultFont);
    m_p->offscreen.reset();
    if (m_p->hDcPaint && m_p->hWnd) ::ReleaseDC(m_p->hWnd, m_p->hDcPaint);
    auto& v = G().managers;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Managers that borrow resources from this one must let go before m_p is deleted, because
    // their font and attribute lookups follow pParentResource.
    for (auto* pm : v)
        if (pm->m_p->pParentResource == this) pm->m_p->pParentResource = nullptr;
    delete m_p;
}

// The DC of the former window is released while its handle is still stored, since ReleaseDC needs
// the window and the DC together. The new DC is held until the next Init or the destructor.
void CPaintManagerUI::Init(HWND hWnd) {
    if (m_p->hDcPaint && m_p->hWnd) ::ReleaseDC(m_p->hWnd, m_p->hDcPaint);
    m_p->hWnd = hWnd;
    m_p->hDcPaint = hWnd ? ::GetDC(hWnd) : NULL;
}

HWND CPaintManagerUI::GetPaintWindow() const { return m_p->hWnd; }
HDC CPaintManagerUI::GetPaintDC() const { return m_p->hDcPaint; }
static void EnsureTooltip(CPaintManagerUI::Impl* p);

HWND CPaintManagerUI::GetTooltipWindow() const {
    // Made on first use, so owner-drawn controls can drive it before any hover.
    EnsureTooltip(m_p);
    return m_p->hwndTooltip;
}
POINT CPaintManagerUI::GetMousePos() const { return m_p->ptLastMouse; }

// A test size with both sides positive replaces the real client area, which allows layout without
// a window. With neither, the result is 0 by 0 and UpdateLayout does nothing.
SIZE CPaintManagerUI::GetClientSize() const {
    if (m_p->szTestClient.cx > 0 && m_p->szTestClient.cy > 0) return m_p->szTestClient;
    RECT rc = {};
    if (m_p->hWnd) ::GetClientRect(m_p->hWnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

SIZE CPaintManagerUI::GetInitSize() { return m_p->szInit; }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_p->szInit.cx = cx;
    m_p->szInit.cy = cy;
    if (m_p->hWnd && ::IsWindow(m_p->hWnd) && cx > 0 && cy > 0) {
        ::SetWindowPos(m_p->hWnd, NULL, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

void CPaintManagerUI::SetInitSize_s(int cx, int cy) { SetInitSize(cx, cy); }
RECT& CPaintManagerUI::GetSizeBox() { return m_p->rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rc) { m_p->rcSizeBox = rc; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_p->rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& rc) { m_p->rcCaption = rc; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_p->szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_p->szRoundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_p->szMin; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { m_p->szMin = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMaxInfo() const { return m_p->szMax; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_p->szMax = SIZE{cx, cy}; }

// ------------------------------------------------------------------ paths
HINSTANCE CPaintManagerUI::GetInstance() {
    return G().hInstance ? G().hInstance : ::GetModuleHandle(NULL);
}

CDuiString CPaintManagerUI::GetInstancePath() {
    auto& g = G();
    if (g.instancePath.empty()) {
        wchar_t buf[MAX_PATH + 1] = {};
        ::GetModuleFileName(g.hInstance, buf, MAX_PATH);
        std::wstring s(buf);
        size_t p = s.find_last_of(L"\\/");
        g.instancePath = (p == std::wstring::npos) ? std::wstring() : s.substr(0, p + 1);
    }
    return CDuiString(g.instancePath);
}

CDuiString CPaintManagerUI::GetCurrentPath() {
    wchar_t buf[MAX_PATH + 1] = {};
    ::GetCurrentDirectory(MAX_PATH, buf);
    return CDuiString(buf);
}

CDuiString CPaintManagerUI::GetResourcePath() { return CDuiString(G().resourcePath); }

void CPaintManagerUI::SetInstance(HINSTANCE hInst) {
    G().hInstance = hInst;
    G().instancePath.clear();
}

void CPaintManagerUI::SetCurrentPath(LPCTSTR p) { ::SetCurrentDirectory(p); }

// Makes sure that a non-empty path ends in a separator: skin becomes skin\, while skin/ is kept.
// Null and empty text both store an empty path.
void CPaintManagerUI::SetResourcePath(LPCTSTR p) {
    std::wstring s = p ? p : L"";
    if (!s.empty() && s.back() != L'\\' && s.back() != L'/') s += L'\\';
    G().resourcePath = s;
}

int CPaintManagerUI::GetManagerCount() { return (int)G().managers.size(); }

// Follows the chain upwards from pm and refuses if this manager is part of it, itself included.
// The font and attribute lookups loop along this chain and would not end in a cycle. A null pm
// removes the parent and returns true.
bool CPaintManagerUI::UseParentResource(CPaintManagerUI* pm) {
    for (CPaintManagerUI* p = pm; p; p = p->m_p->pParentResource)
        if (p == this) return false;  // no cycles
    m_p->pParentResource = pm;
    return true;
}

CPaintManagerUI* CPaintManagerUI::GetParentResource() const { return m_p->pParentResource; }

DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_p->dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD c) { m_p->dwDefaultFontColor = c; }
DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_p->dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD c) { m_p->dwDefaultDisabledColor = c; }
DWORD CPaintManagerUI::GetDefaultLinkFontColor() const { return m_p->dwDefaultLinkFontColor; }
void CPaintManagerUI::SetDefaultLinkFontColor(DWORD c) { m_p->dwDefaultLinkFontColor = c; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return m_p->dwDefaultSelectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD c) { m_p->dwDefaultSelectedBkColor = c; }

// ------------------------------------------------------------------ fonts
TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
    // A default set on this manager wins, then the parent's answer is used, which can lead further
    // up the chain. Only a manager with neither creates the built-in font of size 12, and it does
    // so on first use.
    if (!m_p->defaultFontSet && m_p->pParentResource) return m_p->pParentResource->GetDefaultFontInfo();
    if (!m_p->defaultFont.hFont) {
        if (m_p->defaultFont.sFontName.IsEmpty()) {
            m_p->defaultFont.sFontName = L"宋体";
            m_p->defaultFont.iSize = 12;
        }
        MakeFont(m_p->defaultFont);
    }
    return &m_p->defaultFont;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    // The old handle must go before MakeFont stores a new one. Code that kept the handle from an
    // earlier call has to ask for it again.
    FreeFont(m_p->defaultFont);
    m_p->defaultFont.sFontName = name;
    m_p->defaultFont.iSize = nSize;
    m_p->defaultFont.bBold = bBold;
    m_p->defaultFont.bUnderline = bUnderline;
    m_p->defaultFont.bItalic = bItalic;
    m_p->defaultFontSet = true;
    MakeFont(m_p->defaultFont);
}

// An id that is already in use is replaced: its old handle is deleted and the same map entry
// filled again. A TFontInfo pointer obtained for that id thus stays valid and shows the new font,
// while a stored HFONT does not.
HFONT CPaintManagerUI::AddFont(int id, LPCTSTR name, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    auto it = m_p->fonts.find(id);
    if (it != m_p->fonts.end()) FreeFont(it->second);
    TFontInfo& f = m_p->fonts[id];
    f.sFontName = name;
    f.iSize = nSize;
    f.bBold = bBold;
    f.bUnderline = bUnderline;
    f.bItalic = bItalic;
    return MakeFont(f);
}

// Looks in this manager first and then up the parent chain, so a local font hides a parent's font
// with the same id. An unknown id gives the default font, so the result is not null.
TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    for (CPaintManagerUI* pm = this; pm; pm = pm->m_p->pParentResource) {
        auto it = pm->m_p->fonts.find(id);
        if (it != pm->m_p->fonts.end()) return &it->second;
    }
    return GetDefaultFontInfo();
}

HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->hFont; }

bool CPaintManagerUI::FindFont(int id) const {
    for (const CPaintManagerUI* pm = this; pm; pm = pm->m_p->pParentResource)
        if (pm->m_p->fonts.count(id)) return true;
    return false;
}

// Searches for an exact match in all five properties before creating a font, so repeated requests
// share one handle. These fonts live until the manager is destroyed; RemoveAllFonts clears only
// those stored by id.
HFONT CPaintManagerUI::GetFont(LPCTSTR name, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    for (auto& f : m_p->namedFonts)
        if (f.sFontName == name && f.iSize == nSize && f.bBold == bBold && f.bUnderline == bUnderline &&
            f.bItalic == bItalic)
            return f.hFont;
    TFontInfo f;
    f.sFontName = name;
    f.iSize = nSize;
    f.bBold = bBold;
    f.bUnderline = bUnderline;
    f.bItalic = bItalic;
    MakeFont(f);
    m_p->namedFonts.push_back(f);
    return f.hFont;
}

// Finds the record behind a handle in the fonts stored by id or by description, here and in the
// parents. A pointer into namedFonts holds only until the next font is added there, because the
// vector may move its elements.
TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
    for (CPaintManagerUI* pm = this; pm; pm = pm->m_p->pParentResource) {
        for (auto& kv : pm->m_p->fonts)
            if (kv.second.hFont == hFont) return &kv.second;
        for (auto& f : pm->m_p->namedFonts)
            if (f.hFont == hFont) return &f;
    }
    return GetDefaultFontInfo();
}

bool CPaintManagerUI::RemoveFont(int id) {
    auto it = m_p->fonts.find(id);
    if (it == m_p->fonts.end()) return false;
    FreeFont(it->second);
    m_p->fonts.erase(it);
    return true;
}

void CPaintManagerUI::RemoveAllFonts() {
    for (auto& kv : m_p->fonts) FreeFont(kv.second);
    m_p->fonts.clear();
}

// ------------------------------------------------------------------ images (process-wide cache)
static std::wstring ImageKey(LPCTSTR bitmap) {
    // Brings the different spellings of a path to one key: after joining, slashes become
    // backslashes and letters lower case, so Img/A.png and img\a.png share an entry. Only the
    // lookup uses this form; AddImage loads from the path as joined.
    std::wstring full = JoinResourcePath(bitmap);
    for (auto& c : full) {
        if (c == L'/') c = L'\\';
        c = (wchar_t)towlower(c);
    }
    return full;
}

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) {
    if (!bitmap || !*bitmap) return nullptr;
    auto& imgs = G().images;
    auto it = imgs.find(ImageKey(bitmap));
    return it == imgs.end() ? nullptr : it->second;
}

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask) {
    const TImageInfo* p = GetImage(bitmap);
    return p ? p : AddImage(bitmap, type, mask);
}

// Loads an image once for the whole process and returns the cached one afterwards. The cache owns
// the image, so the pointer is good until RemoveImage or RemoveAllImages frees it, whichever
// manager makes that call.
const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, LPCTSTR, DWORD) {
    if (!bitmap || !*bitmap) return nullptr;
    std::wstring key = ImageKey(bitmap);
    auto& imgs = G().images;
    auto it = imgs.find(key);
    if (it != imgs.end()) return it->second;
    TImageInfo* p = CRenderEngine::LoadImage(JoinResourcePath(bitmap).c_str());
    if (!p) return nullptr;  // not cached: a file that appears later is picked up then
    imgs[key] = p;
    return p;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
    auto& imgs = G().images;
    auto it = imgs.find(ImageKey(bitmap));
    if (it == imgs.end()) return false;
    CRenderEngine::FreeImage(it->second);
    imgs.erase(it);
    return true;
}

void CPaintManagerUI::RemoveAllImages() {
    for (auto& kv : G().images) CRenderEngine::FreeImage(kv.second);
    G().images.clear();
}

// ------------------------------------------------------------------ default attributes
void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR name, LPCTSTR list) {
    if (!name) return;
    m_p->defaultAttrs[name] = list ? list : L"";
}

// The nearest manager that has a list for this name wins. The text belongs to the map and is valid
// until that entry is replaced or removed.
LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR name) const {
    if (!name) return NULL;
    for (const CPaintManagerUI* pm = this; pm; pm = pm->m_p->pParentResource) {
        auto it = pm->m_p->defaultAttrs.find(name);
        if (it != pm->m_p->defaultAttrs.end()) return it->second.c_str();
    }
    return NULL;
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR name) {
    return name && m_p->defaultAttrs.erase(name) > 0;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_p->defaultAttrs.clear(); }

// ------------------------------------------------------------------ the tree
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    if (!pControl) return false;
    if (m_p->pRoot && m_p->pRoot != pControl) {
        // The old tree is replaced: forget it now, destroy it later (it may be dispatching).
        CControlUI* old = m_p->pRoot;
        ReapObjects(old);
        m_p->pRoot = nullptr;
        AddDelayedCleanup(old);
    }
    // These may still point into the former tree. They are cleared together with the root change
    // so that no later message is routed there.
    m_p->pFocus = m_p->pEventHover = m_p->pEventClick = nullptr;
    m_p->pRoot = pControl;
    // Makes the next successful layout send windowinit, so each newly attached tree gets its own.
    m_p->bFirstLayout = true;
    InitControls(pControl, NULL);
    NeedUpdate();
    return true;
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_p->pRoot; }

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    // With no parent given, the control's present parent is passed on, so calling this for a
    // control already in a tree does not detach it.
    pControl->SetManager(this, pParent != NULL ? pParent : pControl->GetParent(), true);
    return true;
}

// Registers the control as live first, as this applies to controls without a name too. Several
// controls may share a name; they are kept in the order they were added, and FindControl returns
// the first.
void CPaintManagerUI::AddNameToMap(CControlUI* pControl) {
    m_p->live.insert(pControl);
    const CDuiString& name = pControl->m_sName;
    if (name.IsEmpty()) return;
    auto& v = m_p->names[name.Str()];
    if (std::find(v.begin(), v.end(), pControl) == v.end()) v.push_back(pControl);
}

// Uses the control's current name as the key, so it has to run before the name is changed;
// otherwise the old entry would keep the pointer. The control stays in the live set, which Forget
// clears separately.
void CPaintManagerUI::RemoveNameFromMap(CControlUI* pControl) {
    const CDuiString& name = pControl->m_sName;
    if (name.IsEmpty()) return;
    auto it = m_p->names.find(name.Str());
    if (it == m_p->names.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), pControl), v.end());
    if (v.empty()) m_p->names.erase(it);
}

// Forgets one control (not its children).
static void Forget(CPaintManagerUI::Impl* p, CPaintManagerUI* pm, CControlUI* c) {
    if (p->pFocus == c) p->pFocus = nullptr;
    if (p->pEventHover == c) {
        // The hover pointer goes without a mouse-leave event, so a tooltip that is showing has to
        // be hidden here as well.
        p->pEventHover = nullptr;
        if (p->hwndTooltip && p->tooltipShown) {
            ::SendMessage(p->hwndTooltip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&p->toolTip);
            p->tooltipShown = false;
        }
    }
    if (p->pEventClick == c) {
        p->pEventClick = nullptr;
        if (p->bMouseCapture) pm->ReleaseCapture();
    }
    pm->RemoveNameFromMap(c);
    p->live.erase(c);
    pm->KillTimer(c);
    // Queued notifications get -1 as their sender and PumpAsync drops them. Null would not do,
    // since a null sender is delivered. The live check alone would not do either, because a new
    // control could be created at the same address before delivery.
    for (auto& a : p->asyncQueue)
        if (a.msg.pSender == c) a.msg.pSender = reinterpret_cast<CControlUI*>(-1);  // dropped at delivery
    for (auto& g : p->optionGroups) {
        int i = g.second.Find(c);
        if (i >= 0) g.second.Remove(i);
    }
}

// Makes the manager forget a whole subtree without destroying it. The controls are collected
// first, and the top one is added if the search did not return it. Pointers, names, timers and
// option groups are then cleared one control at a time.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (!pControl) return;
    std::vector<CControlUI*> all;
    pControl->FindControl(CollectAll, &all, UIFIND_ALL);
    if (std::find(all.begin(), all.end(), pControl) == all.end()) all.push_back(pControl);
    for (auto* c : all) Forget(m_p, this, c);
}

// Queues a removed control for deletion. The set refuses a second request for the same pointer,
// which would otherwise be deleted twice. The subtree is forgotten at once, so no new event finds
// it while it waits. If no message can be posted, it stays queued until PumpAsync or the
// destructor runs.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (!pControl) return;
    if (!m_p->delayedSet.insert(pControl).second) return;
    ReapObjects(pControl);
    m_p->delayed.push_back(pControl);
    if (m_p->hWnd && !m_p->cleanupPosted && ::IsWindow(m_p->hWnd)) {
        m_p->cleanupPosted = ::PostMessage(m_p->hWnd, UIMSG_DELAYEDCLEAN, 0, 0) != FALSE;
    }
}

bool CPaintManagerUI::IsValidControl(CControlUI* pControl) const {
    return pControl && m_p->live.count(pControl) > 0;
}

// ------------------------------------------------------------------ option groups
bool CPaintManagerUI::AddOptionGroup(LPCTSTR name, CControlUI* pControl) {
    if (!name || !*name || !pControl) return false;
    CStdPtrArray& a = m_p->optionGroups[name];
    if (a.Find(pControl) >= 0) return false;
    a.Add(pControl);
    return true;
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR name) {
    if (!name) return nullptr;
    auto it = m_p->optionGroups.find(name);
    return it == m_p->optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR name, CControlUI* pControl) {
    CStdPtrArray* a = GetOptionGroup(name);
    if (!a) return;
    int i = a->Find(pControl);
    if (i >= 0) a->Remove(i);
    // An empty group is erased, so a pointer obtained from GetOptionGroup must not be used after
    // its last member has been removed.
    if (a->IsEmpty()) m_p->optionGroups.erase(name);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_p->optionGroups.clear(); }

// ------------------------------------------------------------------ focus
CControlUI* CPaintManagerUI::GetFocus() const { return m_p->pFocus; }
CControlUI* CPaintManagerUI::GetEventClick() const { return m_p->pEventClick; }
CControlUI* CPaintManagerUI::GetEventHover() const { return m_p->pEventHover; }

// Moves the focus in up to three steps: native focus to the window, UIEVENT_KILLFOCUS to the old
// control, UIEVENT_SETFOCUS to the new one. A null control just clears the focus. An unregistered
// one is refused before the old control loses anything.
void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    if (m_p->hWnd) {
        HWND hFocusWnd = ::GetFocus();
        if (hFocusWnd != m_p->hWnd && pControl != m_p->pFocus && ::IsWindowVisible(m_p->hWnd))
            ::SetFocus(m_p->hWnd);
    }
    if (pControl == m_p->pFocus) return;
    if (pControl && !IsValidControl(pControl)) return;
    if (m_p->pFocus) {
        CControlUI* old = m_p->pFocus;
        // Cleared before the event, so a handler that asks for the focus or sets it again does not
        // find the control that is just losing it.
        m_p->pFocus = nullptr;
        TEventUI event;
        event.Type = UIEVENT_KILLFOCUS;
        event.pSender = pControl;
        event.dwTimestamp = ::GetTickCount();
        old->Event(event);
    }
    // Checked a second time because the handler of the old control may have removed, hidden or
    // disabled the new one. In that case nobody has the focus.
    if (pControl && IsValidControl(pControl) && pControl->IsVisible() && pControl->IsEnabled()) {
        m_p->pFocus = pControl;
        TEventUI event;
        event.Type = UIEVENT_SETFOCUS;
        event.pSender = pControl;
        event.dwTimestamp = ::GetTickCount();
        pControl->Event(event);
    }
}

// ------------------------------------------------------------------ timers
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    if (!pControl) return false;
    // A control names its timers with its own ids, so the pair of control and id identifies one.
    // Setting an existing pair again only changes its interval and keeps the Win32 id.
    for (auto& t : m_p->timers) {
        if (t.pSender == pControl && t.nLocalID == nTimerID) {
            t.uElapse = uElapse;
            if (m_p->hWnd) ::SetTimer(m_p->hWnd, t.uWinTimer, uElapse, NULL);
            return true;
        }
    }
    // Next free id whose low word lies in the private range.
    UINT id = 0;
    for (int tries = 0; tries <= UITIMER_ID_LAST - UITIMER_ID_FIRST; ++tries) {
        UINT cand = m_p->nextTimer;
        // Continues after the last id handed out and wraps at the end of the range, so a freed id
        // is not reused at once. A late WM_TIMER of a stopped timer is then unlikely to hit a new
        // one.
        m_p->nextTimer = (cand >= (UINT)UITIMER_ID_LAST) ? (UINT)UITIMER_ID_FIRST : cand + 1;
        bool used = false;
        for (auto& t : m_p->timers)
            if (t.uWinTimer == cand) { used = true; break; }
        if (!used) { id = cand; break; }
    }
    // Every id in the range is taken. The loop above tries each of them once before giving up.
    if (!id) return false;
    if (m_p->hWnd && !::SetTimer(m_p->hWnd, id, uElapse, NULL)) return false;
    m_p->timers.push_back(Impl::Timer{pControl, nTimerID, id, uElapse});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    for (size_t i = 0; i < m_p->timers.size(); ++i) {
        auto& t = m_p->timers[i];
        if (t.pSender == pControl && t.nLocalID == nTimerID) {
            if (m_p->hWnd) ::KillTimer(m_p->hWnd, t.uWinTimer);
            m_p->timers.erase(m_p->timers.begin() + (ptrdiff_t)i);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    for (size_t i = 0; i < m_p->timers.size();) {
        if (m_p->timers[i].pSender == pControl) {
            if (m_p->hWnd) ::KillTimer(m_p->hWnd, m_p->timers[i].uWinTimer);
            // The index stays where it is after an erase, since the next timer has moved into this
            // place.
            m_p->timers.erase(m_p->timers.begin() + (ptrdiff_t)i);
        } else {
            ++i;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    if (m_p->hWnd && ::IsWindow(m_p->hWnd))
        for (auto& t : m_p->timers) ::KillTimer(m_p->hWnd, t.uWinTimer);
    m_p->timers.clear();
}

UINT_PTR CPaintManagerUI::GetTimerWin32Id(CControlUI* pControl, UINT nTimerID) const {
    for (auto& t : m_p->timers)
        if (t.pSender == pControl && t.nLocalID == nTimerID) return t.uWinTimer;
    return 0;
}

void CPaintManagerUI::SetCapture() {
    if (m_p->hWnd) ::SetCapture(m_p->hWnd);
    m_p->bMouseCapture = true;
}

// The flag is cleared before the Win32 call, because that call sends WM_CAPTURECHANGED while it
// runs. MessageHandler would take a flag that is still set for a loss of capture from outside and
// send the pressed control an extra button-up.
void CPaintManagerUI::ReleaseCapture() {
    m_p->bMouseCapture = false;
    if (m_p->hWnd && ::GetCapture() == m_p->hWnd) ::ReleaseCapture();
}

bool CPaintManagerUI::IsCaptured() { return m_p->bMouseCapture; }

// ------------------------------------------------------------------ notifications
template <class T>
static bool AddOnce(std::vector<T*>& v, T* p) {
    // A null pointer and a duplicate are both refused, so a listener is called once per message
    // and one removal is enough to take it out.
    if (!p || std::find(v.begin(), v.end(), p) != v.end()) return false;
    v.push_back(p);
    return true;
}

template <class T>
static bool RemoveOnce(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

bool CPaintManagerUI::AddNotifier(INotifyUI* p) { return AddOnce(m_p->notifiers, p); }
bool CPaintManagerUI::RemoveNotifier(INotifyUI* p) { return RemoveOnce(m_p->notifiers, p); }

DWORD CPaintManagerUI::GetTimestamp() const { return ::GetTickCount(); }

// A control removed inside a handler may still be on the stack of the dispatch that called
// it, and a handler that runs a modal loop (a message box, the save dialog) pumps the cleanup
// message meanwhile. Removed controls are therefore destroyed only when no event or
// notification is being dispatched; the outermost dispatch posts the cleanup again.
struct DispatchScope {
    DispatchScope() { ++G().dispatchDepth; }
    ~DispatchScope() {
        // Only the outermost scope goes on. With a message box open inside a handler the depth is
        // still above 0, so the posting waits until the first dispatch has finished.
        if (--G().dispatchDepth > 0) return;
        for (CPaintManagerUI* pm : G().managers) {
            CPaintManagerUI::Impl* p = pm->m_p;
            if (!p->delayed.empty() && !p->cleanupPosted && p->hWnd && ::IsWindow(p->hWnd))
                p->cleanupPosted = ::PostMessage(p->hWnd, UIMSG_DELAYEDCLEAN, 0, 0) != FALSE;
        }
    }
};

// The sender hears of the notification first through OnNotify, then the notifiers in the order
// they were added. After each step the target manager may have been destroyed, so it is looked up
// again before its data is touched.
static void Dispatch(CPaintManagerUI* target, TNotifyUI& msg) {
    DispatchScope scope;
    CControlUI* sender = msg.pSender;
    if (sender) sender->OnNotify(&msg);
    if (!target || !IsManagerAlive(target)) return;
    // The notifier list may change inside a handler; run over a snapshot and skip the
    // ones removed meanwhile.
    std::vector<INotifyUI*> snapshot = target->m_p->notifiers;
    for (INotifyUI* n : snapshot) {
        if (!IsManagerAlive(target)) return;
        auto& cur = target->m_p->notifiers;
        if (std::find(cur.begin(), cur.end(), n) == cur.end()) continue;
        n->Notify(msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR type, WPARAM wParam, LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = type;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

// A sender that belongs to another living manager redirects the message there, whichever manager
// was asked. Time and mouse position are filled in here, so an asynchronous message reports the
// moment it was queued and not that of its delivery.
void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool bAsync) {
    CPaintManagerUI* target = this;
    if (msg.pSender) {
        CPaintManagerUI* own = msg.pSender->GetManager();
        if (own && IsManagerAlive(own)) target = own;
    }
    msg.ptMouse = target->m_p->ptLastMouse;
    msg.dwTimestamp = ::GetTickCount();
    if (!bAsync) {
        Dispatch(target, msg);
        return;
    }
    Impl::Async a;
    a.msg = msg;
    a.type = msg.sType ? msg.sType : L"";
    target->m_p->asyncQueue.push_back(a);
    if (target->m_p->hWnd && !target->m_p->asyncPosted && ::IsWindow(target->m_p->hWnd))
        target->m_p->asyncPosted = ::PostMessage(target->m_p->hWnd, UIMSG_ASYNCNOTIFY, 0, 0) != FALSE;
}

// Delivers the queued notifications, then deletes the removed controls, and returns how many of
// both there were. It serves both posted messages. Notifications queued by a handler are delivered
// in the same loop. Deletion waits if a dispatch is still running further up the stack.
int CPaintManagerUI::PumpAsync() {
    int n = 0;
    m_p->asyncPosted = false;
    // One at a time: a handler may queue more or run a nested loop that drains the rest.
    while (!m_p->asyncQueue.empty()) {
        Impl::Async a = m_p->asyncQueue.front();
        m_p->asyncQueue.pop_front();
        a.msg.sType = a.type.c_str();
        CControlUI* s = a.msg.pSender;
        if (s == reinterpret_cast<CControlUI*>(-1)) continue;
        if (s && !IsValidControl(s)) continue;  // the sender left the tree
        ++n;
        Dispatch(this, a.msg);
        if (!IsManagerAlive(this)) return n;
    }
    if (!m_p->delayed.empty()) {
        if (G().dispatchDepth > 0) {
            m_p->cleanupPosted = false;  // the outermost dispatch posts it again
            return n;
        }
        // The list is swapped out before anything is deleted, because a destructor may queue
        // further controls. Those go into the emptied list and, with cleanupPosted reset, can post
        // a message of their own.
        std::vector<CControlUI*> v;
        v.swap(m_p->delayed);
        m_p->delayedSet.clear();
        m_p->cleanupPosted = false;
        for (auto* c : v) {
            delete c;
            ++n;
        }
    }
    return n;
}

// ------------------------------------------------------------------ filters
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* p) { return AddOnce(m_p->preFilters, p); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* p) { return RemoveOnce(m_p->preFilters, p); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* p) { return AddOnce(m_p->filters, p); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* p) { return RemoveOnce(m_p->filters, p); }

static bool RunFilters(CPaintManagerUI* pm, std::vector<IMessageFilterUI*>& list, UINT uMsg, WPARAM wParam,
                       LPARAM lParam, LRESULT& lRes) {
    if (list.empty()) return false;
    // A filter may add or remove filters while it runs. The copy keeps the loop stable, and the
    // search in the real list skips filters removed meanwhile. The manager is checked before that
    // search because the list belongs to it; true then tells the caller to stop.
    std::vector<IMessageFilterUI*> snapshot = list;
    for (IMessageFilterUI* f : snapshot) {
        if (!IsManagerAlive(pm)) return true;
        if (std::find(list.begin(), list.end(), f) == list.end()) continue;
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ finding controls
static CControlUI* CALLBACK FindFromPoint(CControlUI* p, LPVOID data) {
    const POINT* pt = static_cast<const POINT*>(data);
    return ::PtInRect(&p->GetPos(), *pt) ? p : nullptr;
}

static CControlUI* CALLBACK FindByName(CControlUI* p, LPVOID data) {
    return p->GetName() == static_cast<LPCTSTR>(data) ? p : nullptr;
}

struct ClassFind {
    LPCTSTR cls;
    int index;
};

// Counts down the matches still to be skipped. For index 2 the first two matches lower it to 1 and
// then 0, and the third is returned. Class names are compared without regard to case.
static CControlUI* CALLBACK FindByClass(CControlUI* p, LPVOID data) {
    ClassFind* f = static_cast<ClassFind*>(data);
    if (_wcsicmp(p->GetClass(), f->cls) != 0) return nullptr;
    return (f->index-- == 0) ? p : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_p->pRoot) return nullptr;
    // A pending layout is done first, because the hit test compares the point with the controls'
    // rectangles. FindSubControlByPoint does not do this and uses the positions as they are.
    const_cast<CPaintManagerUI*>(this)->UpdateLayout();
    return m_p->pRoot->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
    if (!name) return nullptr;
    auto it = m_p->names.find(name);
    if (it == m_p->names.end() || it->second.empty()) return nullptr;
    return it->second.front();
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    if (!pParent) pParent = m_p->pRoot;
    if (!pParent) return nullptr;
    return pParent->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR name) const {
    if (!pParent) pParent = m_p->pRoot;
    if (!pParent || !name) return nullptr;
    return pParent->FindControl(FindByName, (LPVOID)name, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR cls, int iIndex) {
    if (!pParent) pParent = m_p->pRoot;
    if (!pParent || !cls) return nullptr;
    ClassFind f{cls, iIndex};
    return pParent->FindControl(FindByClass, &f, UIFIND_ALL);
}

// ------------------------------------------------------------------ layout and paint
void CPaintManagerUI::NeedUpdate() {
    // Repeated requests end here once the layout is marked and the whole window is already
    // invalid, or there is no window to invalidate. During a layout the mark is still set, but no
    // repaint is requested.
    if (m_p->bUpdateNeeded && (m_p->bWholeInvalid || !m_p->hWnd)) return;
    m_p->bUpdateNeeded = true;
    if (m_p->hWnd && !m_p->bLayouting) Invalidate();
}

void CPaintManagerUI::NeedUpdate(const RECT& rcChanged) {
    if (::IsRectEmpty(&rcChanged)) {
        NeedUpdate();
        return;
    }
    m_p->bUpdateNeeded = true;
    RECT rc = rcChanged;
    Invalidate(rc);
}

bool CPaintManagerUI::IsUpdateNeeded() const { return m_p->bUpdateNeeded; }

void CPaintManagerUI::Invalidate() {
    if (!m_p->hWnd) return;
    ::InvalidateRect(m_p->hWnd, NULL, FALSE);
    m_p->bWholeInvalid = true;
}

void CPaintManagerUI::Invalidate(RECT& rcItem) {
    // Also during a layout: what it moves is painted in the places it leaves and takes.
    if (!m_p->hWnd || m_p->bWholeInvalid) return;
    auto inside = [](const RECT& a, const RECT& b) {
        return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    // Tested once with the rectangle as given, which saves the calls below, and again after
    // clipping. In a client area 800 wide, a control reaching from 700 to 900 is not inside a part
    // ending at 800, but its clipped form is.
    for (const RECT& part : m_p->invalidParts)
        if (inside(rcItem, part)) return;
    RECT rcClient = {}, r = {};
    ::GetClientRect(m_p->hWnd, &rcClient);
    if (!::IntersectRect(&r, &rcClient, &rcItem)) return;
    for (const RECT& part : m_p->invalidParts)
        if (inside(r, part)) return;
    ::InvalidateRect(m_p->hWnd, &r, FALSE);
    // At most 16 parts are remembered, which keeps the searches short. Further ones are still
    // invalidated, just not recorded.
    if (m_p->invalidParts.size() < 16) m_p->invalidParts.push_back(r);
}

// Runs the layout if one is pending. bLayouting stops nested calls, and the pending mark is
// cleared before SetPos, so a request made during the layout survives for the next pass. With an
// empty client area the mark stays set until there is a size.
void CPaintManagerUI::UpdateLayout() {
    if (!m_p->bUpdateNeeded || m_p->bLayouting || !m_p->pRoot) return;
    SIZE sz = GetClientSize();
    if (sz.cx <= 0 || sz.cy <= 0) return;
    m_p->bLayouting = true;
    m_p->bUpdateNeeded = false;
    RECT rc = {0, 0, sz.cx, sz.cy};
    CControlUI* root = m_p->pRoot;
    root->SetPos(rc);  // containers skip subtrees whose place and content did not change
    m_p->bLayouting = false;
    // The root is compared because SetPos may have led to another tree being attached. That tree
    // then keeps its own first layout and windowinit.
    if (m_p->bFirstLayout && m_p->pRoot == root) {
        m_p->bFirstLayout = false;
        SendNotify(root, L"windowinit");
    }
}

void CPaintManagerUI::SetClientSizeForTest(int cx, int cy) {
    m_p->szTestClient = SIZE{cx, cy};
    NeedUpdate();
    UpdateLayout();
}

// Lays the tree out at the given size, paints it into a bitmap and restores the former test size.
// The selection and the DC end with the inner block, before the bitmap is handed over, and the
// caller has to delete it. Without a root or a positive size it returns NULL.
HBITMAP CPaintManagerUI::RenderToBitmap(int cx, int cy) {
    if (!m_p->pRoot || cx <= 0 || cy <= 0) return NULL;
    SIZE saved = m_p->szTestClient;
    m_p->szTestClient = SIZE{cx, cy};
    m_p->bUpdateNeeded = true;
    UpdateLayout();
    zq::UniqueBitmap bmp;
    {
        const zq::MemoryDC dc(::CreateCompatibleDC(NULL));
        const HDC hdc = dc.get();
        BYTE* bits = nullptr;
        bmp.reset(CRenderEngine::CreateARGB32Bitmap(hdc, cx, cy, &bits));
        if (!bmp) return NULL;
        const zq::SelectedObject selected(hdc, bmp.get());
        RECT rc = {0, 0, cx, cy};
        CRenderEngine::DrawColor(hdc, rc, 0xFFFFFFFF);
        m_p->pRoot->DoPaint(hdc, rc);
        ::GdiFlush();
        // Opaque result: GDI text leaves alpha 0 behind.
        for (int i = 0; i < cx * cy; ++i) bits[i * 4 + 3] = 0xFF;
    }
    m_p->szTestClient = saved;
    // The tree still has the positions for the bitmap. With no earlier test size, the window needs
    // a new layout for its real client area.
    if (saved.cx <= 0 && m_p->hWnd) m_p->bUpdateNeeded = true;
    return bmp.release();  // the caller's
}

void CPaintManagerUI::SetTestMouse(POINT pt) { m_p->ptLastMouse = pt; }

void CPaintManagerUI::SetTestHover(CControlUI* pControl, POINT pt) {
    m_p->ptLastMouse = pt;
    if (pControl == m_p->pEventHover) return;
    CControlUI* old = m_p->pEventHover;
    // Cleared before the leave event, so a handler does not see the old control as hovered any
    // more.
    m_p->pEventHover = nullptr;
    if (old && IsValidControl(old)) {
        TEventUI e;
        e.Type = UIEVENT_MOUSELEAVE;
        e.pSender = old;
        e.ptMouse = pt;
        e.dwTimestamp = ::GetTickCount();
        old->Event(e);
    }
    if (pControl && IsValidControl(pControl)) {
        m_p->pEventHover = pControl;
        TEventUI e;
        e.Type = UIEVENT_MOUSEENTER;
        e.pSender = pControl;
        e.ptMouse = pt;
        e.dwTimestamp = ::GetTickCount();
        pControl->Event(e);
    }
}

void CPaintManagerUI::SkipNextChar() { m_p->bSkipChar = true; }

static void SendEvent(CControlUI* c, int type, POINT pt, WPARAM wParam, LPARAM lParam, WORD keyState,
                      TCHAR chKey = 0) {
    // Keeps removed controls from being deleted while this event is handled, so c stays in memory
    // even if its own handler removes it.
    DispatchScope scope;
    TEventUI e;
    e.Type = type;
    e.pSender = c;
    e.dwTimestamp = ::GetTickCount();
    e.ptMouse = pt;
    e.wParam = wParam;
    e.lParam = lParam;
    e.wKeyState = keyState;
    e.chKey = chKey;
    c->Event(e);
}

static WORD KeyStateNow() {
    WORD w = 0;
    // GetKeyState sets the high bit while a key is down, which makes the signed result negative.
    if (::GetKeyState(VK_CONTROL) < 0) w |= MK_CONTROL;
    if (::GetKeyState(VK_SHIFT) < 0) w |= MK_SHIFT;
    if (::GetKeyState(VK_MENU) < 0) w |= MK_ALT;
    return w;
}

static void EnsureTooltip(CPaintManagerUI::Impl* p) {
    // Does nothing if the tooltip exists or there is no window to own it. It is a tracking
    // tooltip, which Windows does not place or show by itself; the WM_MOUSEHOVER code sets its
    // position and switches it on.
    if (p->hwndTooltip || !p->hWnd) return;
    p->hwndTooltip = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, NULL, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, p->hWnd, NULL,
                                      CPaintManagerUI::GetInstance(), NULL);
    p->toolTip = {};
    p->toolTip.cbSize = sizeof(TOOLINFO);
    p->toolTip.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    p->toolTip.hwnd = p->hWnd;
    p->toolTip.uId = (UINT_PTR)p->hWnd;
    p->toolTip.hinst = CPaintManagerUI::GetInstance();
    p->toolTip.lpszText = const_cast<LPTSTR>(L"");
    ::SendMessage(p->hwndTooltip, TTM_ADDTOOL, 0, (LPARAM)&p->toolTip);
    ::SendMessage(p->hwndTooltip, TTM_SETMAXTIPWIDTH, 0, 400);
}

// Offers the message to the two filter lists, then translates it into control events. True means
// that the message is finished, with lRes as its result where one is set; false leaves further
// handling to the caller. The manager may be destroyed by a filter or handler, so it is checked
// before p is used again, and a dead one also returns true.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    Impl* p = m_p;
    if (!p->hWnd) return false;
    if (RunFilters(this, p->preFilters, uMsg, wParam, lParam, lRes)) return true;
    if (!IsManagerAlive(this)) return true;
    if (RunFilters(this, p->filters, uMsg, wParam, lParam, lRes)) return true;
    if (!IsManagerAlive(this)) return true;

    switch (uMsg) {
    case UIMSG_ASYNCNOTIFY:
    case UIMSG_DELAYEDCLEAN:
        PumpAsync();
        lRes = 0;
        return true;
    case WM_CLOSE: {
        // The window goes away: no focus, hover or capture must outlive it.
        if (p->pFocus) {
            CControlUI* f = p->pFocus;
            // Cleared before the event, so a handler that asks for the focus while the window
            // closes finds none.
            p->pFocus = nullptr;
            SendEvent(f, UIEVENT_KILLFOCUS, p->ptLastMouse, 0, 0, 0);
        }
        p->pEventHover = p->pEventClick = nullptr;
        return false;
    }
    case WM_ERASEBKGND:
        // Tells Windows that the background is done. WM_PAINT fills the whole dirty area from the
        // buffer, so erasing it first would only flicker.
        lRes = 1;
        return true;
    case WM_PAINT: {
        if (!p->pRoot) {
            p->bWholeInvalid = false;
            p->invalidParts.clear();
            return false;
        }
        // The layout comes before the update region is read, so whatever it invalidates is painted
        // in this same pass.
        UpdateLayout();
        // BeginPaint validates everything invalid so far, what the layout invalidated included:
        // what is invalidated from here on is painted next time.
        p->bWholeInvalid = false;
        p->invalidParts.clear();
        RECT rcPaint = {};
        if (!::GetUpdateRect(p->hWnd, &rcPaint, FALSE)) {
            lRes = 0;
            return true;
        }
        PAINTSTRUCT ps = {};
        HDC hdc = ::BeginPaint(p->hWnd, &ps);
        RECT rcClient = {};
        ::GetClientRect(p->hWnd, &rcClient);
        int cx = rcClient.right, cy = rcClient.bottom;
        if (cx > 0 && cy > 0) {
            // The buffer is kept while the client size stays the same and rebuilt after a change.
            // Only the dirty rectangle is drawn and copied, so the rest of the bitmap keeps
            // content from earlier paints and must not be relied on.
            if (!p->offscreen || !p->offscreen->dc || p->offscreen->size.cx != cx || p->offscreen->size.cy != cy) {
                p->offscreen.reset();  // the old buffer goes before the new one is made
                p->offscreen.reset(new OffscreenBuffer(hdc, cx, cy));
            }
            HDC mem = p->offscreen->dc.get();
            {
                ClipScope clip(mem, ps.rcPaint);
                CRenderEngine::DrawColor(mem, ps.rcPaint, 0xFFFFFFFF);
                p->pRoot->DoPaint(mem, ps.rcPaint);
            }
            ::BitBlt(hdc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        }
        ::EndPaint(p->hWnd, &ps);
        lRes = 0;
        return true;
    }
    case WM_PRINTCLIENT: {
        if (!p->pRoot) return false;
        UpdateLayout();
        RECT rc = {};
        ::GetClientRect(p->hWnd, &rc);
        p->pRoot->DoPaint((HDC)wParam, rc);
        return true;
    }
    case WM_SIZE: {
        if (p->pFocus) {
            TEventUI e;
            e.Type = UIEVENT_WINDOWSIZE;
            e.pSender = p->pFocus;
            e.dwTimestamp = ::GetTickCount();
            p->pFocus->Event(e);
        }
        if (p->pRoot) {
            p->pRoot->NeedUpdate();
            NeedUpdate();
            // Lay out now: windows that stay hidden still answer GetPos correctly.
            UpdateLayout();
        }
        return false;
    }
    case WM_GETMINMAXINFO: {
        LPMINMAXINFO mmi = (LPMINMAXINFO)lParam;
        // A limit of 0 means none, and the value Windows supplied stays. Width and height are
        // treated separately.
        if (p->szMin.cx > 0) mmi->ptMinTrackSize.x = p->szMin.cx;
        if (p->szMin.cy > 0) mmi->ptMinTrackSize.y = p->szMin.cy;
        if (p->szMax.cx > 0) mmi->ptMaxTrackSize.x = p->szMax.cx;
        if (p->szMax.cy > 0) mmi->ptMaxTrackSize.y = p->szMax.cy;
        return false;
    }
    case WM_TIMER: {
        for (auto& t : p->timers) {
            if (t.uWinTimer == wParam) {
                // Sender and id are copied before the event, and the loop is left right after it,
                // because a handler may start or stop timers and so change the vector being
                // walked.
                CControlUI* c = t.pSender;
                UINT id = t.nLocalID;
                SendEvent(c, UIEVENT_TIMER, p->ptLastMouse, id, lParam, 0);
                lRes = 0;
                return true;
            }
        }
        return false;
    }
    case WM_MOUSEHOVER: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Windows ends the tracking once it has sent the hover message, so the next mouse move has
        // to request it again.
        p->bMouseTracking = false;
        CControlUI* c = FindControl(pt);
        if (!c) return false;
        if (c == p->pEventHover) SendEvent(c, UIEVENT_MOUSEHOVER, pt, wParam, lParam, 0);
        CDuiString tip = c->GetToolTip();
        if (tip.IsEmpty()) return true;
        EnsureTooltip(p);
        if (!p->hwndTooltip) return true;
        // Static because toolTip keeps a pointer to this text after the function returns. Longer
        // tips are cut to 1023 characters.
        static wchar_t buf[1024];
        lstrcpyn(buf, tip.GetData(), 1024);
        p->toolTip.lpszText = buf;
        ::SendMessage(p->hwndTooltip, TTM_UPDATETIPTEXT, 0, (LPARAM)&p->toolTip);
        POINT spt = pt;
        ::ClientToScreen(p->hWnd, &spt);
        ::SendMessage(p->hwndTooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(spt.x + 12, spt.y + 20));
        ::SendMessage(p->hwndTooltip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&p->toolTip);
        p->tooltipShown = true;
        return true;
    }
    case WM_MOUSELEAVE: {
        if (p->hwndTooltip && p->tooltipShown) {
            ::SendMessage(p->hwndTooltip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&p->toolTip);
            p->tooltipShown = false;
        }
        // A synthetic move with lParam -1 means that the mouse is over no control, so the hovered
        // one gets its leave event through the usual path. The tracking flag is reset only
        // afterwards; otherwise that move would request tracking again for a mouse that has left.
        if (p->bMouseTracking) ::SendMessage(p->hWnd, WM_MOUSEMOVE, 0, (LPARAM)-1);
        p->bMouseTracking = false;
        break;
    }
    case WM_MOUSEMOVE: {
        if (!p->bMouseTracking) {
            TRACKMOUSEEVENT tme = {};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_HOVER | TME_LEAVE;
            tme.hwndTrack = p->hWnd;
            tme.dwHoverTime = 400;
            ::TrackMouseEvent(&tme);
            p->bMouseTracking = true;
        }
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        p->ptLastMouse = pt;
        CControlUI* pNew = (lParam == (LPARAM)-1) ? nullptr : FindControl(pt);
        if (pNew && pNew->GetManager() != this) break;
        if (pNew != p->pEventHover) {
            if (p->hwndTooltip && p->tooltipShown) {
                ::SendMessage(p->hwndTooltip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&p->toolTip);
                p->tooltipShown = false;
            }
            CControlUI* old = p->pEventHover;
            // Cleared before the leave event and set only after the new control is found to be
            // valid, since the leave handler may have removed it.
            p->pEventHover = nullptr;
            if (old && IsValidControl(old)) SendEvent(old, UIEVENT_MOUSELEAVE, pt, wParam, lParam, 0);
            if (!IsManagerAlive(this)) return true;
            if (pNew && IsValidControl(pNew)) {
                p->pEventHover = pNew;
                SendEvent(pNew, UIEVENT_MOUSEENTER, pt, wParam, lParam, 0);
                if (!IsManagerAlive(this)) return true;
                // Hover restarts for the new control (tooltip).
                TRACKMOUSEEVENT tme = {};
                tme.cbSize = sizeof(tme);
                tme.dwFlags = TME_HOVER | TME_LEAVE;
                tme.hwndTrack = p->hWnd;
                tme.dwHoverTime = 400;
                ::TrackMouseEvent(&tme);
            }
        }
        if (!IsManagerAlive(this)) return true;
        // While a button is held, moves go to the pressed control wherever the mouse is, which
        // makes dragging beyond its edges possible.
        if (p->pEventClick) SendEvent(p->pEventClick, UIEVENT_MOUSEMOVE, pt, wParam, lParam, 0);
        else if (pNew && IsValidControl(pNew)) SendEvent(pNew, UIEVENT_MOUSEMOVE, pt, wParam, lParam, 0);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        p->ptLastMouse = pt;
        CControlUI* c = FindControl(pt);
        if (!c || c->GetManager() != this) break;
        // From here until the button is released this control receives the mouse moves. The
        // capture keeps them coming when the mouse leaves the window.
        p->pEventClick = c;
        SetCapture();
        // A control that is no tab stop leaves the control focus where it is. The window then
        // takes the keyboard focus only if neither it nor one of its native children has it.
        if (c->GetControlFlags() & UIFLAG_TABSTOP) SetFocus(c);
        else if (::GetFocus() != p->hWnd && !::IsChild(p->hWnd, ::GetFocus())) ::SetFocus(p->hWnd);
        // Checked again because the focus change runs handlers that may have removed the control.
        if (IsValidControl(c))
            SendEvent(c, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam,
                      (WORD)wParam);
        break;
    }
    case WM_LBUTTONUP: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        p->ptLastMouse = pt;
        // The release goes to the control that was pressed, not to the one under the mouse. It is
        // read before pEventClick is cleared, and the event is sent after the capture has ended.
        CControlUI* c = p->pEventClick;
        ReleaseCapture();
        p->pEventClick = nullptr;
        if (c && IsValidControl(c)) SendEvent(c, UIEVENT_BUTTONUP, pt, wParam, lParam, (WORD)wParam);
        break;
    }
    case WM_RBUTTONDOWN: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        p->ptLastMouse = pt;
        CControlUI* c = FindControl(pt);
        if (!c || c->GetManager() != this) break;
        if (c->GetControlFlags() & UIFLAG_TABSTOP) SetFocus(c);
        if (IsValidControl(c)) SendEvent(c, UIEVENT_RBUTTONDOWN, pt, wParam, lParam, (WORD)wParam);
        break;
    }
    case WM_CONTEXTMENU: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        CControlUI* c = nullptr;
        // An lParam of -1 means that the menu was asked for by keyboard. It then belongs to the
        // focused control and opens at its centre: a control from 10 to 110 and 20 to 40 gives the
        // point 60, 30.
        if (lParam == (LPARAM)-1) {
            c = p->pFocus;
            if (c) pt = POINT{(c->GetPos().left + c->GetPos().right) / 2, (c->GetPos().top + c->GetPos().bottom) / 2};
        } else {
            ::ScreenToClient(p->hWnd, &pt);
            c = FindControl(pt);
        }
        if (!c) break;
        p->ptLastMouse = pt;
        ReleaseCapture();
        SendEvent(c, UIEVENT_CONTEXTMENU, pt, (WPARAM)c, 0, 0);
        lRes = 0;
        return true;
    }
    case WM_MOUSEWHEEL: {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ScreenToClient(p->hWnd, &pt);
        p->ptLastMouse = pt;
        CControlUI* c = FindControl(pt);
        if (!c) break;
        // The high word is signed, so it goes through short. Only the direction is passed on: -120
        // becomes one SB_LINEDOWN and 120 one SB_LINEUP, and a larger turn in one message still
        // counts once.
        int zDelta = (int)(short)HIWORD(wParam);
        SendEvent(c, UIEVENT_SCROLLWHEEL, pt, MAKELPARAM(zDelta < 0 ? SB_LINEDOWN : SB_LINEUP, 0), lParam,
                  KeyStateNow());
        lRes = 0;
        return true;
    }
    case WM_SETCURSOR: {
        if (LOWORD(lParam) != HTCLIENT) return false;
        POINT pt = {};
        ::GetCursorPos(&pt);
        ::ScreenToClient(p->hWnd, &pt);
        CControlUI* c = FindControl(pt);
        if (!c || !(c->GetControlFlags() & UIFLAG_SETCURSOR)) return false;
        SendEvent(c, UIEVENT_SETCURSOR, pt, wParam, lParam, KeyStateNow());
        lRes = TRUE;
        return true;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN);
        if (down) {
            // Bits 16 to 23 of lParam hold the scan code. WM_CHAR carries the same bits, which
            // lets the code below match a character to the key-down that caused it.
            p->lastKeyScan = (UINT)((lParam >> 16) & 0xFF);
            p->lastKeyWasSys = (uMsg == WM_SYSKEYDOWN);
            // Reset before the event is sent, so a handler that calls SkipNextChar during this
            // key-down drops exactly the character belonging to it.
            p->bSkipChar = false;
        }
        if (!p->pFocus) break;
        int type = (uMsg == WM_SYSKEYDOWN || uMsg == WM_SYSKEYUP) ? (int)UIEVENT_SYSKEY : (down ? (int)UIEVENT_KEYDOWN : (int)UIEVENT_KEYUP);
        SendEvent(p->pFocus, type, p->ptLastMouse, wParam, lParam, KeyStateNow(), (TCHAR)wParam);
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        // A key-down the window consumed before this manager saw it (Enter to send,
        // Ctrl+V, Alt+S...) still produces a WM_CHAR from the loop's TranslateMessage:
        // drop such control characters and system characters instead of typing them.
        UINT scan = (UINT)((lParam >> 16) & 0xFF);
        // Unseen means that the character does not match the last key-down routed here. Enter used
        // up elsewhere arrives as 0x0D, below 0x20, and is dropped, while an unseen ordinary
        // letter still goes to the focused control.
        bool unseen = (scan != p->lastKeyScan) || ((uMsg == WM_SYSCHAR) != p->lastKeyWasSys);
        if (p->bSkipChar || (unseen && (uMsg == WM_SYSCHAR || wParam < 0x20))) {
            p->bSkipChar = false;
            lRes = 0;
            return true;
        }
        if (!p->pFocus) break;
        SendEvent(p->pFocus, uMsg == WM_CHAR ? UIEVENT_CHAR : UIEVENT_SYSKEY, p->ptLastMouse, wParam, lParam,
                  KeyStateNow(), (TCHAR)wParam);
        break;
    }
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_CHAR:
    case WM_IME_NOTIFY:
    case WM_IME_SETCONTEXT:
    {
        if (!p->pFocus) break;
        // A windowless rich edit takes the IME messages itself; the default handling must
        // not run as well, or composed text would arrive a second time as WM_CHAR.
        auto* re = static_cast<CRichEditUI*>(p->pFocus->GetInterface(L"RichEdit"));
        if (re) {
            LRESULT r = 0;
            if (re->TxSendMessage(uMsg, wParam, lParam, &r) == S_OK && uMsg != WM_IME_SETCONTEXT && uMsg != WM_IME_NOTIFY) {
                lRes = r;
                return true;
            }
            break;
        }
        // The message id travels in wKeyState (all IME ids fit a WORD).
        SendEvent(p->pFocus, UIEVENT_IME, p->ptLastMouse, wParam, lParam, (WORD)uMsg);
        break;
    }
    case WM_SETFOCUS:
        // pFocus is kept while the window is inactive, so the same control gets the focus back
        // when the window does.
        if (p->pFocus) SendEvent(p->pFocus, UIEVENT_SETFOCUS, p->ptLastMouse, wParam, lParam, 0);
        break;
    case WM_KILLFOCUS: {
        HWND to = (HWND)wParam;
        if (to && ::IsChild(p->hWnd, to)) break;  // a native child of ours took it
        if (p->pFocus) SendEvent(p->pFocus, UIEVENT_KILLFOCUS, p->ptLastMouse, wParam, lParam, 0);
        break;
    }
    case WM_CAPTURECHANGED:
        if ((HWND)lParam != p->hWnd && p->bMouseCapture) {
            // Someone else took the mouse, so no WM_LBUTTONUP will come. The pressed control gets
            // a button-up at -1, -1 to end its press. Captures ended through ReleaseCapture do not
            // get here, because the flag is already false then.
            p->bMouseCapture = false;
            CControlUI* c = p->pEventClick;
            p->pEventClick = nullptr;
            if (c && IsValidControl(c)) SendEvent(c, UIEVENT_BUTTONUP, POINT{-1, -1}, 0, (LPARAM)-1, 0);
        }
        break;
    case WM_DESTROY:
        // The window still exists at this point, so its timers can be stopped properly.
        RemoveAllTimers();
        break;
    default:
        break;
    }
    return false;
}

// Walks up from the message's window to the nearest managed ancestor and runs that manager's
// pre-message filters. True means that a filter used the message, and MessageLoop then neither
// translates nor dispatches it.
bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
    if (!pMsg || !pMsg->hwnd) return false;
    // Only messages for native children of a managed window: the managed window itself
    // runs its filters in MessageHandler, so no filter sees a message twice.
    std::vector<CPaintManagerUI*> snapshot = G().managers;
    for (HWND h = ::GetParent(pMsg->hwnd); h; h = ::GetParent(h)) {
        for (CPaintManagerUI* pm : snapshot) {
            if (!IsManagerAlive(pm) || pm->m_p->hWnd != h) continue;
            LRESULT lRes = 0;
            return RunFilters(pm, pm->m_p->preFilters, pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
        }
        // GetParent returns the owner for a popup, so the walk stops at the first window that is
        // not a child. Otherwise a dialog's messages would reach the filters of the window that
        // owns it.
        if (!(::GetWindowLong(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return false;
}

void CPaintManagerUI::MessageLoop() {
    MSG msg = {};
    while (::GetMessage(&msg, NULL, 0, 0)) {
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
}

} // namespace DuiLib
