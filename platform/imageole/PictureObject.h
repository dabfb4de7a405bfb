// The picture object: one picture or face as a character of a rich edit.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <richedit.h>
#include <richole.h>

#include <memory>
#include <string>

#include "common/WinHandles.h"
#include "platform/imageole/AnimationClock.h"
#include "platform/imageole/ImageOle.h"
#include "platform/imageole/SharedPicture.h"

namespace imageole {

class PictureObject final : public IImageOleObject,
                            public IOleObject,
                            public IViewObject2,
                            public IDataObject,
                            private Animated {
public:
    static HRESULT Create(REFIID riid, void** ppv);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IImageOleObject
    STDMETHODIMP SetTextServices(ITextServices* services) override;
    STDMETHODIMP SetTextHost(ITextHost* host) override;
    STDMETHODIMP SetId(int id) override;
    STDMETHODIMP GetId(int* id) override;
    STDMETHODIMP SetNumber(int number) override;
    STDMETHODIMP GetFilePath(BSTR* path) override;
    STDMETHODIMP GetRect(RECT* rect) override;
    STDMETHODIMP GetRawFormat(GUID* format) override;
    STDMETHODIMP SetBackColor(COLORREF color) override;
    STDMETHODIMP SetSizing(int mode, int margin) override;
    STDMETHODIMP Redraw() override;
    STDMETHODIMP LoadFile(BSTR path) override;
    STDMETHODIMP SaveAs(BSTR path) override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** mk) override;
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* name) override;
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink*, DWORD* conn) override;
    STDMETHODIMP Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** e) override;
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return S_FALSE; }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override;

    // IDataObject
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return DATA_E_FORMATETC; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** e) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** e) override;

private:
    PictureObject();
    ~PictureObject();

    // Animated
    DWORD DueInMs() const override { return m_frameLeftMs; }
    void Advance(DWORD ms) override;

    // The shown size before the edit's zoom: natural, or scaled down to the edit's width.
    SIZE ShownSize();
    // The size the edit lays the object out at: what it was told at insertion, as it never
    // asks again (ShownSize until then).
    SIZE LaidOutSize();
    // The height of the tallest object of this server on the line of the character cp (laid
    // out, before the edit's zoom); 0 when none is found.
    LONG TallestOnLine(LONG cp);
    // The object's character position in its edit; -1 when it is not in the text.
    LONG CharPosition();
    zq::ComPtr<IRichEditOle> RichEditOle();
    // Whether the object still has a live edit; forgets the edit once it is gone.
    bool HasEdit();
    void Invalidate();

    LONG m_ref = 1;
    ITextServices* m_services = nullptr;   // not referenced: the services own this object
    ITextHost* m_host = nullptr;           // not referenced
    zq::ComPtr<IOleClientSite> m_site;
    int m_id = -1;
    int m_number = -1;
    std::wstring m_path;
    COLORREF m_back = RGB(255, 255, 255);
    int m_sizing = 0;
    int m_margin = 0;
    std::shared_ptr<SharedPicture> m_picture;
    UINT m_frame = 0;
    DWORD m_frameLeftMs = 0;
    LONG m_lastIndex = -1;
    SIZE m_extent = {-1, -1};   // the size the edit was last given   // where the object was found among the edit's objects last time
};

}  // namespace imageole
