// What the picture server's tests share: paths under Wine, the server made through COM, and a
// window holding the toolkit's real rich edit with pictures inserted the way the chat does.
#pragma once
#include <windows.h>
#include <richedit.h>
#include <richole.h>
#include <textserv.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIlib.h"
#include "common/WinHandles.h"
#include "platform/imageole/ImageOle.h"

namespace oletest {

inline std::wstring WinPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += (*p == '/') ? L'\\' : wchar_t((unsigned char)*p);
    return w;
}
inline std::wstring DataFile(const wchar_t* name) { return WinPath(ZQ_IMAGEOLE_TESTDATA) + L"\\" + name; }
inline std::wstring BinFolder() { return WinPath(ZQ_IMAGEOLE_BIN); }

// A fresh folder under %TEMP% for files a test writes.
inline std::wstring TempFolder(const wchar_t* name) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"imageole_" + name;
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

inline bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    zq::UniqueHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n = 0;
    return f && (bytes.empty() || WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &n, nullptr));
}

struct Bstr {
    explicit Bstr(const std::wstring& s) : p(SysAllocStringLen(s.data(), UINT(s.size()))) {}
    ~Bstr() { SysFreeString(p); }
    BSTR p;
};

inline HRESULT CreatePicture(zq::ComPtr<IImageOleObject>* out) {
    return CoCreateInstance(CLSID_ImageOle, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOleObject, out->put_void());
}

// A picture object showing the file, outside any edit; empty when it does not load.
inline zq::ComPtr<IImageOleObject> LoadedPicture(const std::wstring& path) {
    zq::ComPtr<IImageOleObject> pic;
    EXPECT_EQ(CreatePicture(&pic), S_OK);
    if (!pic) return pic;
    Bstr b(path);
    const HRESULT hr = pic->LoadFile(b.p);
    EXPECT_EQ(hr, S_OK) << std::string(path.begin(), path.end());
    return SUCCEEDED(hr) ? pic : nullptr;
}

// The server as COM loads it (the registered file), for its test exports; it stays loaded.
template <class F>
F ServerExport(const char* name) {
    HMODULE m = LoadLibraryW((BinFolder() + L"\\ImageOleCtrl.dll").c_str());
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// A popup with one rich edit filling it, the way the chat window hosts its edits; WM_NOTIFY
// with the server's markup code is recorded.
class EditWindow : public DuiLib::CWindowWnd {
public:
    LPCTSTR GetWindowClassName() const override { return L"ZqImageOleTestWindow"; }
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            DuiLib::CDialogBuilder b;
            DuiLib::CControlUI* root = b.Create(
                L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><RichEdit name=\"edit\" textpadding=\"4,4,4,4\" "
                L"textcolor=\"#FF000000\"/></VerticalLayout>", (UINT)0, nullptr, &m_pm);
            m_pm.AttachDialog(root);
            return 0;
        }
        if (msg == WM_NOTIFY) {
            auto* n = reinterpret_cast<const ImageOleMarkupNotify*>(lp);
            if (n && n->hdr.code == kImageOleMarkupCode) {
                m_markups.push_back(n->markup ? n->markup : L"");
                m_ids.push_back(n->hdr.idFrom);
                return 0;
            }
        }
        LRESULT r = 0;
        if (m_pm.MessageHandler(msg, wp, lp, r)) return r;
        return CWindowWnd::HandleMessage(msg, wp, lp);
    }
    DuiLib::CPaintManagerUI m_pm;
    std::vector<std::wstring> m_markups;
    std::vector<UINT_PTR> m_ids;
};

struct EditFixture : ::testing::Test {
    EditWindow* w = nullptr;
    DuiLib::CRichEditUI* re = nullptr;
    static constexpr int kWidth = 400, kHeight = 300;

    void SetUp() override {
        w = new EditWindow();
        ASSERT_NE(w->Create(nullptr, L"imageole", WS_POPUP, 0, 0, 0, kWidth, kHeight), HWND(nullptr));
        w->m_pm.SetClientSizeForTest(kWidth, kHeight);
        re = static_cast<DuiLib::CRichEditUI*>(w->m_pm.FindControl(L"edit"));
        ASSERT_NE(re, nullptr);
        w->m_pm.UpdateLayout();
        ASSERT_NE(re->GetTextServices(), nullptr);
    }
    void TearDown() override { CloseEdit(); }
    void CloseEdit() {
        if (!w) return;
        DestroyWindow(w->GetHWND());
        delete w;
        w = nullptr;
        re = nullptr;
    }

    // As the chat inserts a picture: the object knows its edit, then goes in at the caret.
    zq::ComPtr<IImageOleObject> Insert(const std::wstring& path, int id = -1, bool expectLoad = true, int sizing = 1,
                                        int margin = 40) {
        zq::ComPtr<IImageOleObject> pic;
        EXPECT_EQ(CreatePicture(&pic), S_OK);
        if (!pic) return pic;
        zq::ComPtr<IOleObject> ole = pic.As<IOleObject>(IID_IOleObject);
        zq::ComPtr<IRichEditOle> reole = zq::ComPtr<IRichEditOle>::Attach(re->GetRichEditOle());
        zq::ComPtr<IOleClientSite> site;
        EXPECT_TRUE(reole && ole);
        if (!reole || !ole) return nullptr;
        reole->GetClientSite(site.put());
        ole->SetClientSite(site.get());
        pic->SetTextServices(re->GetTextServices());
        pic->SetTextHost(re->GetTextHost());
        pic->SetId(id);
        pic->SetNumber(-1);
        pic->SetBackColor(0xFFFFFF);
        pic->SetSizing(sizing, margin);
        Bstr b(path);
        const HRESULT loaded = pic->LoadFile(b.p);
        EXPECT_EQ(SUCCEEDED(loaded), expectLoad) << std::hex << loaded;
        OleSetContainedObject(ole.get(), TRUE);
        REOBJECT reo = {};
        reo.cbStruct = sizeof(reo);
        reo.cp = REO_CP_SELECTION;
        reo.clsid = CLSID_ImageOle;
        reo.poleobj = ole.get();
        reo.polesite = site.get();
        reo.dvaspect = DVASPECT_CONTENT;
        reo.dwFlags = REO_BELOWBASELINE;
        EXPECT_EQ(reole->InsertObject(&reo), S_OK);
        return pic;
    }

    void Append(const wchar_t* text) {
        re->SetSel(-1, -1);
        re->ReplaceSelW(text, false);
    }

    HBITMAP Render() { return DuiLib::UITest::Render(&w->m_pm, kWidth, kHeight); }
    void Save(HBITMAP bmp, const wchar_t* name) {
        CreateDirectoryW(WinPath(ZQ_SCREENS_DIR).c_str(), nullptr);
        DuiLib::UITest::SaveBitmap(bmp, (WinPath(ZQ_SCREENS_DIR) + L"\\" + name).c_str());
    }
};

// 0x00RRGGBB of a rendered pixel.
inline DWORD Rgb(HBITMAP bmp, int x, int y) { return DuiLib::UITest::PixelAt(bmp, x, y) & 0xFFFFFF; }

// Every pixel inside `rc` (one pixel in from its edges) is `inside`, and the pixels just
// outside its left and top edges are not.
inline ::testing::AssertionResult ShowsAt(HBITMAP bmp, const RECT& rc, DWORD inside) {
    for (int y = rc.top + 1; y < rc.bottom - 1; y += 3)
        for (int x = rc.left + 1; x < rc.right - 1; x += 3)
            if (Rgb(bmp, x, y) != inside)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << Rgb(bmp, x, y);
    if (rc.left > 0 && Rgb(bmp, rc.left - 1, (rc.top + rc.bottom) / 2) == inside)
        return ::testing::AssertionFailure() << "the picture reaches left of " << rc.left;
    if (rc.top > 0 && Rgb(bmp, (rc.left + rc.right) / 2, rc.top - 1) == inside)
        return ::testing::AssertionFailure() << "the picture reaches above " << rc.top;
    if (Rgb(bmp, rc.right, (rc.top + rc.bottom) / 2) == inside)
        return ::testing::AssertionFailure() << "the picture reaches right of " << rc.right;
    if (Rgb(bmp, (rc.left + rc.right) / 2, rc.bottom) == inside)
        return ::testing::AssertionFailure() << "the picture reaches below " << rc.bottom;
    return ::testing::AssertionSuccess();
}

}  // namespace oletest
