#include "platform/imageole/OleCallback.h"

#include <shlobj.h>

#include <cstring>
#include <vector>

#include "common/WinHandles.h"
#include "platform/imageole/Module.h"
#include "platform/imageole/SharedPicture.h"

namespace imageole {
namespace {

// The files of a drop list, read within its block: a list put on the clipboard by another
// program may point anywhere or lack its end. A name cut off by the block's end is dropped.
std::vector<std::wstring> DroppedFiles(HGLOBAL global) {
    std::vector<std::wstring> files;
    const SIZE_T size = GlobalSize(global);
    const auto* base = static_cast<const uint8_t*>(GlobalLock(global));
    if (!base) return files;
    DROPFILES head = {};
    if (size >= sizeof(head)) std::memcpy(&head, base, sizeof(head));
    if (size >= sizeof(head) && head.pFiles >= sizeof(head) && head.pFiles < size) {
        const uint8_t* p = base + head.pFiles;
        const uint8_t* const end = base + size;
        const size_t unit = head.fWide ? sizeof(wchar_t) : 1;
        for (;;) {
            const uint8_t* q = p;
            const auto at = [&](const uint8_t* c) {
                wchar_t w = 0;
                std::memcpy(&w, c, unit);
                return w;
            };
            while (size_t(end - q) >= unit && at(q) != 0) q += unit;
            if (size_t(end - q) < unit || q == p) break;   // no end within the block, or the list's end
            if (head.fWide) {
                std::wstring name((q - p) / unit, L'\0');
                std::memcpy(&name[0], p, q - p);
                files.push_back(std::move(name));
            } else {
                const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), int(q - p), nullptr, 0);
                std::wstring name(size_t(n > 0 ? n : 0), L'\0');
                if (n > 0) MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), int(q - p), &name[0], n);
                files.push_back(std::move(name));
            }
            p = q + unit;
        }
    }
    GlobalUnlock(global);
    return files;
}

bool Offers(IDataObject* data, CLIPFORMAT format, DWORD tymed) {
    FORMATETC f = {format, nullptr, DVASPECT_CONTENT, -1, tymed};
    return data && data->QueryGetData(&f) == S_OK;
}

}  // namespace

bool IsPictureFile(const std::wstring& path) {
    ReadResult why = ReadResult::Ok;
    return SharedPicture::Open(path, &why) != nullptr;
}

OleCallback::OleCallback() { ObjectCreated(); }
OleCallback::~OleCallback() { ObjectDestroyed(); }

HRESULT OleCallback::Create(REFIID riid, void** ppv) {
    auto* object = new (std::nothrow) OleCallback();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

STDMETHODIMP OleCallback::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IRichEditOleCallback) *ppv = static_cast<IRichEditOleCallback*>(this);
    else if (riid == IID_IImageOleCallback) *ppv = static_cast<IImageOleCallback*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) OleCallback::AddRef() { return ULONG(InterlockedIncrement(&m_ref)); }

STDMETHODIMP_(ULONG) OleCallback::Release() {
    const LONG r = InterlockedDecrement(&m_ref);
    if (r == 0) delete this;
    return ULONG(r);
}

STDMETHODIMP OleCallback::SetOwnerWindow(HWND owner) {
    m_owner = owner;
    return S_OK;
}

STDMETHODIMP OleCallback::SetTextServices(ITextServices* services) {
    m_services = services;
    return S_OK;
}

// No storage: no embedded object of another server can be made in the edit.
STDMETHODIMP OleCallback::GetNewStorage(LPSTORAGE* storage) {
    if (storage) *storage = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP OleCallback::QueryInsertObject(LPCLSID clsid, LPSTORAGE, LONG) {
    return clsid && *clsid == CLSID_ImageOle ? S_OK : S_FALSE;
}

bool OleCallback::PictureMarkup(IDataObject* data, std::wstring* markup) const {
    FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (!data || FAILED(data->GetData(&f, &medium))) return false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        for (const std::wstring& path : DroppedFiles(medium.hGlobal)) {
            // A Windows file name holds no double quote, so no path can close the item early.
            if (path.find(L'"') == std::wstring::npos && IsPictureFile(path)) *markup += L"/c[\"" + path + L"\"]";
        }
    }
    ReleaseStgMedium(&medium);
    return true;
}

STDMETHODIMP OleCallback::QueryAcceptData(LPDATAOBJECT data, CLIPFORMAT* format, DWORD, BOOL really, HGLOBAL) {
    if (!data || !format) return E_INVALIDARG;
    // Files: pictures go to the owner as markup, which renders them; the edit takes nothing.
    if (Offers(data, CF_HDROP, TYMED_HGLOBAL)) {
        std::wstring markup;
        if (!PictureMarkup(data, &markup) || markup.empty()) return E_FAIL;
        if (!really) return S_OK;   // a drag over the edit: the pictures would be taken
        if (m_owner && IsWindow(m_owner)) {
            ImageOleMarkupNotify notify = {};
            notify.hdr.hwndFrom = m_owner;
            notify.hdr.idFrom = reinterpret_cast<UINT_PTR>(m_services);
            notify.hdr.code = kImageOleMarkupCode;
            notify.markup = markup.c_str();
            SendMessageW(m_owner, WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
        }
        return E_FAIL;
    }
    // Text is taken as plain text, never with its formatting or objects.
    const bool wide = Offers(data, CF_UNICODETEXT, TYMED_HGLOBAL);
    const bool narrow = Offers(data, CF_TEXT, TYMED_HGLOBAL);
    if (*format == 0 || *format == CF_UNICODETEXT || *format == CF_TEXT) {
        if (wide && *format != CF_TEXT) {
            *format = CF_UNICODETEXT;
            return S_OK;
        }
        if (narrow && *format != CF_UNICODETEXT) {
            *format = CF_TEXT;
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP OleCallback::GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT* data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;   // the edit's own clipboard data
}

STDMETHODIMP OleCallback::GetDragDropEffect(BOOL, DWORD, LPDWORD) { return S_OK; }

STDMETHODIMP OleCallback::GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU* menu) {
    if (menu) *menu = nullptr;
    return E_NOTIMPL;   // the chat window shows its own menus
}

}  // namespace imageole
