// The parent link inside one process: "CmdLine.txt" in the program folder names the port of a
// real TCP server playing the hall; the heartbeat timer is fired by the test.
#include "MainTestSupport.h"

#include "mainlogic/parentlink/ParentLink.h"

namespace {

Bytes FromVector(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

struct ParentRig {
    // The order matters. The family module must be registered before InitialOver, which already
    // sends it a message, and the file must name the hall's port by then. The accept may fail, so
    // each test asserts on conn first.
    ParentRig() {
        rig.manager.modules[LOGIC_ID_FAMILY] = &family;
        // The text is an opening quote, the port, a bar and a word, for example "7000|family with
        // no closing quote.
        WriteText("CmdLine.txt", "\"" + std::to_string(hall.Port()) + "|family");
        rig.main->InitialOver();
        conn = AcceptPumping(hall);
    }
    // Goes straight to the window, so a beat can be given even when the real timer has been
    // stopped.
    void Beat() { SendMessageW(rig.main->GetMainHwnd(), WM_TIMER, kTimerParent, 0); }

    MainRig rig;
    StubModule family;
    CTcpTestServer hall;
    std::unique_ptr<CTcpTestConnection> conn;
};

// Only the family port varies, since it has to be that of a server the test listens on. Tests
// change single fields afterwards to tell one init from another.
HallInitFields InitFields(int familyPort) {
    HallInitFields f;
    f.userId = 4321;
    f.vipLevel = 3;
    f.nickName = u"家族玩家";
    f.familySrvIp = "127.0.0.1";
    f.familySrvPort = familyPort;
    f.areaId = 7;
    f.agencyId = 9;
    return f;
}

}  // namespace

TEST(MainParentLink, StartsFromTheCommandLineThenSelfChatOff) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    // The file is deleted once it has been read, so it serves for one start only.
    EXPECT_FALSE(FileExists("CmdLine.txt"));
    EXPECT_TRUE(TimerRunning(kTimerParent));
    EXPECT_EQ(Seams().quits, 0);
    const auto off = p.rig.manager.To(LOGIC_ID_FAMILY, LMS_NOTIFY_FAMILY_SET_SELF_CHAT);
    ASSERT_EQ(off.size(), 1u);
    // The message carries one byte, 0, for off.
    EXPECT_EQ(off[0].data, Bytes{0});
}

TEST(MainParentLink, CommandLinesThatDoNotStartTheLinkEndTheProcess) {
    // In order: no file, an empty one, no opening quote, port 0, a negative port, one above 65535,
    // and no number at all.
    const char* texts[] = {nullptr, "", "7000|family", "\"0|family", "\"-5|family", "\"70000|family", "\"abc|"};
    for (const char* text : texts) {
        MainRig rig;
        // Removes what an earlier pass or test left behind, so the null case really runs without a
        // file.
        DeleteFileA((AppFolder() + "\\CmdLine.txt").c_str());
        if (text) WriteText("CmdLine.txt", text);
        rig.main->InitialOver();
        // Exactly 1 is expected on every pass, so the count has to start afresh with each new rig.
        EXPECT_EQ(Seams().quits, 1) << (text ? text : "(no file)");
        EXPECT_EQ(rig.main->GetParentSocket(), -1);
        EXPECT_FALSE(FileExists("CmdLine.txt")) << (text ? text : "(no file)");
    }
}

TEST(MainParentLink, NobodyListeningEndsTheProcess) {
    MainRig rig;
    WriteText("CmdLine.txt", "\"" + std::to_string(CTcpTestServer::UnusedPort()) + "|family");
    rig.main->InitialOver();
    EXPECT_FALSE(FileExists("CmdLine.txt"));
    // Unlike a bad command line, which quits inside InitialOver, a refused connection is known
    // only later, so the test has to pump for it.
    ASSERT_TRUE(PumpUntil([] { return Seams().quits == 1; }));
    EXPECT_EQ(rig.main->GetParentSocket(), -1);
    EXPECT_FALSE(TimerRunning(kTimerParent));
    EXPECT_NE(ReadLogs().find("XMainMode::OnSocketConnectResultFalse family connect fail"), std::string::npos);
}

TEST(MainParentLink, HeartbeatsEverySecondAndQuitAtTheSixthSilentTick) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    Bytes m;
    for (int beat = 1; beat <= 5; ++beat) {
        p.Beat();
        bool cipher = true;
        ASSERT_TRUE(ReadPumping(*p.conn, m, "", &cipher)) << beat;
        // The link to the hall is plain in both directions, which is why the reads pass an empty
        // key.
        EXPECT_FALSE(cipher);
        EXPECT_EQ(m, FromVector(BuildParentHeartbeat())) << beat;
        // A malformed message still counts as a sign of life.
        if (beat == 3) {
            // The head claims 24 + 6 = 30 bytes, so the message arrives whole and only its show
            // record is too short.
            ASSERT_TRUE(p.conn->Write(BuildRawMessage(30, kParentMainId, kParentSubShow, Bytes(6, 0))));
            // The count must be back at 0 before beat 4; otherwise the remaining ticks would add
            // up differently.
            ASSERT_TRUE(PumpUntil([&] { return p.rig.main->GetParentMissedCount() == 0; }));
        }
    }
    // Two ticks since the hall's message; three more are heartbeats, the sixth ends the process.
    for (int beat = 0; beat < 3; ++beat) p.Beat();
    EXPECT_EQ(Seams().quits, 0);
    p.Beat();
    EXPECT_EQ(Seams().quits, 1) << "the sixth tick since the last message ends the process";
    EXPECT_FALSE(TimerRunning(kTimerParent));
    EXPECT_TRUE(ClosedPumping(*p.conn));
}

TEST(MainParentLink, HallHeartbeatAndMainHundredSkipTheServerDispatch) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    // Both messages would have an effect if a server sent them: main 1 sub 1 is answered with a
    // heartbeat, and main 100 from a socket that is not the "z" server's gets that socket closed.
    ASSERT_TRUE(p.conn->Write(BuildRawMessage(24, 1, 1, {})));
    ASSERT_TRUE(p.conn->Write(BuildRawMessage(24, 100, 5, {})));
    ASSERT_TRUE(Settle(*p.rig.main, *p.conn));
    Bytes m;
    EXPECT_FALSE(p.conn->ReadMessage(m, "", nullptr, 300)) << "no answer goes to the hall";
    // The link is still open, so main 100 was not taken for a game room's answer.
    EXPECT_GE(p.rig.main->GetParentSocket(), 0);
}

TEST(MainParentLink, NoticesOfTheFamilyModule) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    LogicMsgHead chat = {LMS_FAMILY_NEW_CHAT_MSG};
    LogicMsgHead has = {LMS_FAMILY_HAS_GROUP};
    // The module hands over a 4-byte int but only one byte of it is sent: 24 + 1 = 25.
    int one = 1;
    Bytes m;

    // 57 sends sub 4 only while the main window is hidden.
    ShowWindow(p.rig.main->GetMainHwnd(), SW_SHOWNOACTIVATE);
    p.rig.Logic()->OnLogicMsg(&chat, nullptr, 0, nullptr);
    ShowWindow(p.rig.main->GetMainHwnd(), SW_HIDE);
    p.rig.Logic()->OnLogicMsg(&chat, nullptr, 0, nullptr);
    // 64 without data says nothing; with the int 1 it sends 25 bytes ending in 1.
    p.rig.Logic()->OnLogicMsg(&has, nullptr, 0, nullptr);
    p.rig.Logic()->OnLogicMsg(&has, &one, sizeof one, nullptr);

    ASSERT_TRUE(ReadPumping(*p.conn, m));
    EXPECT_EQ(m, FromVector(BuildParentNotice(kParentSubChatNotice)));
    ASSERT_TRUE(ReadPumping(*p.conn, m));
    EXPECT_EQ(m, FromVector(BuildParentHasFamily(1)));
    EXPECT_EQ(m.size(), 25u);
    // Two of the four calls sent something. The reads above took those two in order, and nothing
    // may follow.
    EXPECT_FALSE(p.conn->ReadMessage(m, "", nullptr, 300));
}

TEST(MainParentLink, InitStoresTheUserAndConnectsTheFamilyServerOnce) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    CTcpTestServer familyServer;

    // 161 bytes: only the log line.
    std::vector<uint8_t> shortInit = BuildHallInit(InitFields(familyServer.Port()));
    // The body shrinks from 162 to 161 bytes, and the head has to be corrected to 24 + 161 = 185.
    // With the old size the receiver would wait for one more byte instead of judging the message.
    shortInit.pop_back();
    reinterpret_cast<NetMessageHead*>(shortInit.data())->uMessageSize = uint32_t(shortInit.size());
    ASSERT_TRUE(p.conn->Write(shortInit));
    EXPECT_TRUE(PumpUntil([] {
        return ReadLogs().find("SFAMILY_IPC_INIT_DATA size error recvsize = 185 , headSize = 24 , mustSize=162") !=
               std::string::npos;
    }));
    EXPECT_TRUE(p.rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_AREA_INFO).empty());

    ASSERT_TRUE(p.conn->Write(BuildHallInit(InitFields(familyServer.Port()))));
    // The incoming connection also shows that the init has been handled, so the stored values can
    // be read directly.
    auto family = AcceptPumping(familyServer);
    ASSERT_TRUE(family);
    // This pointer is used again after the second init, which relies on the user record being
    // updated in place.
    const SUserDetailInfo* user = XConfigData::Inst()->GetUserDetailInfo();
    EXPECT_EQ(user->dwUserID, 4321);
    EXPECT_EQ(user->nVipLevel, 3);
    EXPECT_STREQ(user->szNickName, L"家族玩家");
    EXPECT_STREQ(XConfigData::Inst()->GetServerMsg()->szFamilyServerIP, "127.0.0.1");
    const auto area = p.rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_AREA_INFO);
    ASSERT_EQ(area.size(), 1u);
    LogicFamilyAreaInfo info;
    ASSERT_EQ(area[0].data.size(), sizeof info);
    std::memcpy(&info, area[0].data.data(), sizeof info);
    EXPECT_EQ(info.AreaID, 7);
    EXPECT_EQ(info.AgencyID, 9);

    // A second init updates the user but opens no second connection; unterminated texts are cut.
    HallInitFields again = InitFields(familyServer.Port());
    // The new id is what the test waits for, as the second init brings no connection that would
    // signal its arrival.
    again.userId = 99;
    // 61 characters fill the field without a terminator, so 60 are kept. The 20-character address
    // below is cut to 19 in the same way.
    again.nickName = std::u16string(61, u'名');
    again.familySrvIp = "12345678901234567890";
    ASSERT_TRUE(p.conn->Write(BuildHallInit(again)));
    ASSERT_TRUE(PumpUntil([&] { return XConfigData::Inst()->GetUserDetailInfo()->dwUserID == 99; }));
    EXPECT_EQ(std::wstring(user->szNickName), std::wstring(60, L'名'));
    EXPECT_STREQ(XConfigData::Inst()->GetServerMsg()->szFamilyServerIP, "1234567890123456789");
    EXPECT_EQ(AcceptPumping(familyServer, 500), nullptr);
    // The area info is sent for each valid init, even when no connection is opened.
    EXPECT_EQ(p.rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_AREA_INFO).size(), 2u);
}

TEST(MainParentLink, HallMessagesFromAnyOtherSocketAreNotTheHalls) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    CTcpTestServer familyServer;
    ASSERT_TRUE(p.conn->Write(BuildHallInit(InitFields(familyServer.Port()))));
    auto family = AcceptPumping(familyServer);
    ASSERT_TRUE(family);

    // A server speaking the hall's records, plain or enciphered, shows, moves and ends nothing.
    HallInitFields other = InitFields(familyServer.Port());
    // An id other than 4321 makes a wrongly accepted init visible in the user record.
    other.userId = 77;
    // Quit comes last, because it would end the link and hide what the other records did.
    const std::vector<uint8_t> records[] = {BuildHallShow(kShowCmdShow, 10, 10), BuildHallInit(other),
                                            BuildHallWeb(1, "t", "https://family.example.cn"),
                                            BuildHallShow(kShowCmdQuit, 0, 0)};
    for (const std::vector<uint8_t>& r : records) {
        ASSERT_TRUE(family->Write(FromVector(r)));
        ASSERT_TRUE(family->Write(MakeCipherMessage(FromVector(r), PacketKeyOfFolder())));
    }
    ASSERT_TRUE(Settle(*p.rig.main, *family));
    EXPECT_FALSE(IsWindowVisible(p.rig.main->GetMainHwnd()));
    EXPECT_EQ(XConfigData::Inst()->GetUserDetailInfo()->dwUserID, 4321);
    // The one message is from the genuine init at the start.
    EXPECT_EQ(p.rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_AREA_INFO).size(), 1u);
    EXPECT_EQ(Seams().quits, 0);
    EXPECT_GE(p.rig.main->GetParentSocket(), 0);
}

TEST(MainParentLink, AfterTheHallClosedTheLinkItsSocketIdIsNoLongerTheHalls) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    // The id is noted while the link is open, because it is compared with a new connection's id
    // later.
    const int parent = p.rig.main->GetParentSocket();
    ASSERT_GE(parent, 0);
    const std::string closed = "收到" + std::to_string(parent) + "关闭消息事件";
    // The same line may already be in the log for this id, so the test waits for the count to grow
    // and not merely for the text.
    const size_t closesBefore = CountOf(ReadLogs(), closed);
    p.conn->Close();
    ASSERT_TRUE(PumpUntil([&] { return CountOf(ReadLogs(), closed) > closesBefore; }));

    // The next connection may be given the freed id: it is a server's, not the hall's.
    CTcpTestServer zServer;
    SetServers(zServer.Port(), 1);
    p.rig.main->ConnectServer(0, 0, 1);
    auto z = AcceptPumping(zServer);
    ASSERT_TRUE(z);
    // The test proves something only if the id is really reused, so a different id stops it here.
    ASSERT_EQ(p.rig.main->GetSocket(1), parent) << "the freed id is given again";
    Bytes reply(571, 0);
    const int64_t serverTime = _time64(nullptr) - 30;
    std::memcpy(reply.data() + 563, &serverTime, sizeof serverTime);
    // The show record goes first on the same socket. Once the offset from the reply is set, the
    // record has been handled too, and the window must still be hidden.
    ASSERT_TRUE(z->Write(BuildHallShow(kShowCmdShow, 10, 10)));
    ASSERT_TRUE(z->Write(Message(100, 5, reply)));
    ASSERT_TRUE(Settle(*p.rig.main, *z));
    EXPECT_NEAR(p.rig.main->GetServerTimeOffset(), 30, 1) << "the z server's reply reaches the dispatch";
    EXPECT_FALSE(IsWindowVisible(p.rig.main->GetMainHwnd()));
    // Counts as the first silent tick, although there is no hall left to send a heartbeat to.
    p.Beat();
    Bytes m;
    EXPECT_FALSE(z->ReadMessage(m, "", nullptr, 300)) << "no hall heartbeat goes to the server";

    // The silence still ends the process: five more ticks without the hall, then the sixth.
    for (int i = 0; i < 5 && Seams().quits == 0; ++i) p.Beat();
    EXPECT_EQ(Seams().quits, 1);
}

TEST(MainParentLink, ShowHideAndQuit) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    HWND main = p.rig.main->GetMainHwnd();
    ASSERT_TRUE(p.conn->Write(BuildHallShow(kShowCmdShow, 40, 30)));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE; }));
    RECT rc;
    GetWindowRect(main, &rc);
    // The two numbers of the show record are the left and top of the window on the screen.
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.top, 30);
    // The topmost flag is not checked: Wine never makes a window topmost while it owns other
    // windows (the web-page dialog and the game panel), which Windows does.

    const size_t hidesBefore = p.rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_HIDE_DETAIL).size();
    // The same show command with position 0, 0 hides the window; there is no separate hide command
    // in this test.
    ASSERT_TRUE(p.conn->Write(BuildHallShow(kShowCmdShow, 0, 0)));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }));
    EXPECT_GT(p.rig.manager.To(LOGIC_ID_FAMILY, LMS_FAMILY_HIDE_DETAIL).size(), hidesBefore);

    ASSERT_TRUE(p.conn->Write(BuildHallShow(kShowCmdQuit, 0, 0)));
    ASSERT_TRUE(PumpUntil([&] { return Seams().quits == 1; }));
    EXPECT_TRUE(ClosedPumping(*p.conn));
    EXPECT_EQ(p.rig.main->GetParentSocket(), -1);
}

TEST(MainParentLink, WebRequestsOnlyOpenWebAddresses) {
    ParentRig p;
    ASSERT_TRUE(p.conn);
    zqDlgWebPage& dlg = p.rig.main->GetWebPageDialog();
    // The rows run in order on one dialog, so kept carries over: empty after the refused first
    // address, then the web address, which the refused file address must not replace. The scheme
    // is accepted in capitals.
    struct Case {
        uint8_t command;
        const char* url;
        bool shown;
        const char* kept;
    } cases[] = {
        {1, "javascript:alert(1)", true, ""},
        {1, "HTTPS://family.example.cn/news", true, "HTTPS://family.example.cn/news"},
        // A refused address leaves the page that was shown.
        {1, "file:///c:/windows/win.ini", true, "HTTPS://family.example.cn/news"},
    };
    for (const Case& c : cases) {
        // Hidden before each request, so that becoming visible is the effect of this one. A
        // refused address still shows the dialog with its title.
        ShowWindow(dlg.GetHWND(), SW_HIDE);
        ASSERT_TRUE(p.conn->Write(BuildHallWeb(c.command, u8"家族公告", c.url)));
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(dlg.GetHWND()) != FALSE; })) << c.url;
        ASSERT_NE(dlg.GetTitleLabel(), nullptr);
        EXPECT_STREQ(dlg.GetTitleLabel()->GetText().GetData(), L"家族公告") << c.url;
        EXPECT_EQ(dlg.GetUrl(), c.kept) << c.url;
    }
    EXPECT_NE(ReadLogs().find("scheme \"javascript\""), std::string::npos);

    // Command 0 and a body one byte short do nothing.
    ShowWindow(dlg.GetHWND(), SW_HIDE);
    ASSERT_TRUE(p.conn->Write(BuildHallWeb(0, "t", "https://family.example.cn")));
    std::vector<uint8_t> shortWeb = BuildHallWeb(1, "t", "https://family.example.cn");
    shortWeb.pop_back();
    // The head must state the shortened size, or the receiver would go on waiting for the missing
    // byte.
    reinterpret_cast<NetMessageHead*>(shortWeb.data())->uMessageSize = uint32_t(shortWeb.size());
    ASSERT_TRUE(p.conn->Write(shortWeb));
    // Neither request leaves a trace to wait for, so the connection is settled before the dialog
    // is checked.
    ASSERT_TRUE(Settle(*p.rig.main, *p.conn));
    EXPECT_FALSE(IsWindowVisible(dlg.GetHWND()));
}
