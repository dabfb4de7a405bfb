/*
 * Drives a windowless rich edit through its text services: messages set formats and replace text,
 * while the edit's OLE interface holds the pictures. An inserted picture carries an id, which
 * later serves to find it by number, to load another file into it, or to tell a face from a local
 * picture when the content is encoded. The lookups and the encoder walk the objects in order and
 * pass over those of other servers. Pictures are created through a per-thread class factory while
 * a scope object lives, and by a plain class lookup otherwise.
 */
#include "family/chat/RichEditOps.h"

#include <textserv.h>

#include <algorithm>

#include "UIlib.h"
#include "family/markup/MarkupBuilders.h"

namespace chat {

namespace {

// Returns the message's own result; when the services fail the call itself, the preset 0 comes
// back, so callers see a zero or null answer rather than an error.
LRESULT Send(ITextServices* services, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT r = 0;
    services->TxSendMessage(msg, wp, lp, &r);
    return r;
}

// Owns a counted copy of the text for the length of a call. The pointer is null when the
// allocation fails, which ReloadPicture tests for.
class Bstr {
public:
    explicit Bstr(const Text& s) : p_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), UINT(s.size()))) {}
    ~Bstr() { SysFreeString(p_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return p_; }

private:
    BSTR p_;
};

// The object at index i, as a picture of our server, with its character position.
zq::ComPtr<IImageOleObject> PictureAt(IRichEditOle* ole, LONG i, LONG* cp = nullptr, bool* ours = nullptr) {
    REOBJECT reo = {};
    reo.cbStruct = sizeof(reo);
    if (FAILED(ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ))) return nullptr;
    // GetObject hands over a counted reference, so it is attached, not added to; otherwise each
    // lookup would leak one. The position and the ours flag are written only after this success,
    // so callers preset them.
    zq::ComPtr<IOleObject> obj = zq::ComPtr<IOleObject>::Attach(reo.poleobj);
    if (cp) *cp = reo.cp;
    const bool isOurs = IsEqualCLSID(reo.clsid, CLSID_ImageOle);
    if (ours) *ours = isOurs;
    return isOurs ? obj.As<IImageOleObject>(IID_IImageOleObject) : nullptr;
}

// Thread-local because a COM interface pointer belongs to the apartment that fetched it. Nested
// scopes share the one factory through the count.
struct PictureFactory {
    int scopes = 0;
    IClassFactory* factory = nullptr;
};
thread_local PictureFactory t_pictures;

HRESULT CreatePicture(zq::ComPtr<IImageOleObject>& picture) {
    if (t_pictures.scopes > 0 && !t_pictures.factory &&
        SUCCEEDED(CoGetClassObject(CLSID_ImageOle, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&t_pictures.factory))) &&
        t_pictures.factory) {
        // Kept while a window lives, also while it shows no picture: the server stays loaded.
        t_pictures.factory->LockServer(TRUE);
    }
    // Without a scope, or when the factory could not be fetched, the ordinary creation below still
    // makes the picture; the fetch is then tried again at the next one.
    if (t_pictures.factory) return t_pictures.factory->CreateInstance(nullptr, IID_IImageOleObject, picture.put_void());
    return CoCreateInstance(CLSID_ImageOle, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOleObject, picture.put_void());
}

}  // namespace

PictureFactoryScope::PictureFactoryScope() { ++t_pictures.scopes; }

PictureFactoryScope::~PictureFactoryScope() {
    // An inner scope ends without effect; the last one undoes the lock before giving up the
    // pointer it needs for that. A scope that never saw a picture has nothing to release.
    if (--t_pictures.scopes > 0 || !t_pictures.factory) return;
    t_pictures.factory->LockServer(FALSE);
    t_pictures.factory->Release();
    t_pictures.factory = nullptr;
}

void SetSelectionCharFormat(ITextServices* services, const std::wstring& faceName, int size, COLORREF colour,
                            int bold, int italic, int underline, int link) {
    // Only the masked fields change, so nothing needs reading first.
    CHARFORMATW cf = {};
    cf.cbSize = sizeof(cf);
    if (!faceName.empty()) {
        // Copies at most LF_FACESIZE - 1 characters and always terminates, so a longer face name
        // is cut.
        lstrcpynW(cf.szFaceName, faceName.c_str(), LF_FACESIZE);
        cf.dwMask |= CFM_FACE;
    }
    if (size > 0) {
        cf.dwMask |= CFM_SIZE;
        // The height is in twips, twenty to a point: size 10 gives 200.
        cf.yHeight = size * 20;
    }
    // All four effects are in the mask, so one passed as 0 is switched off rather than left as the
    // selection had it.
    cf.dwMask |= CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK;
    cf.crTextColor = colour;
    if (bold) cf.dwEffects |= CFE_BOLD;
    if (italic) cf.dwEffects |= CFE_ITALIC;
    if (underline) cf.dwEffects |= CFE_UNDERLINE;
    if (link) cf.dwEffects |= CFE_LINK;
    Send(services, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
}

LRESULT SetSelectionIndent(ITextServices* services, int twips) {
    PARAFORMAT2 pf = {};
    pf.cbSize = sizeof(pf);
    // Setting a format lays the paragraphs out again: not when they all have it already.
    Send(services, EM_GETPARAFORMAT, 0, (LPARAM)&pf);
    // After the query the mask holds only what is uniform over the selection. Paragraphs with
    // different indents leave PFM_STARTINDENT out, and the indent is set even if the first one
    // matches.
    if ((pf.dwMask & PFM_STARTINDENT) && pf.dxStartIndent == twips) return TRUE;
    // Cleared again so that the other values just read are not written back over paragraphs that
    // differ in them.
    pf = PARAFORMAT2();
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_STARTINDENT;
    pf.dxStartIndent = twips;
    return Send(services, EM_SETPARAFORMAT, 0, (LPARAM)&pf);
}

LRESULT InsertStyledText(const std::wstring& text, ITextServices* services, const std::wstring& faceName, int size,
                         COLORREF colour, int bold, int italic, int underline, int link, int indent) {
    if (!services) return 0;
    // The format goes to the insertion point first and the text takes it as it comes in: one
    // layout of the paragraph instead of one per step. New paragraphs the text starts take the
    // indent from the one they split off.
    SetSelectionCharFormat(services, faceName, size, colour, bold, italic, underline, link);
    SetSelectionIndent(services, indent);
    return Send(services, EM_REPLACESEL, FALSE, (LPARAM)text.c_str());
}

int GetEditTextRange(CHARRANGE range, ITextServices* services, std::wstring& out) {
    out.clear();
    // A range ending in -1, the rich edit's way to say "to the end", is refused too: callers pass
    // real positions.
    if (!services || range.cpMin >= range.cpMax || range.cpMin < 0) return 0;
    // One more than the range for the terminator: [3, 8) reads five characters into six.
    std::wstring buf(size_t(range.cpMax - range.cpMin) + 1, L'\0');
    TEXTRANGEW tr = {range, &buf[0]};
    const int n = int(Send(services, EM_GETTEXTRANGE, 0, (LPARAM)&tr));
    // The length is the smaller of the reported count and the distance to the first null, so
    // neither a negative result nor an early terminator gives stray characters.
    out.assign(buf.c_str(), std::min<size_t>(size_t(std::max(n, 0)), wcslen(buf.c_str())));
    return int(out.size());
}

zq::ComPtr<IRichEditOle> RichEditOleOf(ITextServices* services) {
    IRichEditOle* ole = nullptr;
    if (services) Send(services, EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    // The edit adds a reference for the caller, which the pointer takes over; it stays null when
    // there are no services or no interface.
    return zq::ComPtr<IRichEditOle>::Attach(ole);
}

bool InsertPictureObject(const Text& path, ITextServices* services, ITextHost* host, int id, int number,
                         markup::IFileProbe& files, const Text& loadingPicture, int faceSize) {
    if (!services || !host || path.empty()) return false;
    Text shown = path;
    const int64_t size = files.FileSize(path);
    // A negative size means a missing file and 0 one still empty. Only the latter goes on, with
    // the loading picture in its place; the id lets ReloadPicture show the real file later.
    if (size < 0) return false;
    if (size == 0) shown = loadingPicture;

    zq::ComPtr<IRichEditOle> ole = RichEditOleOf(services);
    if (!ole) return false;
    zq::ComPtr<IImageOleObject> picture;
    const HRESULT made = CreatePicture(picture);
    if (FAILED(made) || !picture) return false;
    zq::ComPtr<IOleObject> object = picture.As<IOleObject>(IID_IOleObject);
    zq::ComPtr<IOleClientSite> site;
    if (!object || FAILED(ole->GetClientSite(site.put()))) return false;
    object->SetClientSite(site.get());
    picture->SetTextServices(services);
    picture->SetTextHost(host);
    picture->SetId(id);
    picture->SetNumber(number);
    picture->SetBackColor(0xFFFFFF);
    if (faceSize > 0) picture->SetSizing(2, faceSize);
    else picture->SetSizing(1, 40);
    // Services, host and sizing are set before the load, and the load comes before the insertion,
    // so a refusal up to here leaves the text untouched.
    Bstr file(shown);
    // A file the server refuses (no picture, too large) would sit in the text as an empty object.
    if (FAILED(picture->LoadFile(file.get()))) return false;
    OleSetContainedObject(object.get(), TRUE);

    REOBJECT reo = {};
    reo.cbStruct = sizeof(reo);
    reo.cp = REO_CP_SELECTION;
    // PictureAt recognises our objects by this class id; with another one the lookups and the
    // encoder would treat the picture as foreign.
    reo.clsid = CLSID_ImageOle;
    reo.poleobj = object.get();
    reo.polesite = site.get();
    reo.dvaspect = DVASPECT_CONTENT;
    reo.dwFlags = REO_BELOWBASELINE;
    if (FAILED(ole->InsertObject(&reo))) return false;
    RECT rc = {};
    // The object is already in the text here, so a false from this line, unlike the earlier ones,
    // does not mean that nothing was inserted.
    return SUCCEEDED(picture->GetRect(&rc));
}

bool FindPictureAtPoint(ITextServices* services, zq::ComPtr<IImageOleObject>& picture, int x, int y, RECT* rect) {
    zq::ComPtr<IRichEditOle> ole = RichEditOleOf(services);
    if (!ole) return false;
    const POINT pt = {x, y};
    for (LONG i = 0, n = ole->GetObjectCount(); i < n; ++i) {
        zq::ComPtr<IImageOleObject> p = PictureAt(ole.get(), i);
        RECT rc = {};
        // PtInRect leaves out the right and bottom edges, so of two pictures side by side only one
        // claims the shared border. On a miss, picture and rect keep their values.
        if (p && SUCCEEDED(p->GetRect(&rc)) && PtInRect(&rc, pt)) {
            if (rect) *rect = rc;
            picture = p;
            return true;
        }
    }
    return false;
}

bool FindPictureById(ITextServices* services, int id, zq::ComPtr<IImageOleObject>& picture) {
    zq::ComPtr<IRichEditOle> ole = RichEditOleOf(services);
    if (!ole) return false;
    for (LONG i = 0, n = ole->GetObjectCount(); i < n; ++i) {
        zq::ComPtr<IImageOleObject> p = PictureAt(ole.get(), i);
        RECT rc = {};
        int got = 0;
        // A picture that cannot give its rectangle is passed over even if its id fits. With
        // duplicate ids the first in object order wins.
        if (p && SUCCEEDED(p->GetRect(&rc)) && SUCCEEDED(p->GetId(&got)) && got == id) {
            picture = p;
            return true;
        }
    }
    return false;
}

// A missing edit or an unknown id still returns true, and the result of the load is not reported:
// the return value speaks only of the path.
bool ReloadPicture(DuiLib::CRichEditUI* edit, int id, const Text& path) {
    Bstr file(path);
    if (!file.get()) return false;
    zq::ComPtr<IImageOleObject> picture;
    if (edit && FindPictureById(edit->GetTextServices(), id, picture)) {
        picture->LoadFile(file.get());
        picture->Redraw();
    }
    return true;
}

EncodedContent EncodeEditContent(ITextServices* services, COLORREF colour) {
    EncodedContent out;
    zq::ComPtr<IRichEditOle> ole = RichEditOleOf(services);
    if (!ole) return out;
    // 1200 is the UTF-16 code page, and the precise character count is in the same units as the
    // object positions used for cutting.
    GETTEXTLENGTHEX gl = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    const LONG length = LONG(Send(services, EM_GETTEXTLENGTHEX, (WPARAM)&gl, 0));
    std::wstring text;
    GetEditTextRange(CHARRANGE{0, length}, services, text);

    // First position not yet encoded. For "ab", a picture and "cd" the object reports 2: the run
    // [0, 2) gives "ab", done becomes 3, and the last run [3, 5) gives "cd".
    size_t done = 0;
    auto appendRun = [&](size_t end) {
        end = std::min(end, text.size());
        if (end > done) out.markup += markup::MakeTextItem(colour, Utf16(text.substr(done, end - done)), 0);
    };
    for (LONG i = 0, n = ole->GetObjectCount(); i < n; ++i) {
        LONG cp = -1;
        bool ours = false;
        zq::ComPtr<IImageOleObject> picture = PictureAt(ole.get(), i, &cp, &ours);
        // Skips an object whose query failed, as cp is still -1, and one lying before what is
        // already encoded, which would repeat text.
        if (cp < 0 || size_t(cp) < done) continue;
        appendRun(size_t(cp));
        // Moved on before the picture is examined, so the placeholder character of a foreign or
        // unreadable object never lands in the next text run.
        done = size_t(cp) + 1;
        int id = 0;
        if (!picture || FAILED(picture->GetId(&id))) continue;
        if (id == -1) {
            BSTR path = nullptr;
            if (FAILED(picture->GetFilePath(&path)) || !path) continue;
            // Copied by its counted length before the string, which is ours to free, is released.
            const Text p(reinterpret_cast<const char16_t*>(path), SysStringLen(path));
            SysFreeString(path);
            out.markup += markup::MakeLocalPictureItem(p);
            out.pictures.push_back(p);
            ++out.pictureCount;
        } else if (id >= 0) {
            out.markup += markup::MakeFaceItem(id);
            ++out.faceCount;
        }
    }
    appendRun(text.size());
    return out;
}

}  // namespace chat
