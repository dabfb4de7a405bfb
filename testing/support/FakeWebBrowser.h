// A stand-in for the browser inside an ActiveX control (no browser engine runs under Wine): it
// records silent mode, every page it is sent to, and going back, forward and reloading, and
// refuses everything else. FakeWebBrowser::Install makes the toolkit's ActiveX control create it
// for kFakeWebBrowserClass (or the class it is given):
//     FakeWebBrowser browser;
//     FakeWebBrowser::Install installed(browser);
//     DuiLib::CActiveXUI control;
//     control.SetDelayCreate(false);
//     control.CreateControl(kFakeWebBrowserClass);
// The object is not heap-allocated: it only counts references, so a test can see that every
// one it handed out came back.
#pragma once

#include <windows.h>
#include <exdisp.h>

#include <string>
#include <vector>

#include "UIlib.h"

// Being inline, the constant is one object however many test sources include this header. It is
// the default that Make compares a requested class with, so a control has to ask for exactly this
// id unless Install was given another.
inline const CLSID kFakeWebBrowserClass = {
    0x3c2b1a09, 0x5e4d, 0x4f6a, {0x8b, 0x7c, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};

// The fields are public so that a test reads the record directly; nothing here resets them between
// steps. The test owns the object, which has to outlive both its Install and every reference
// handed out.
class FakeWebBrowser final : public IWebBrowser2 {
public:
    // The 1 stands for the test's own hold. The factory, QueryInterface and AddRef raise it, so a
    // value of 1 after the control is gone shows that each reference was released.
    LONG refs = 1;
    VARIANT_BOOL silent = VARIANT_FALSE;
    std::wstring navigated;                  // the last address, exactly as it came
    std::vector<std::wstring> history;       // every address, in order
    // Entry i belongs to history[i]. It shows whether silent mode was set before a page was opened
    // or only afterwards, which the final value of silent cannot tell.
    std::vector<VARIANT_BOOL> silentAtNavigate;  // silent mode at each Navigate, in order
    int navigations = 0;
    // These count calls only: going back or forward changes neither navigated nor history.
    int backs = 0, forwards = 0, refreshes = 0;

    // The ActiveX control's factory hands this browser out while the object lives.
    class Install {
    public:
        // For another class id: the one a skin's control names.
        explicit Install(FakeWebBrowser& browser, const CLSID& forClass = kFakeWebBrowserClass) {
            // The browser and its class are set before the factory, so Make finds both from its
            // first call on. There is one slot for the process: a second Install replaces the
            // first, and the end of either one clears it.
            Current() = &browser;
            Class() = forClass;
            DuiLib::CActiveXUI::SetObjectFactory(&Make);
        }
        // The factory goes first, so that it is no longer registered when the pointer it uses
        // becomes null. Controls that already hold the browser keep their references.
        ~Install() {
            DuiLib::CActiveXUI::SetObjectFactory(nullptr);
            Current() = nullptr;
        }
        Install(const Install&) = delete;
        Install& operator=(const Install&) = delete;

    private:
        // The factory is a plain function without an object, so the browser has to be reachable
        // through a static. Keeping it inside a function lets a header define it without a
        // separate source file.
        static FakeWebBrowser*& Current() {
            static FakeWebBrowser* current = nullptr;
            return current;
        }
        // Returned by reference so that Install can assign it. Unlike the browser pointer it is
        // not put back at the end, which does not matter because the next Install sets it again.
        static CLSID& Class() {
            static CLSID clsid = kFakeWebBrowserClass;
            return clsid;
        }
        static HRESULT Make(REFCLSID clsid, IUnknown** out) {
            // Any other class is answered as not registered, just as COM answers for a class it
            // does not know, and *out is left alone.
            if (clsid != Class() || !Current()) return REGDB_E_CLASSNOTREG;
            // This reference belongs to the caller, who has to release it; refs goes from 1 to 2
            // on the first creation.
            Current()->AddRef();
            *out = static_cast<IWebBrowser2*>(Current());
            return S_OK;
        }
    };

    // The accepted interfaces form one inheritance chain, so a single pointer serves them all and
    // IUnknown always gives the same address, as COM's identity rule asks. Anything else gets null
    // and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser ||
            riid == IID_IWebBrowserApp || riid == IID_IWebBrowser2) {
            *out = static_cast<IWebBrowser2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is a plain LONG without interlocked access, so AddRef and Release have to come
    // from one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    // Reaching 0 deletes nothing, since the object usually sits on the test's stack. An extra
    // release therefore shows as a count below 1 instead of a crash.
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL value) override {
        silent = value;
        return S_OK;
    }
    // No page is loaded and no event is fired. After put_Silent(VARIANT_TRUE) and two calls with
    // "a" and "b", history is {a, b}, silentAtNavigate holds VARIANT_TRUE twice, navigations is 2
    // and navigated is "b". A null address is recorded as an empty string, and the optional
    // arguments are ignored.
    HRESULT STDMETHODCALLTYPE Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        navigated = url ? url : L"";
        history.push_back(navigated);
        silentAtNavigate.push_back(silent);
        ++navigations;
        return S_OK;
    }

    // The IDispatch part is refused as a whole, so calls by name or dispatch id do not reach the
    // record; only direct calls through the interface do.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GoBack() override { return ++backs, S_OK; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return ++forwards, S_OK; }
    HRESULT STDMETHODCALLTYPE GoHome() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoSearch() override { return E_NOTIMPL; }
    // Only this form is counted; Refresh2 is refused and leaves the counter alone.
    HRESULT STDMETHODCALLTYPE Refresh() override { return ++refreshes, S_OK; }
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    // From here on the methods exist because a class with pure virtual methods left over could not
    // be created. They fail without touching their out parameters, so a caller must check the
    // result before it reads one.
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Container(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TopLevelContainer(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Left(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Top(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocationName(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Quit() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClientToWindow(int *, int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_HWND(SHANDLE_PTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusText(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToolBar(int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ToolBar(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MenuBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
    // A page opened this way is not recorded; the test sees only what comes through Navigate.
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT *, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryStatusWB(OLECMDID, OLECMDF *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
    // The value given to put_Silent cannot be read back here; tests read the silent field.
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TheaterMode(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Resizable(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }
};
