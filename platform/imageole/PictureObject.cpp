/*
 * Shows a picture file as one object in a rich edit. LoadFile takes a shared picture and enters
 * animations in the clock; the edit asks GetExtent for a size and Draw for the current frame,
 * while Advance steps frames and invalidates the object's rectangle. GetRect finds that rectangle
 * by looking this object up among the edit's objects. The services and host are plain pointers, so
 * HasEdit has to run before they are used; it drops them once the edit is gone. m_extent is the
 * size the edit last measured, which can lag behind the picture until Redraw.
 */
#include "platform/imageole/PictureObject.h"

#include <textserv.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/imageole/Module.h"

namespace imageole {
namespace {

// The picture shown while the file is still empty (a picture being received).
const wchar_t kLoadingPicture[] = L"\\clientres\\FamilyGroup\\ZQChat\\loading.gif";

// Empty and NotPicture share the default. LoadFile lets Empty get this far only when the loading
// picture is an empty file too.
HRESULT ResultFor(ReadResult r) {
    switch (r) {
    case ReadResult::Ok: return S_OK;
    case ReadResult::NotLocal: return E_ACCESSDENIED;
    case ReadResult::Missing: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ReadResult::TooLarge:
    case ReadResult::OverLimits: return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    default: return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    }
}

// The screen's resolution is fixed for the process (it is not aware of per-monitor changes),
// and asking for a screen DC at every measurement costs a round trip to the window system.
int ScreenDpi(bool horizontal) {
    static const std::array<int, 2> dpi = [] {
        zq::WindowDC screen(nullptr);
        int x = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
        int y = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
        // A resolution of 0 would make MulDiv in PixelsToHimetric fail and return -1, so 96 takes
        // its place.
        return std::array<int, 2>{x > 0 ? x : 96, y > 0 ? y : 96};
    }();
    return dpi[horizontal ? 0 : 1];
}

// An inch has 2540 himetric units: at 96 dpi, 48 pixels give 1270.
LONG PixelsToHimetric(LONG px, bool horizontal) { return MulDiv(px, 2540, ScreenDpi(horizontal)); }

// Lets an object find the others of this server in its edit (never handed out otherwise).
// {6F0D2B1C-3A57-4E8B-9C41-0B5E2D7A9F13}
const IID kIID_PictureObject = {0x6F0D2B1C, 0x3A57, 0x4E8B, {0x9C, 0x41, 0x0B, 0x5E, 0x2D, 0x7A, 0x9F, 0x13}};

// tymed is a set of bits, so a request that lists other media besides TYMED_GDI is accepted as
// well.
bool IsBitmapRequest(const FORMATETC* f) {
    return f && f->cfFormat == CF_BITMAP && (f->tymed & TYMED_GDI) && f->dwAspect == DVASPECT_CONTENT;
}

}  // namespace

PictureObject::PictureObject() { ObjectCreated(); }

PictureObject::~PictureObject() {
    // The clock keeps a plain pointer, so the object has to leave it before it is freed, or the
    // next tick would call into released memory.
    StopAnimating(this);
    m_picture.reset();   // GDI+ objects go before GDI+ may shut down
    m_site.reset();
    ObjectDestroyed();
}

HRESULT PictureObject::Create(REFIID riid, void** ppv) {
    auto* object = new (std::nothrow) PictureObject();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives back the creation reference: a refused interface destroys the object here, a granted
    // one leaves the caller as its owner.
    object->Release();
    return hr;
}

STDMETHODIMP PictureObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Each interface is a base with its own address, so the casts matter. IUnknown must come from
    // the same base each time, because COM tells objects apart by that pointer.
    if (riid == IID_IUnknown || riid == IID_IImageOleObject) *ppv = static_cast<IImageOleObject*>(this);
    else if (riid == IID_IOleObject) *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2) *ppv = static_cast<IViewObject2*>(this);
    else if (riid == IID_IDataObject) *ppv = static_cast<IDataObject*>(this);
    else if (riid == kIID_PictureObject) *ppv = this;
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) PictureObject::AddRef() { return ULONG(InterlockedIncrement(&m_ref)); }

STDMETHODIMP_(ULONG) PictureObject::Release() {
    const LONG r = InterlockedDecrement(&m_ref);
    if (r == 0) delete this;
    return ULONG(r);
}

// ------------------------------------------------------------------ IImageOleObject
STDMETHODIMP PictureObject::SetTextServices(ITextServices* services) {
    m_services = services;
    // Another edit has its own order of objects, so the remembered index means nothing there.
    m_lastIndex = -1;
    return S_OK;
}

STDMETHODIMP PictureObject::SetTextHost(ITextHost* host) {
    m_host = host;
    return S_OK;
}

STDMETHODIMP PictureObject::SetId(int id) {
    m_id = id;
    return S_OK;
}

STDMETHODIMP PictureObject::GetId(int* id) {
    if (!id) return E_POINTER;
    *id = m_id;
    return S_OK;
}

STDMETHODIMP PictureObject::SetNumber(int number) {
    m_number = number;
    return S_OK;
}

STDMETHODIMP PictureObject::GetFilePath(BSTR* path) {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (m_path.empty()) return S_FALSE;
    *path = SysAllocStringLen(m_path.data(), UINT(m_path.size()));
    return *path ? S_OK : E_OUTOFMEMORY;
}

bool PictureObject::HasEdit() {
    if (!m_services) return false;
    // The edit lets go of its objects without closing them when it is destroyed; its client
    // site then answers CO_E_RELEASED, and the services and host must not be used any more.
    if (m_site) {
        zq::ComPtr<IOleContainer> container;
        // Only this answer counts as the edit being gone; any other result, even a failure, leaves
        // the pointers in use.
        if (m_site->GetContainer(container.put()) == CO_E_RELEASED) {
            m_services = nullptr;
            m_host = nullptr;
            m_site.reset();
            // This can run inside the clock's own tick, by way of Advance, Invalidate and GetRect,
            // so an object may leave the clock while it is being advanced.
            StopAnimating(this);
            return false;
        }
    }
    return true;
}

zq::ComPtr<IRichEditOle> PictureObject::RichEditOle() {
    zq::ComPtr<IRichEditOle> ole;
    if (!HasEdit()) return ole;
    LRESULT r = 0;
    // The edit adds a reference to the interface it hands out, and ole takes ownership of it. If
    // the edit gives none, ole stays null, which the callers test.
    m_services->TxSendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(ole.put()), &r);
    return ole;
}

// Returns the character this object occupies, or -1 when the edit does not hold it. On success
// m_lastIndex is also its index among the edit's objects; TallestOnLine and Redraw depend on that
// right after the call.
LONG PictureObject::CharPosition() {
    zq::ComPtr<IRichEditOle> ole = RichEditOle();
    if (!ole) return -1;
    const LONG count = ole->GetObjectCount();
    const auto positionAt = [&](LONG index) -> LONG {
        REOBJECT reo = {};
        reo.cbStruct = sizeof(reo);
        if (FAILED(ole->GetObject(index, &reo, REO_GETOBJ_POLEOBJ))) return -1;
        // GetObject has already added a reference to the pointer, so Attach takes it over without
        // adding a second one.
        zq::ComPtr<IOleObject> found = zq::ComPtr<IOleObject>::Attach(reo.poleobj);
        return found.get() == static_cast<IOleObject*>(this) ? reo.cp : -1;
    };
    // Objects are mostly added at the end and taken from the front: try the last place first.
    if (m_lastIndex >= 0 && m_lastIndex < count) {
        // Objects inserted or removed earlier in the text shift the index, so the object found
        // there is compared before its position is used.
        const LONG cp = positionAt(m_lastIndex);
        if (cp >= 0) return cp;
    }
    for (LONG i = count - 1; i >= 0; --i) {
        const LONG cp = positionAt(i);
        if (cp >= 0) {
            m_lastIndex = i;
            return cp;
        }
    }
    return -1;
}

SIZE PictureObject::ShownSize() {
    SIZE size = {0, 0};
    if (!m_picture) return size;
    size.cx = LONG(m_picture->Width());
    size.cy = LONG(m_picture->Height());
    if (m_sizing == 2) {
        // A face in a line of text: fitted into a square of m_margin pixels, never enlarged.
        const LONG box = std::max(1, m_margin);
        const LONG longer = std::max(size.cx, size.cy);
        // A 200 x 50 picture in a box of 20 becomes 20 x 5. The floor of 1 keeps a very thin
        // picture, say 2000 x 1, from losing its height.
        if (longer > box) {
            size.cx = std::max<LONG>(1, LONG(MulDiv(size.cx, box, longer)));
            size.cy = std::max<LONG>(1, LONG(MulDiv(size.cy, box, longer)));
        }
        return size;
    }
    RECT client = {};
    // HasEdit may clear m_host, but it then returns false and the host is not called.
    if (m_sizing == 1 && m_host && HasEdit() && SUCCEEDED(m_host->TxGetClientRect(&client))) {
        // An edit not laid out yet has no width to fit into.
        const LONG room = (client.right - client.left) - m_margin;
        if (room > 0 && size.cx > room) {
            // The height comes first because it needs the unscaled width: 800 x 600 in a room of
            // 400 gives a height of 300, then a width of 400.
            size.cy = std::max<LONG>(1, LONG(MulDiv(size.cy, room, size.cx)));
            size.cx = room;
        }
    }
    return size;
}

// The size the edit reserved when it last measured, or the computed one before any measurement.
// Positions follow this size, since the edit keeps its old layout after LoadFile brings in a
// picture of another size.
SIZE PictureObject::LaidOutSize() {
    return m_extent.cx > 0 && m_extent.cy > 0 ? m_extent : ShownSize();
}

STDMETHODIMP PictureObject::GetRect(RECT* rect) {
    if (!rect) return E_POINTER;
    *rect = RECT{};
    const SIZE size = LaidOutSize();
    if (!HasEdit() || size.cx <= 0) return E_FAIL;
    const LONG cp = CharPosition();
    if (cp < 0) return E_FAIL;
    POINTL at = {0, 0};
    LRESULT r = 0;
    // A rich edit takes the point in wParam and the character index in lParam.
    if (FAILED(m_services->TxSendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), cp, &r))) return E_FAIL;
    int num = 0, den = 0;
    m_services->TxSendMessage(EM_GETZOOM, reinterpret_cast<WPARAM>(&num), reinterpret_cast<LPARAM>(&den), &r);
    // The edit gives the top of the object's line but draws each object on the bottom of the
    // line's tallest one: a face beside a picture sits lower than the line's top.
    LONG cx = size.cx, cy = size.cy, lower = std::max<LONG>(0, TallestOnLine(cp) - size.cy);
    // The position is used as the edit gives it; only sizes and the drop are scaled. At zoom 3/2,
    // a face 20 high beside a picture 100 high drops 80, scaled to 120, and is 30 high, so it ends
    // at 150 like the picture. With no zoom set both numbers are 0 and nothing is scaled.
    if (num > 0 && den > 0) {
        cx = MulDiv(cx, num, den);
        cy = MulDiv(cy, num, den);
        lower = MulDiv(lower, num, den);
    }
    *rect = RECT{at.x, at.y + lower, at.x + cx, at.y + lower + cy};
    return S_OK;
}

// Gives the unzoomed height of the tallest picture on the line of cp, this one included.
// CharPosition must have succeeded just before, because the walk starts at m_lastIndex.
LONG PictureObject::TallestOnLine(LONG cp) {
    zq::ComPtr<IRichEditOle> ole = RichEditOle();
    if (!ole || m_lastIndex < 0) return 0;
    LRESULT line = 0, first = 0, next = -1;
    m_services->TxSendMessage(EM_EXLINEFROMCHAR, 0, cp, &line);
    m_services->TxSendMessage(EM_LINEINDEX, WPARAM(line), 0, &first);
    m_services->TxSendMessage(EM_LINEINDEX, WPARAM(line + 1), 0, &next);
    // After the last line there is no next line start beyond cp, so the line is taken to run
    // without end.
    const LONG end = next > cp ? LONG(next) : LONG_MAX;
    LONG tallest = 0;
    // Objects come in text order: walk out from this one while they stay on its line.
    const auto heightAt = [&](LONG index, bool& onLine) -> LONG {
        REOBJECT reo = {};
        reo.cbStruct = sizeof(reo);
        onLine = false;
        if (FAILED(ole->GetObject(index, &reo, REO_GETOBJ_POLEOBJ))) return 0;
        zq::ComPtr<IOleObject> found = zq::ComPtr<IOleObject>::Attach(reo.poleobj);
        onLine = reo.cp >= LONG(first) && reo.cp < end;
        // Another server's object does not know the private interface and counts as 0, yet onLine
        // stays true, so the walk continues past it.
        PictureObject* picture = nullptr;
        if (!onLine || !found || FAILED(found->QueryInterface(kIID_PictureObject, reinterpret_cast<void**>(&picture))))
            return 0;
        const LONG h = picture->LaidOutSize().cy;
        picture->Release();
        return h;
    };
    bool onLine = true;
    // The first object off the line adds 0 and ends the walk in that direction; the flag is set
    // again for the other one.
    for (LONG i = m_lastIndex; i >= 0 && onLine; --i) tallest = std::max(tallest, heightAt(i, onLine));
    onLine = true;
    for (LONG i = m_lastIndex + 1, n = ole->GetObjectCount(); i < n && onLine; ++i)
        tallest = std::max(tallest, heightAt(i, onLine));
    return tallest;
}

STDMETHODIMP PictureObject::GetRawFormat(GUID* format) {
    if (!format) return E_POINTER;
    if (!m_picture) return E_FAIL;
    *format = m_picture->RawFormat();
    return S_OK;
}

STDMETHODIMP PictureObject::SetBackColor(COLORREF color) {
    // The top byte of a COLORREF can mark a palette form; without it a plain RGB value remains.
    m_back = color & 0xFFFFFF;
    return S_OK;
}

// Only stores the values. An object already in the edit keeps its laid-out size until Redraw.
STDMETHODIMP PictureObject::SetSizing(int mode, int margin) {
    if (mode < 0 || mode > 2) return E_INVALIDARG;
    m_sizing = mode;
    m_margin = std::max(0, margin);
    return S_OK;
}

void PictureObject::Invalidate() {
    RECT rc = {}, client = {}, visible = {};
    // GetRect runs HasEdit, which clears m_host when the edit is gone; the failure that follows
    // ends the call before the host is used.
    if (!m_host || FAILED(GetRect(&rc))) return;
    // A picture scrolled out of view costs no repaint.
    if (SUCCEEDED(m_host->TxGetClientRect(&client)) && !IntersectRect(&visible, &rc, &client)) return;
    m_host->TxInvalidateRect(&rc, FALSE);
}

STDMETHODIMP PictureObject::Redraw() {
    if (!HasEdit()) return S_FALSE;
    const SIZE size = ShownSize();
    if (size.cx == m_extent.cx && size.cy == m_extent.cy) {
        Invalidate();
        return S_OK;
    }
    // The edit measured the object once, when it was inserted: a new size needs the object's
    // character replaced by the same object.
    zq::ComPtr<IRichEditOle> ole = RichEditOle();
    // Has to come before GetObject below, which uses the index it leaves in m_lastIndex.
    const LONG cp = CharPosition();
    if (!ole || cp < 0) return S_FALSE;
    REOBJECT old = {};
    old.cbStruct = sizeof(old);
    // Asking for no interfaces means old holds no references to release; only its aspect, flags
    // and user value are carried over.
    if (FAILED(ole->GetObject(m_lastIndex, &old, REO_GETOBJ_NO_INTERFACES))) return S_FALSE;
    zq::ComPtr<IImageOleObject> self(this);   // the edit lets go of the old character
    // Close clears these three members, and the steps after the removal still need them.
    ITextServices* services = m_services;
    ITextHost* host = m_host;
    zq::ComPtr<IOleClientSite> site = m_site;
    LRESULT r = 0, modified = 0;
    CHARRANGE saved = {};
    services->TxSendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved), &r);
    services->TxSendMessage(EM_GETMODIFY, 0, 0, &modified);
    // The object is exactly one character, so replacing cp to cp + 1 with nothing removes it.
    // FALSE keeps the removal out of the undo list.
    CHARRANGE range = {cp, cp + 1};
    services->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), &r);
    services->TxSendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""), &r);
    // Letting go may have closed the object.
    m_services = services;
    m_host = host;
    m_site = site;
    // Collapses the selection to the gap, because REO_CP_SELECTION inserts at the selection.
    range.cpMax = cp;
    services->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range), &r);
    REOBJECT again = {};
    again.cbStruct = sizeof(again);
    again.cp = REO_CP_SELECTION;
    again.clsid = CLSID_ImageOle;
    again.poleobj = static_cast<IOleObject*>(this);
    again.polesite = site.get();
    again.dvaspect = old.dvaspect ? old.dvaspect : DWORD(DVASPECT_CONTENT);
    // Drops the flags that only report state and keeps those a caller may set.
    again.dwFlags = old.dwFlags & REO_READWRITEMASK;
    again.dwUser = old.dwUser;
    // The size in the structure is left at zero, so the edit asks GetExtent for the new one, which
    // also brings m_extent up to date.
    const HRESULT hr = ole->InsertObject(&again);
    // One character went and one came, so after a successful insertion the saved positions still
    // name the same text.
    services->TxSendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved), &r);
    services->TxSendMessage(EM_SETMODIFY, modified, 0, &r);
    // Close, if it ran during the removal, took the object off the clock.
    if (m_picture && m_picture->FrameCount() > 1) StartAnimating(this);
    Invalidate();
    return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP PictureObject::LoadFile(BSTR path) {
    if (!path || !*path) return E_INVALIDARG;
    // Taking the BSTR's own length keeps an embedded null in the string, where the next test
    // refuses it instead of silently using a shortened name.
    const std::wstring wanted(path, SysStringLen(path));
    if (wanted.find(L'\0') != std::wstring::npos || !IsLocalPicturePath(wanted)) return E_ACCESSDENIED;
    ReadResult why = ReadResult::Ok;
    std::shared_ptr<SharedPicture> picture = SharedPicture::Open(wanted, &why);
    if (why == ReadResult::Empty) picture = SharedPicture::Open(ModuleFolder() + kLoadingPicture, &why);
    // Nothing has changed up to this point, so a failed load leaves the previous picture and path
    // in place.
    if (!picture) return ResultFor(why);
    // This is the file asked for even when the loading picture is shown, so GetFilePath still
    // names the awaited file.
    m_path = wanted;
    m_picture = std::move(picture);
    if (!HasEdit()) m_extent = SIZE{-1, -1};   // no edit keeps an older size
    // An index from the previous picture could lie past the new one's last frame.
    m_frame = 0;
    m_frameLeftMs = m_picture->FrameDelayMs(0);
    if (m_picture->FrameCount() > 1) StartAnimating(this);
    else StopAnimating(this);
    return S_OK;
}

STDMETHODIMP PictureObject::SaveAs(BSTR path) {
    if (!path || !*path) return E_INVALIDARG;
    if (!m_picture) return E_FAIL;
    const std::wstring target(path, SysStringLen(path));
    CLSID encoder = {};
    bool opaque = false;
    if (!EncoderForPath(target, &encoder, &opaque)) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    return m_picture->Save(target, encoder, opaque, m_back);
}

void PictureObject::Advance(DWORD ms) {
    if (!m_picture || m_picture->FrameCount() < 2) return;
    const UINT frames = m_picture->FrameCount();
    // Example for the shortening below: with a cycle of 400, 40 ms left and ms = 1050, (1050 - 40)
    // % 400 = 210, so ms becomes 250. The same frame is reached without stepping through the whole
    // turns.
    DWORD cycle = 0;
    for (UINT i = 0; i < frames; ++i) cycle = std::min<DWORD>(0x7FFFFFFF, cycle + m_picture->FrameDelayMs(i));
    const UINT before = m_frame;
    // A long pause (a blocked thread) moves on by what remains of whole cycles only.
    if (cycle > 0 && ms > m_frameLeftMs + cycle) ms = m_frameLeftMs + (ms - m_frameLeftMs) % cycle;
    // With 40 ms left on frame 0 and 200 ms for frame 1, ms = 150 uses up the 40, enters frame 1
    // with 110 over and leaves 90 there. The loop ends with ms below the time left, so
    // m_frameLeftMs stays above zero.
    while (ms >= m_frameLeftMs) {
        ms -= m_frameLeftMs;
        m_frame = (m_frame + 1) % frames;
        m_frameLeftMs = m_picture->FrameDelayMs(m_frame);
    }
    m_frameLeftMs -= ms;
    // Steps that lead back to the same frame need no repaint.
    if (m_frame != before) Invalidate();
}

// ------------------------------------------------------------------ IOleObject
STDMETHODIMP PictureObject::SetClientSite(IOleClientSite* site) {
    // Holding a reference keeps the site callable after the edit has gone, which is how HasEdit
    // learns of it.
    m_site = zq::ComPtr<IOleClientSite>(site);
    return S_OK;
}

STDMETHODIMP PictureObject::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = m_site.get();
    if (*site) (*site)->AddRef();
    return S_OK;
}

STDMETHODIMP PictureObject::Close(DWORD) {
    // The edit lets go of the object: it no longer has an edit to draw in.
    StopAnimating(this);
    m_site.reset();
    // The picture and path stay, so a caller that still holds the object can go on saving it or
    // reading its bitmap.
    m_services = nullptr;
    m_host = nullptr;
    return S_OK;
}

STDMETHODIMP PictureObject::GetMoniker(DWORD, DWORD, IMoniker** mk) {
    if (mk) *mk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP PictureObject::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP PictureObject::EnumVerbs(IEnumOLEVERB** verbs) {
    if (verbs) *verbs = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP PictureObject::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ImageOle;
    return S_OK;
}

STDMETHODIMP PictureObject::GetUserType(DWORD, LPOLESTR* name) {
    if (name) *name = nullptr;
    // This result sends the caller to the registry for the class's name.
    return OLE_S_USEREG;
}

STDMETHODIMP PictureObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    const SIZE s = ShownSize();
    // Without a picture there is no size, and m_extent keeps its value.
    if (s.cx <= 0) return E_FAIL;
    // The edit keeps this size from the object's insertion on; Redraw inserts it again when
    // the picture's size changed.
    m_extent = s;
    size->cx = PixelsToHimetric(s.cx, true);
    size->cy = PixelsToHimetric(s.cy, false);
    return S_OK;
}

STDMETHODIMP PictureObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    // Goes through the same code, so a question to the view also counts as a measurement and sets
    // m_extent.
    return GetExtent(aspect, size);
}

STDMETHODIMP PictureObject::Advise(IAdviseSink*, DWORD* conn) {
    if (conn) *conn = 0;
    // No sinks are kept: a changed frame reaches the edit through its host, in Invalidate.
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP PictureObject::EnumAdvise(IEnumSTATDATA** e) {
    if (e) *e = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

STDMETHODIMP PictureObject::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE;
    return S_OK;
}

// ------------------------------------------------------------------ IViewObject2
STDMETHODIMP PictureObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                                 BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    if (!m_picture) return E_FAIL;
    // The picture fills the bounds passed in rather than its own ShownSize, so it follows the zoom
    // and the layout the edit applies.
    const RECT dest = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    return m_picture->Render(m_frame, dc, dest, m_back) ? S_OK : E_FAIL;
}

STDMETHODIMP PictureObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = 0;
    if (flags) *flags = 0;
    if (sink) *sink = nullptr;
    return S_OK;
}


// ------------------------------------------------------------------ IDataObject
STDMETHODIMP PictureObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    if (!IsBitmapRequest(format)) return DV_E_FORMATETC;
    const SIZE size = LaidOutSize();
    if (size.cx <= 0 || size.cy <= 0) return E_FAIL;
    zq::UniqueBitmap bitmap = NewBitmap32(size.cx, size.cy);
    zq::MemoryDC dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc) return E_OUTOFMEMORY;
    {
        // The inner block takes the bitmap out of the DC before it is handed over, since a bitmap
        // still selected there could not be selected elsewhere.
        zq::SelectedObject selected(dc.get(), bitmap.get());
        const RECT dest = {0, 0, size.cx, size.cy};
        m_picture->Render(m_frame, dc.get(), dest, m_back);
        // GDI may queue drawing calls; flushing completes them before anyone reads the bitmap's
        // pixels.
        GdiFlush();
    }
    // Each call hands out a bitmap of its own: the caller deletes it.
    medium->tymed = TYMED_GDI;
    medium->hBitmap = bitmap.release();
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

STDMETHODIMP PictureObject::QueryGetData(FORMATETC* format) {
    return IsBitmapRequest(format) && m_picture ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP PictureObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP PictureObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // The single format offered has to match what IsBitmapRequest accepts, or callers would be
    // offered data that GetData refuses.
    FORMATETC bitmap = {CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    return SHCreateStdEnumFmtEtc(1, &bitmap, e);
}

STDMETHODIMP PictureObject::EnumDAdvise(IEnumSTATDATA** e) {
    if (e) *e = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
}

}  // namespace imageole
