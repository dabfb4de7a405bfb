// The rich edit's OLE callback: what may be pasted or dropped into an edit.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <richedit.h>
#include <richole.h>

#include <string>

#include "platform/imageole/ImageOle.h"

namespace imageole {

class OleCallback final : public IRichEditOleCallback, public IImageOleCallback {
public:
    static HRESULT Create(REFIID riid, void** ppv);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IImageOleCallback
    STDMETHODIMP SetOwnerWindow(HWND owner) override;
    STDMETHODIMP SetTextServices(ITextServices* services) override;

    // IRichEditOleCallback
    STDMETHODIMP GetNewStorage(LPSTORAGE* storage) override;
    STDMETHODIMP GetInPlaceContext(LPOLEINPLACEFRAME*, LPOLEINPLACEUIWINDOW*, LPOLEINPLACEFRAMEINFO) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP ShowContainerUI(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInsertObject(LPCLSID clsid, LPSTORAGE, LONG) override;
    STDMETHODIMP DeleteObject(LPOLEOBJECT) override { return S_OK; }
    STDMETHODIMP QueryAcceptData(LPDATAOBJECT data, CLIPFORMAT* format, DWORD reco, BOOL really, HGLOBAL) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(CHARRANGE*, DWORD, LPDATAOBJECT* data) override;
    STDMETHODIMP GetDragDropEffect(BOOL drag, DWORD keys, LPDWORD effect) override;
    STDMETHODIMP GetContextMenu(WORD, LPOLEOBJECT, CHARRANGE*, HMENU* menu) override;

private:
    OleCallback();
    ~OleCallback();
    // The markup of the picture files among the data's files; false when it holds no files.
    bool PictureMarkup(IDataObject* data, std::wstring* markup) const;

    LONG m_ref = 1;
    HWND m_owner = nullptr;
    ITextServices* m_services = nullptr;   // its identity only; never called
};

// Whether GDI+ reads the local file as a picture within the server's limits.
bool IsPictureFile(const std::wstring& path);

}  // namespace imageole
