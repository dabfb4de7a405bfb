// The web-page dialog's browser with a fake browser object in the skin's ActiveX control, the
// noble-rank slots behind the "z" server's privilege block, and the game tree root.
#include "MainTestSupport.h"

#include <climits>

#include "mainlogic/NobleRank.h"
#include "testing/support/FakeWebBrowser.h"

namespace {

// The class the skin's "webpage_main_ie" names.
const CLSID kSkinBrowserClass = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// The browser factories are installed before the main module is made: its main window makes the
// dialog, and with it the browser object.

// Every object creation fails, as when no browser is registered.
struct FailingFactory {
    // Must be alive before the rig is made, because the browser object is created along with the
    // main window.
    FailingFactory() {
        DuiLib::CActiveXUI::SetObjectFactory([](REFCLSID, IUnknown** out) -> HRESULT {
            *out = nullptr;
            return E_FAIL;
        });
    }
    // The factory is shared by all the controls, so it is put back to the default for later tests.
    // Declared before the rig, this object is destroyed after it.
    ~FailingFactory() { DuiLib::CActiveXUI::SetObjectFactory(nullptr); }
};

// With a source length of -1 the returned count includes the terminator, and the -1 takes it off
// again. The text must fit in 64 units with its terminator: on failure the call returns 0 and the
// new size would make no sense.
std::wstring Utf16(const char* utf8) {
    std::wstring out(64, L'\0');
    out.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], int(out.size())) - 1));
    return out;
}

// The fallback text turns a missing label into a failed comparison instead of a null access.
std::wstring TitleOf(zqDlgWebPage& dlg) {
    return dlg.GetTitleLabel() ? dlg.GetTitleLabel()->GetText().GetData() : L"(no title label)";
}

std::vector<std::wstring>& DebugLines() {
    static std::vector<std::wstring> lines;
    return lines;
}
// Records only what is written during its own lifetime: making one empties the shared list and
// destroying one removes the handler. Two at once would share the list, and the first to go would
// silence the other.
struct DebugRecorder {
    DebugRecorder() {
        DebugLines().clear();
        XClientCommon::SetDebugOutputHandler([](const wchar_t* text) { DebugLines().push_back(text); });
    }
    ~DebugRecorder() { XClientCommon::SetDebugOutputHandler(nullptr); }
    static bool Has(const std::wstring& part) {
        for (const std::wstring& line : DebugLines())
            if (line.find(part) != std::wstring::npos) return true;
        return false;
    }
};

}  // namespace

// The declaration order carries the test: the fake browser outlives the factory and the rig, so
// its reference count can still be read after the dialog is gone.
TEST(WebPageBrowser, SilentThenTheWholeUtf16AddressAndTheWindowReused) {
    FakeWebBrowser browser;
    {
        FakeWebBrowser::Install factory(browser, kSkinBrowserClass);
        MainRig rig;
        zqDlgWebPage& dlg = rig.main->GetWebPageDialog();
        ASSERT_TRUE(dlg.GetBrowser() && dlg.GetBrowser()->IsCreated());
        // The count while the dialog merely holds its browser. Each request may take further
        // references but must come back to this number.
        const LONG held = browser.refs;
        EXPECT_EQ(browser.navigations, 0) << "nothing is shown before a request";

        EXPECT_EQ(rig.main->ShowWebPage(u8"家族公告", u8"https://家族.example.cn/公告/本周活动.html?id=5&t=周末"), 0);
        const HWND window = dlg.GetHWND();
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(TitleOf(dlg), L"家族公告");
        ASSERT_EQ(browser.navigations, 1);
        EXPECT_EQ(browser.navigated, L"https://家族.example.cn/公告/本周活动.html?id=5&t=周末");
        // The flag as it stood at the moment of navigation; reading it afterwards would not show
        // that it was set first.
        EXPECT_EQ(browser.silentAtNavigate, std::vector<VARIANT_BOOL>{VARIANT_TRUE}) << "silent before the page loads";
        EXPECT_EQ(browser.refs, held) << "the browser interface is released after use";

        // A second request: the same window, shown again, with the new title and page.
        ShowWindow(window, SW_HIDE);
        // Cleared by hand so that the check below proves the second request sets it again, rather
        // than finding it left over from the first.
        browser.silent = VARIANT_FALSE;
        rig.main->ShowWebPage(u8"第二页", "http://family.example.cn/b");
        EXPECT_EQ(dlg.GetHWND(), window);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(TitleOf(dlg), L"第二页");
        EXPECT_EQ(browser.history, (std::vector<std::wstring>{
                                       L"https://家族.example.cn/公告/本周活动.html?id=5&t=周末",
                                       L"http://family.example.cn/b"}));
        EXPECT_EQ(browser.silent, VARIANT_TRUE);

        // Requests that leave the page as it is: the dialog and its title still come up.
        const std::string tooLong = "https://family.example.cn/" + std::string(520, 'a');
        // None of these may reach the browser: empty, null, two schemes other than http and https,
        // and an address that is too long. That last one is 26 + 520 = 546 bytes, the number the
        // log line is searched for.
        const struct { const char* title; const char* url; } kept[] = {
            {u8"空地址", ""},
            {u8"无地址", nullptr},
            {u8"脚本", "javascript:alert('https://x')"},
            {u8"文件", "file:///c:/windows/win.ini"},
            {u8"过长", tooLong.c_str()},
        };
        for (const auto& c : kept) {
            // Hidden before every request, so being visible afterwards is that request's own
            // doing.
            ShowWindow(window, SW_HIDE);
            rig.main->ShowWebPage(c.title, c.url);
            EXPECT_TRUE(IsWindowVisible(window)) << c.title;
            EXPECT_EQ(TitleOf(dlg), Utf16(c.title)) << c.title;
            EXPECT_EQ(dlg.GetHWND(), window);
        }
        // Still the two accepted requests from above; the dialog's address likewise stays at the
        // last one accepted.
        EXPECT_EQ(browser.navigations, 2) << browser.navigated;
        EXPECT_EQ(dlg.GetUrl(), "http://family.example.cn/b");
        EXPECT_EQ(browser.refs, held);
        const std::string logs = ReadLogs();
        EXPECT_NE(logs.find("scheme \"javascript\""), std::string::npos);
        EXPECT_NE(logs.find("refused an address of 546 bytes"), std::string::npos);
    }
    // The rig has been destroyed by now, so this also covers the references the dialog held while
    // it lived.
    EXPECT_EQ(browser.refs, 1) << "every reference handed out came back";
}

TEST(WebPageBrowser, WithoutABrowserObjectTheDialogStillComesUp) {
    FailingFactory failing;
    MainRig rig;
    zqDlgWebPage& dlg = rig.main->GetWebPageDialog();
    ASSERT_NE(dlg.GetBrowser(), nullptr);
    // The control itself exists; only the object inside it could not be made. The dialog must cope
    // with that on the first request and again when the window is reused.
    EXPECT_FALSE(dlg.GetBrowser()->IsCreated());
    rig.main->ShowWebPage(u8"家族公告", "https://family.example.cn/notice");
    EXPECT_TRUE(IsWindowVisible(dlg.GetHWND()));
    EXPECT_EQ(TitleOf(dlg), L"家族公告");
    rig.main->ShowWebPage(u8"再来一次", "https://family.example.cn/again");
    EXPECT_TRUE(IsWindowVisible(dlg.GetHWND()));
    EXPECT_EQ(TitleOf(dlg), L"再来一次");
}

// ------------------------------------------------------------------ noble ranks
TEST(MainNobleRank, TheZServersBlockIsKeptAndAnswersTheSlots) {
    MainRig rig;
    SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    // The user record is shared by the whole program, so both fields are saved here and put back
    // at the end.
    const int levelBefore = user->nLevel, areaBefore = user->nAreaID;
    user->nLevel = 12;   // rank 3
    user->nAreaID = 0;

    IMainLogicMode* main = rig.main.get();
    const uint8_t zero[sizeof(SGuanjueBlock)] = {};
    EXPECT_EQ(std::memcmp(main->GetGuanjueData(), zero, sizeof zero), 0);
    // With no entries stored, each look-up falls through to 0.
    for (int type : {0, 5, 6}) EXPECT_EQ(main->GetFeeDomValueByFeedType(type), 0) << "before any block";

    SGuanjueBlock block;
    std::memset(&block, 0, sizeof block);
    block.nTypeID = 7;
    block.nAreaID = 321;
    block.nCount = 3;
    // An entry reads rank, privilege type, value. The second and third share rank 3 and type 5
    // with different values, so the answer shows that the first match wins.
    block.entries[0] = {2, 5, 11};
    block.entries[1] = {3, 5, 22};
    block.entries[2] = {3, 5, 44};
    // A longer body is welcome: the block is its first 372 bytes.
    Bytes body(sizeof block + 8, 0xEE);
    // The 8 bytes behind the block stay 0xEE and must not keep it from being accepted.
    std::memcpy(body.data(), &block, sizeof block);

    CTcpTestServer zServer;
    SetServers(zServer.Port(), 0);
    rig.main->ConnectServer(0, 0, kSrvZ);
    auto z = AcceptPumping(zServer);
    ASSERT_TRUE(z);
    // Made after the connection is up, so lines written while connecting are not in the list.
    DebugRecorder debug;
    ASSERT_TRUE(z->Write(Message(100, 11, body)));
    // Writing only hands the bytes to the socket. Settle sends a marker behind them and pumps
    // until the module has seen it, and by then the block has been handled too.
    ASSERT_TRUE(Settle(*rig.main, *z));

    EXPECT_EQ(std::memcmp(main->GetGuanjueData(), &block, sizeof block), 0);
    EXPECT_EQ(user->nAreaID, 321) << "the block's area id goes to the signed-in user";
    EXPECT_TRUE(DebugRecorder::Has(L"guanjue 收到类型ID 7 地区ID 321 个数 3"));
    EXPECT_EQ(main->GetFeeDomValueByFeedType(5), 22) << "the first entry of the own rank and the type";
    EXPECT_EQ(main->GetFeeDomValueByFeedType(6), 0);
    EXPECT_TRUE(DebugRecorder::Has(L"guanjue 循环 ID 3 特权类型5 自己的官爵级别 = 3"));
    // The rank is worked out from the user's current level at every look-up: with the same block
    // and type, rank 2 now picks the first entry, 11.
    user->nLevel = 9;   // rank 2
    EXPECT_EQ(main->GetFeeDomValueByFeedType(5), 11);

    // The largest int must neither overflow nor run past the end of the ranks.
    EXPECT_EQ(main->GetGuanjueLevel(INT_MAX), 9);
    EXPECT_TRUE(DebugRecorder::Has(L"guanjue 级别2147483647"));
    EXPECT_STREQ(main->GetGuanjueTitle(12, true), L"知县");
    EXPECT_STREQ(main->GetGuanjueTitle(40, false), L"皇后");
    EXPECT_EQ(main->GetGuanjueRate(2), 5);
    EXPECT_EQ(main->GetGuanjueRate(9), 0);
    const SReserved58Result r = main->Reserved58(3);
    EXPECT_EQ(std::memcmp(&r, zero, sizeof r), 0);

    // Null empties the kept block; the user's area stays as the block left it.
    main->SetGuanjueData(nullptr);
    EXPECT_EQ(std::memcmp(main->GetGuanjueData(), zero, sizeof zero), 0);
    EXPECT_EQ(main->GetFeeDomValueByFeedType(5), 0);
    EXPECT_EQ(user->nAreaID, 321);

    user->nLevel = levelBefore;
    user->nAreaID = areaBefore;
}

// ------------------------------------------------------------------ the game tree
namespace {
int g_liveNodes = 0;
// Counts itself in and out. The nodes must come from new, because the tree deletes them through
// base pointers.
struct CountedRoom : SGameRoomItem {
    CountedRoom() { ++g_liveNodes; }
    ~CountedRoom() override { --g_liveNodes; }
};
struct CountedGame : SGameNameItem {
    CountedGame() { ++g_liveNodes; }
    ~CountedGame() override { --g_liveNodes; }
};
}  // namespace

TEST(MainGameTree, TheRootIsTheModulesAndOwnsWhatIsHungOnIt) {
    g_liveNodes = 0;
    {
        // Initial is not run: the root has to exist as soon as the module is constructed.
        MainRig rig(false);
        SGameTreeItem* root = rig.main->GetGameTreeRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root, rig.main->GetGameTreeRoot());
        EXPECT_EQ(root->name, "根");
        EXPECT_EQ(root->kind, 0);
        EXPECT_EQ(root->id, 0);
        EXPECT_EQ(root->parent, nullptr);
        EXPECT_TRUE(root->children.empty()) << "this system adds no nodes";
        EXPECT_EQ(root->Find(0, 0), root);

        // A filling module hangs a game and its rooms on the root.
        auto* game = new CountedGame;
        game->id = 30;
        game->parent = root;
        root->children.push_back(game);
        for (int id : {301, 302}) {
            auto* room = new CountedRoom;
            room->id = id;
            room->record.nGameNameID = 30;
            room->parent = game;
            game->children.push_back(room);
        }
        // Room nodes carry kind 3 from their own constructor, and 302 was hung second, hence
        // children[1].
        EXPECT_EQ(root->Find(3, 302), game->children[1]);
        EXPECT_EQ(g_liveNodes, 3);
    }
    // The closing brace above destroyed the rig and with it the module, so the game and both rooms
    // must be gone.
    EXPECT_EQ(g_liveNodes, 0) << "the main module's root frees the nodes hung on it";
}
