// The edits' OLE callback with real pastes into the toolkit's rich edit, and the server's life
// with the edits.
#include <shlobj.h>

#include <set>

#include "platform/imageole/tests/TestSupport.h"

using namespace oletest;

namespace {

// Puts data on the clipboard: a format and its bytes.
void PutClipboard(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& items) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    for (const auto& item : items) {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, item.second.size());
        memcpy(GlobalLock(g), item.second.data(), item.second.size());
        GlobalUnlock(g);
        SetClipboardData(item.first, g);
    }
    CloseClipboard();
}

std::vector<uint8_t> DropFiles(const std::vector<std::wstring>& files) {
    DROPFILES head = {};
    head.pFiles = sizeof(head);
    head.fWide = TRUE;
    std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(&head), reinterpret_cast<uint8_t*>(&head) + sizeof(head));
    for (const std::wstring& f : files) {
        const auto* p = reinterpret_cast<const uint8_t*>(f.c_str());
        b.insert(b.end(), p, p + (f.size() + 1) * sizeof(wchar_t));
    }
    b.insert(b.end(), {0, 0});
    return b;
}

// A drop list as any program may put it on the clipboard: its header's offset, wide flag and
// whatever bytes follow.
std::vector<uint8_t> RawDropFiles(DWORD offset, bool wide, const std::vector<uint8_t>& body) {
    DROPFILES head = {};
    head.pFiles = offset;
    head.fWide = wide;
    std::vector<uint8_t> b(sizeof(head) + body.size());
    memcpy(b.data(), &head, sizeof(head));
    std::copy(body.begin(), body.end(), b.begin() + sizeof(head));
    return b;
}

std::vector<uint8_t> Wide(const std::wstring& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.c_str());
    return std::vector<uint8_t>(p, p + (s.size() + 1) * sizeof(wchar_t));
}

std::vector<uint8_t> Narrow(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end() + 1); }

struct Callback : EditFixture {
    zq::ComPtr<IImageOleCallback> callback;
    void SetUp() override {
        EditFixture::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_ImageOle, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOleCallback,
                                   callback.put_void()), S_OK);
        callback->SetOwnerWindow(w->GetHWND());
        callback->SetTextServices(re->GetTextServices());
        zq::ComPtr<IRichEditOleCallback> reCallback = callback.As<IRichEditOleCallback>(IID_IRichEditOleCallback);
        ASSERT_TRUE(re->SetOleCallback(reCallback.get()));
    }
    // What the edit asks the callback about the clipboard's content before it pastes.
    HRESULT AskAboutClipboard(BOOL really, CLIPFORMAT* format) {
        zq::ComPtr<IDataObject> data;
        EXPECT_EQ(OleGetClipboard(data.put()), S_OK);
        zq::ComPtr<IRichEditOleCallback> cb = callback.As<IRichEditOleCallback>(IID_IRichEditOleCallback);
        *format = 0;
        return cb->QueryAcceptData(data.get(), format, RECO_PASTE, really, nullptr);
    }
};

// Wine's rich edit pastes without asking its callback, so the callback is asked here as the
// edit asks it, with the clipboard's real data object.
TEST_F(Callback, PastedPictureFilesReachTheOwnerAsMarkupAndOnlyPlainTextIsTaken) {
    const std::wstring dir = TempFolder(L"paste");
    const std::wstring exe = dir + L"\\tool.exe";
    ASSERT_TRUE(WriteBytes(exe, {'M', 'Z', 0x90, 0}));
    const std::wstring jpg = DataFile(L"photo.jpg"), png = DataFile(L"red.png");
    const UINT rtf = RegisterClipboardFormatW(L"Rich Text Format");
    const std::string narrowJpg(jpg.begin(), jpg.end());   // the test data's path is ASCII
    std::vector<uint8_t> unended = Wide(jpg);
    unended.resize(unended.size() - 2);
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, std::vector<uint8_t>>> clipboard;
        std::vector<std::wstring> markups;
        CLIPFORMAT taken;   // 0: refused
    } cases[] = {
        {"a picture file", {{CF_HDROP, DropFiles({jpg})}}, {L"/c[\"" + jpg + L"\"]"}, 0},
        {"pictures among other files", {{CF_HDROP, DropFiles({exe, jpg, png})}},
         {L"/c[\"" + jpg + L"\"]/c[\"" + png + L"\"]"}, 0},
        {"a program", {{CF_HDROP, DropFiles({exe})}}, {}, 0},
        {"a narrow drop list", {{CF_HDROP, RawDropFiles(sizeof(DROPFILES), false, Narrow(narrowJpg + '\0'))}},
         {L"/c[\"" + jpg + L"\"]"}, 0},
        // Drop lists that lie: nothing is read outside the block.
        {"a drop list pointing past its block", {{CF_HDROP, RawDropFiles(0x7FFFFFF0, true, Wide(jpg))}}, {}, 0},
        {"a drop list without its end",
         {{CF_HDROP, RawDropFiles(sizeof(DROPFILES), true, unended)}},
         {}, 0},
        {"rich text only", {{rtf, Narrow("{\\rtf1\\ansi {\\b bold}}")}}, {}, 0},
        {"a bitmap", {{CF_DIB, std::vector<uint8_t>(sizeof(BITMAPINFOHEADER) + 4)}}, {}, 0},
        {"plain text", {{CF_UNICODETEXT, Wide(L"你好 /c[\"x\"]")}}, {}, CF_UNICODETEXT},
        {"rich and plain text", {{rtf, Narrow("{\\rtf1\\ansi {\\b bold}}")}, {CF_UNICODETEXT, Wide(L"bold")}}, {},
         CF_UNICODETEXT},
        {"narrow text", {{CF_TEXT, Narrow("abc")}}, {}, CF_UNICODETEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->m_markups.clear();
        w->m_ids.clear();
        PutClipboard(c.clipboard);
        CLIPFORMAT format = 0;
        const HRESULT hr = AskAboutClipboard(TRUE, &format);
        EXPECT_EQ(w->m_markups, c.markups);
        for (UINT_PTR id : w->m_ids) EXPECT_EQ(id, reinterpret_cast<UINT_PTR>(re->GetTextServices()));
        if (c.taken) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(format, c.taken);
        } else {
            EXPECT_TRUE(FAILED(hr)) << "the edit inserts nothing itself";
        }
    }
    // Dragging picture files over the edit is welcome, but only the drop reports them.
    PutClipboard({{CF_HDROP, DropFiles({jpg})}});
    w->m_markups.clear();
    CLIPFORMAT format = 0;
    EXPECT_EQ(AskAboutClipboard(FALSE, &format), S_OK);
    EXPECT_TRUE(w->m_markups.empty());
}

TEST_F(Callback, OnlyTheServersOwnObjectsMayBeInserted) {
    zq::ComPtr<IRichEditOleCallback> cb = callback.As<IRichEditOleCallback>(IID_IRichEditOleCallback);
    CLSID ours = CLSID_ImageOle, other = CLSID_StdPicture;
    EXPECT_EQ(cb->QueryInsertObject(&ours, nullptr, 0), S_OK);
    EXPECT_NE(cb->QueryInsertObject(&other, nullptr, 0), S_OK);
    EXPECT_NE(cb->QueryInsertObject(nullptr, nullptr, 0), S_OK);
    // No storage, so no embedded object of another server can be made in the edit.
    IStorage* storage = reinterpret_cast<IStorage*>(1);
    EXPECT_TRUE(FAILED(cb->GetNewStorage(&storage)));
    EXPECT_EQ(storage, nullptr);
}

TEST_F(Callback, TheServerCanUnloadOnceTheEditsAreGoneAndItsTimerStops) {
    auto canUnload = ServerExport<HRESULT(STDAPICALLTYPE*)()>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    Append(L"moving ");
    Insert(DataFile(L"anim.gif"));
    Insert(DataFile(L"red.png"));
    Insert(DataFile(L"anim.gif"));
    EXPECT_EQ(canUnload(), S_FALSE);
    // The ids of the thread timers that fire within ms.
    const auto threadTimersIn = [](DWORD ms) {
        std::set<WPARAM> timers;
        const DWORD end = GetTickCount() + ms;
        while (int(end - GetTickCount()) > 0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_TIMER && msg.hwnd == nullptr) timers.insert(msg.wParam);
                DispatchMessageW(&msg);
            }
            Sleep(5);
        }
        return timers.size();
    };
    EXPECT_EQ(threadTimersIn(350), 1u) << "one timer moves both animations";
    callback.reset();
    CloseEdit();
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(threadTimersIn(350), 0u) << "no timer is left behind";
}

}  // namespace
