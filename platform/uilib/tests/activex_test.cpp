// The ActiveX control hands out the hosted object's interfaces (a fake COM object stands in
// for the browser, which is not installed under Wine).
#include "TestUtil.h"
#include <exdisp.h>

using namespace DuiLib;
using uitest::TestWindow;

namespace {

// These tests host a COM object in CActiveXUI without a real browser. SetObjectFactory installs a
// factory that answers one class id with a single static object, whose reference count shows
// whether the control returns what it takes. The factory setting and the creation counter outlive
// a single test, so each test installs the factory first and sets it back to null last.
const CLSID kFakeBrowser = {0x5a1f0c3e, 0x7b2d, 0x4c11, {0x9e, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// Starts with one reference of its own, and Release never deletes, so a count of 1 at the end
// means that all other references were returned.
struct FakeBrowser : IUnknown {
    LONG ref = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IWebBrowser2) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++ref; }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)--ref; }
};

FakeBrowser g_browser;
int g_created = 0;

HRESULT Factory(REFCLSID clsid, IUnknown** pp) {
    if (clsid != kFakeBrowser) return REGDB_E_CLASSNOTREG;
    ++g_created;
    // The reference added here belongs to the caller, as COM requires for an interface returned
    // through an out pointer.
    g_browser.AddRef();
    *pp = &g_browser;
    return S_OK;
}

TEST(ActiveX, HandsOutTheHostedObjectsInterfaceAndReleasesIt) {
    CActiveXUI::SetObjectFactory(Factory);
    g_created = 0;
    {
        TestWindow w(L"<VerticalLayout><ActiveX name=\"webpage_main_ie\" clsid=\"{5A1F0C3E-7B2D-4C11-9E10-223344556677}\"/></VerticalLayout>");
        ASSERT_NE(w.Create(NULL, L"ax", WS_POPUP, 0, 0, 0, 300, 200), (HWND)NULL);
        auto* ax = static_cast<CActiveXUI*>(w.m_pm.FindControl(L"webpage_main_ie"));
        ASSERT_NE(ax, nullptr);
        ax->SetDelayCreate(false);
        EXPECT_TRUE(ax->IsCreated());
        EXPECT_EQ(g_created, 1);
        IWebBrowser2* web = nullptr;
        ASSERT_TRUE(ax->GetControl(IID_IWebBrowser2, (LPVOID*)&web));
        EXPECT_EQ(static_cast<IUnknown*>(web), static_cast<IUnknown*>(&g_browser));
        web->Release();
        // Starts non-null to prove that a failed lookup writes null and does not merely leave the
        // pointer alone.
        IDispatch* none = reinterpret_cast<IDispatch*>(1);
        EXPECT_FALSE(ax->GetControl(IID_IDispatch, (LPVOID*)&none));
        EXPECT_EQ(none, nullptr);
        w.m_pm.UpdateLayout();
        EXPECT_NE(ax->GetHostWindow(), (HWND)NULL);
        ::DestroyWindow(w.GetHWND());
    }
    EXPECT_EQ(g_browser.ref, 1);  // every reference given back
    CActiveXUI::SetObjectFactory(nullptr);
}

TEST(ActiveX, UnknownClassLeavesTheControlEmpty) {
    CActiveXUI::SetObjectFactory(Factory);
    CActiveXUI ax;
    EXPECT_FALSE(ax.CreateControl(L"{00000000-0000-0000-0000-00000000ABCD}") && ax.IsCreated());
    void* p = &ax;
    EXPECT_FALSE(ax.GetControl(IID_IUnknown, &p));
    EXPECT_EQ(p, nullptr);
    CActiveXUI::SetObjectFactory(nullptr);
}

} // namespace
