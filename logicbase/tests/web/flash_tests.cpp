// PlayFlash drives the Flash object by name: a fake IDispatch inside a real toolkit ActiveX
// control records each call, its kind and its text.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "UIlib.h"
#include "logicbase/XClientCommon.h"

namespace {

// Checks which calls reach a Flash object, and in what order, when a movie is played through a
// toolkit control. The control gets its object from a factory, MakeFlash, which hands out the
// FakeFlash that g_flash points to. Names are turned into numbers by GetIDsOfNames and back into
// names by Invoke, which appends a line to calls for the test to compare. The factory and g_flash
// must be set before the control is created and stay until it is gone.
const IID kFlashIid = {0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const CLSID kFakeFlashClass = {0x6a1f0c21, 0x77d2, 0x4b3e, {0x9e, 0x11, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76}};

class FakeFlash final : public IDispatch {
public:
    // Starts at 1 for the test's own hold. The object lives on the test's stack, so Release only
    // counts and never deletes.
    LONG refs = 1;
    std::vector<std::wstring> calls;   // "put Name=text", "call Name" or "call Name(text)"

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // The Flash interface id gets the same plain IDispatch pointer, so a caller may use only
        // IDispatch methods on it.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kFlashIid) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) return E_INVALIDARG;
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (kNames[i] == names[0]) {
                // The number is the index in kNames plus 100: Movie is 101, CallFunction is 104.
                // The comparison is case-sensitive, so a name in other letters is unknown.
                ids[0] = DISPID(100 + i);
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        // Undoes the offset of 100; at() throws for a number that GetIDsOfNames did not hand out.
        const std::wstring name = kNames.at(size_t(id - 100));
        std::wstring text;
        if (params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR) text = params->rgvarg[0].bstrVal;
        if (kind == DISPATCH_PROPERTYPUT) {
            // Automation requires the new value of a property to be passed under this named
            // argument. A put without it is refused and not recorded, so the comparison of calls
            // fails.
            if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_PARAMNOTFOUND;
            calls.push_back(L"put " + name + L"=" + text);
        } else if (kind == DISPATCH_METHOD) {
            calls.push_back(L"call " + name + (params->cArgs ? L"(" + text + L")" : L""));
        } else {
            // The kind is compared as a whole, so a property read, or a method flag combined with
            // a read flag, ends up here and matches no expected line.
            calls.push_back(L"other " + name);
        }
        return S_OK;
    }

private:
    const std::vector<std::wstring> kNames = {L"WMode", L"Movie", L"DisableLocalSecurity",
                                              L"AllowScriptAccess", L"CallFunction"};
};

FakeFlash* g_flash = nullptr;
HRESULT MakeFlash(REFCLSID clsid, IUnknown** out) {
    if (clsid != kFakeFlashClass || !g_flash) return REGDB_E_CLASSNOTREG;
    // The pointer handed out carries a reference of its own, which the receiver releases.
    g_flash->AddRef();
    *out = g_flash;
    return S_OK;
}

}  // namespace

TEST(PlayFlash, SetsTheMovieByNameWithDefaultsAndCallsTheRequest) {
    FakeFlash flash;
    g_flash = &flash;
    DuiLib::CActiveXUI::SetObjectFactory(MakeFlash);
    {
        DuiLib::CActiveXUI control;
        // The toolkit otherwise puts off creating the object until the control is painted, which
        // does not happen here.
        control.SetDelayCreate(false);
        ASSERT_TRUE(control.CreateControl(kFakeFlashClass));
        // Counted after the control has taken its own references, so a later difference is one
        // that PlayFlash kept.
        const LONG held = flash.refs;

        // The mode is empty and the script access null: both forms select the default. A null
        // request leaves out CallFunction.
        EXPECT_TRUE(XClientCommon::PlayFlash(&control, L"c:\\动画\\a.swf", nullptr, L"", nullptr));
        const std::vector<std::wstring> defaults = {
            L"put WMode=Transparent", L"put Movie=c:\\动画\\a.swf", L"call DisableLocalSecurity",
            L"put AllowScriptAccess=always"};
        EXPECT_EQ(flash.calls, defaults);

        flash.calls.clear();
        EXPECT_TRUE(XClientCommon::PlayFlash(&control, L"b.swf", L"<invoke name=\"go\"/>", L"Opaque",
                                             L"sameDomain"));
        const std::vector<std::wstring> given = {
            L"put WMode=Opaque", L"put Movie=b.swf", L"call DisableLocalSecurity",
            L"put AllowScriptAccess=sameDomain", L"call CallFunction(<invoke name=\"go\"/>)"};
        EXPECT_EQ(flash.calls, given);

        flash.calls.clear();
        // The request is given, so an empty call list proves that the missing movie stops
        // everything.
        EXPECT_FALSE(XClientCommon::PlayFlash(&control, nullptr, L"x", nullptr, nullptr));
        EXPECT_FALSE(XClientCommon::PlayFlash(&control, L"", L"x", nullptr, nullptr));
        EXPECT_TRUE(flash.calls.empty()) << "no movie, no call";
        EXPECT_EQ(flash.refs, held) << "the interface is released";
    }
    // The control is already destroyed at the brace above, while the fake it released still
    // existed.
    DuiLib::CActiveXUI::SetObjectFactory(nullptr);
    g_flash = nullptr;

    // A control that was never given an object has no interface to drive.
    DuiLib::CActiveXUI empty;
    EXPECT_FALSE(XClientCommon::PlayFlash(&empty, L"a.swf", nullptr, nullptr, nullptr));
    EXPECT_FALSE(XClientCommon::PlayFlash(nullptr, L"a.swf", nullptr, nullptr, nullptr));
}
