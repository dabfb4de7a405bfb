// The parent link end to end: the real host, frame, logic base and main module in a program
// folder of their own, started by the stand-in hall as the hall starts them, with a module 12 that
// records the logic messages it gets. Everything is checked from outside: the link's bytes, the
// exit code and its time, files, windows, log lines.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mainlogic/parentlink/tests/fixtures/FamilyRecorderProtocol.h"
#include "testing/peers/hall/HallPeer.h"
#include "testing/peers/hall/ScreenShot.h"
#include "testing/peers/tcp/TcpTestServer.h"

namespace fs = std::filesystem;

namespace {

// Asks for the running test's own path, not the current directory, so the program folder, the
// fixture, the screenshots and the hall program are found wherever the run is started from.
std::wstring ExeFolder() {
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return fs::path(path).parent_path().wstring();
}

// <build>/tests/<this>.exe: the program folder is <build>/bin, the fixture <build>/tests/linkfx.
fs::path BinFolder() { return fs::path(ExeFolder()).parent_path() / L"bin"; }
fs::path FixtureFolder() { return fs::path(ExeFolder()) / L"linkfx"; }

// Binary mode keeps the bytes as written, with no line-end translation. A file that is missing or
// can't be opened gives an empty string and no error, so callers may poll for a record file that
// does not exist yet.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes an int, so literal times pick this overload over the Win32 function of the same name,
// which takes a DWORD.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls `done` for up to timeoutMs.
template <typename F>
bool Eventually(F done, int timeoutMs) {
    // A steady clock keeps the limit right if the system time is changed. The condition is tested
    // before the deadline, so it runs at least once even with a limit of 0, and once more after
    // the last sleep.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(50);
    }
}

// Carries the wanted process in and the matching windows out through the single LPARAM that
// EnumWindows hands to its callback.
struct WindowSearch {
    DWORD process;
    std::vector<HWND> found;
};

// Returns TRUE even after a match, because FALSE would end the enumeration and the callers also
// check how many windows are visible.
BOOL CALLBACK CollectVisible(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == s->process && IsWindowVisible(w)) s->found.push_back(w);
    return TRUE;
}

// EnumWindows calls back before it returns, so the search can live on the stack. It visits
// top-level windows, owned ones included, but not message-only windows, so the recorder's window
// never counts as visible here.
std::vector<HWND> VisibleWindowsOf(DWORD process) {
    WindowSearch search{process, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Screenshots go to <build>/screens, beside those of the other suites.
std::wstring ScreenFile(const wchar_t* name) {
    // An error while creating the folder is ignored here; it would show up later, when the picture
    // is saved.
    const fs::path folder = fs::path(ExeFolder()).parent_path() / L"screens";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return (folder / name).wstring();
}

// One program folder for the whole run: bin/ as it ships, module 12 replaced by the recorder.
class LinkEnvironment : public ::testing::Environment {
public:
    // Empty until SetUp has run. The fixture and RunHallProgram build their paths from it, so it
    // must not be read during static initialisation.
    static fs::path folder;
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps two runs at the same time apart. Windows reuses ids, so a folder
        // left by an earlier run with the same id is removed first; otherwise its files would mix
        // with the fresh copy.
        folder = fs::path(temp) / (L"zqlink-" + std::to_wstring(GetCurrentProcessId()));
        std::error_code ec;
        fs::remove_all(folder, ec);
        // Must come before the recorder is copied, since this step brings the shipped module 12
        // that the next one overwrites. Copy errors don't throw; a missing main module is noticed
        // by the fixture's SetUp, which skips the test.
        fs::copy(BinFolder(), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        fs::copy_file(FixtureFolder() / L"zqHuxFamilyLogic.dll", folder / L"zqHuxFamilyLogic.dll",
                      fs::copy_options::overwrite_existing, ec);
        fs::create_directories(folder / L"Log");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};
fs::path LinkEnvironment::folder;
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment and deletes it, so the pointer must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new LinkEnvironment);

class ParentLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, but TearDown still runs, which is why that asks
        // IsSkipped first.
        if (!fs::exists(Folder() / L"zqHuxMainLogic.dll")) GTEST_SKIP() << "no main module in bin/";
        std::error_code ec;
        // The tests share one folder, so the records and logs of the previous test are removed.
        // Without this, exact counts such as one "logic 70" line would include older hosts.
        fs::remove(Folder() / kFamilyRecordFile, ec);
        for (const auto& e : fs::directory_iterator(Folder() / L"Log", ec)) fs::remove(e.path(), ec);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Whatever the test did, the packet key text never reaches a log.
        const std::string key = PacketKeyText();
        EXPECT_FALSE(key.empty()) << "config\\ProDataInfo.ini holds no enSeri";
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Folder(), ec)) {
            const std::wstring ext = e.path().extension().wstring();
            // An empty key would be found at position 0 of each file and fail them all, so it is
            // reported once above and the files are passed over. The extension test also leaves
            // out the .ini file that has to hold the key.
            if (key.empty() || !e.is_regular_file() || (ext != L".txt" && ext != L".log")) continue;
            EXPECT_EQ(ReadAll(e.path()).find(key), std::string::npos) << e.path().string() << " holds enSeri";
        }
    }

    static fs::path Folder() { return LinkEnvironment::folder; }
    static std::wstring HostPath() { return (Folder() / L"zqFamilyGroupExe.exe").wstring(); }

    // The full path matters: given a bare file name, the profile functions look in the Windows
    // folder. A missing file, section or entry gives the empty default, which TearDown reports as
    // a failure.
    static std::string PacketKeyText() {
        char value[260] = {};
        GetPrivateProfileStringA("Data", "enSeri", "", value, sizeof value,
                                 (Folder() / L"config" / L"ProDataInfo.ini").string().c_str());
        return value;
    }

    // Reads the file afresh on each call, because the recorder adds to it from the host process
    // while the test runs.
    std::string Records() const { return ReadAll(Folder() / kFamilyRecordFile); }
    // Counts the lines that begin with the prefix. Callers end it with a space, so "logic 70 "
    // does not match a line such as "logic 700 len 8".
    int CountRecords(const std::string& prefix) const {
        std::istringstream in(Records());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Joins the files in directory order, which need not be the order of time. Use it to look for
    // a text, not to compare which line came first.
    std::string Logs() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder() / L"Log", ec)) all += ReadAll(e.path());
        return all;
    }

    // Listens, starts the host with `arguments` (default: the hall's own) and waits for the link.
    bool StartLinked(KeepAliveMode keepAlive = KeepAliveMode::kEcho) {
        // The order counts: the keep-alive mode is set before a host can connect, and Listen comes
        // before HostArguments because the port in the command line is the one being listened on.
        // A false return leaves its reason in `log`, which tests print with their assertion.
        peer.SetKeepAlive(keepAlive);
        if (!peer.Listen()) return false;
        if (!peer.StartHost(HostPath(), HallPeer::HostArguments(peer.Port()))) return false;
        return peer.AcceptLink(30000);
    }

    // The window is a child of HWND_MESSAGE, so an ordinary top-level search would miss it. The
    // result is null until the recorder has created it, so callers poll.
    HWND RecorderWindow() const { return FindWindowExW(HWND_MESSAGE, nullptr, kFamilyRecorderClass, nullptr); }

    // Sends quit and expects the process to end with 0 within the 2 s a hall waits.
    void Quit() {
        // A failed ASSERT leaves this helper but not the test that called it. Tests therefore call
        // it as their last use of that host.
        ASSERT_TRUE(peer.Send(BuildHallShow(kShowCmdQuit, 0, 0)));
        EXPECT_EQ(peer.WaitHostExit(2000), 0);
        EXPECT_TRUE(peer.WaitLinkClosed(2000));
    }

    // Declared before `peer`, whose callback appends to it. Members are destroyed in reverse
    // order, so the string still exists if the peer logs while it is being destroyed; swapping the
    // two would break that.
    std::string log;
    HallPeer peer{[this](const std::string& line) { log += line + "\n"; }};
};

}  // namespace

TEST_F(ParentLink, TheHallsCommandLineLinksAndTheFileIsGone) {
    ASSERT_TRUE(StartLinked()) << log;
    EXPECT_TRUE(Eventually([] { return !fs::exists(Folder() / L"CmdLine.txt"); }, 2000));
    // Starts at message 0, so a heartbeat that arrived while the test was waiting for the file to
    // vanish counts too.
    EXPECT_TRUE(peer.WaitMessage(0, [](const HallReceived& m) { return m.IsHeartbeat(); }, 3000)) << log;
    Quit();
}

TEST_F(ParentLink, WithoutAPortOrAListenerTheProcessEndsWithoutALink) {
    // `how` picks the obstacle set up before the start: kArgs leaves everything to the argument
    // text, the other values disturb CmdLine.txt or the listener.
    struct Case { const char* what; std::wstring arguments; enum { kArgs, kEmptyFile, kNoFile, kNobody } how; };
    const std::vector<Case> cases = {
        {"no leading quote", L"%PORT%|family", Case::kArgs},
        {"port 0", L"\"0|family", Case::kArgs},
        {"port -5", L"\"-5|family", Case::kArgs},
        {"port 70000", L"\"70000|family", Case::kArgs},
        {"empty file", L"\"%PORT%|family", Case::kEmptyFile},
        {"no file", L"\"%PORT%|family", Case::kNoFile},
        {"nobody listening", L"\"%PORT%|family", Case::kNobody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HallPeer hall;
        ASSERT_TRUE(hall.Listen());
        std::wstring arguments = c.arguments;
        const size_t at = arguments.find(L"%PORT%");
        // Puts in the port of this case's own listener; 6 is the length of "%PORT%". With port
        // 5000, the first case becomes 5000|family without its quote. The listener is real, so a
        // host that wrongly accepted the text would link and fail the test.
        if (at != std::wstring::npos) arguments.replace(at, 6, std::to_wstring(hall.Port()));
        const fs::path cmdLine = Folder() / L"CmdLine.txt";
        // Declared outside the branch because the handle has to stay open for the host's whole
        // run. Closed earlier, it would let the host write its command line after all.
        zq::UniqueHandle held;
        if (c.how == Case::kEmptyFile) {
            // An empty file the host cannot write to, but which may be read and deleted.
            held.reset(CreateFileW(cmdLine.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(held);
        } else if (c.how == Case::kNoFile) {
            fs::create_directory(cmdLine);  // neither written nor read as a file
        } else if (c.how == Case::kNobody) {
            // The port was taken from a live listener and is closed only now, so the arguments are
            // well formed and just the connection can fail.
            hall.StopListening();
        }
        ASSERT_TRUE(hall.StartHost(HostPath(), arguments));
        // The long wait gives a host that should not link the time to do so. With the listener
        // already closed nothing can arrive, so 100 ms is enough there.
        EXPECT_FALSE(hall.AcceptLink(c.how == Case::kNobody ? 100 : 20000));
        EXPECT_EQ(hall.WaitHostExit(20000), 0);
        // A file deleted while a handle is open stays in place until the last handle closes, so
        // this one must go before the check that CmdLine.txt has vanished.
        held.reset();
        std::error_code ec;
        if (c.how == Case::kNoFile) fs::remove(cmdLine, ec);
        EXPECT_FALSE(fs::is_regular_file(cmdLine, ec)) << "CmdLine.txt left behind";
        // Clears what a failed case left behind, so that the next case starts without a
        // CmdLine.txt.
        fs::remove(cmdLine, ec);
    }
}

TEST_F(ParentLink, ASilentHallGetsHeartbeatsUntilTheProcessEnds) {
    ASSERT_TRUE(StartLinked(KeepAliveMode::kSilent)) << log;
    ASSERT_EQ(peer.WaitHostExit(15000), 0) << log;
    const uint64_t endedMs = peer.LinkMs();
    // With no answer from the hall, the host has to give up by itself between 5 and 8.5 s. The
    // lower bound catches one that gives up too early, the upper one that hangs on.
    EXPECT_GE(endedMs, 5000u) << log;
    EXPECT_LE(endedMs, 8500u) << log;
    const std::vector<HallReceived> got = peer.Received();
    // Stops the test when there are too few messages; with an empty list the loop below would pass
    // without checking anything.
    ASSERT_GE(got.size(), 4u) << log;
    for (size_t i = 0; i < got.size(); ++i) {
        // Compares whole messages, so this also shows that before an init the host sends nothing
        // but heartbeats.
        EXPECT_EQ(got[i].bytes, BuildParentHeartbeat()) << "message " << i;
        if (i > 0) {
            // Accepts a beat of roughly one second, with room for a busy machine. The first
            // message has no predecessor and is checked by its bytes alone.
            const uint64_t gap = got[i].ms - got[i - 1].ms;
            EXPECT_GE(gap, 500u) << "message " << i;
            EXPECT_LE(gap, 1600u) << "message " << i;
        }
    }
}

TEST_F(ParentLink, AnEchoingHallOrOneSendingOnlyMalformedMessagesKeepsItAlive) {
    ASSERT_TRUE(StartLinked(KeepAliveMode::kEcho)) << log;
    // More than twice the 8.5 s within which a host facing a silent hall must end, so surviving
    // this shows that the echoes count as signs of life.
    Sleep(20000);
    EXPECT_TRUE(peer.HostRunning()) << log;
    Quit();

    HallPeer second;
    log.clear();
    second.SetKeepAlive(KeepAliveMode::kSilent);
    ASSERT_TRUE(second.Listen());
    ASSERT_TRUE(second.StartHost(HostPath(), HallPeer::HostArguments(second.Port())));
    ASSERT_TRUE(second.AcceptLink(30000));
    // Each total is the 24-byte header plus the body: 24 + 161 = 185, 24 + 8 = 32, 24 + 1032 =
    // 1056. The headers thus agree with what is sent, and it is the body sizes that are wrong for
    // their commands.
    const std::vector<std::vector<uint8_t>> malformed = {
        BuildRawMessage(185, kParentMainId, kParentSubInit, std::vector<uint8_t>(161)),
        BuildRawMessage(32, kParentMainId, kParentSubShow, std::vector<uint8_t>(8)),
        BuildRawMessage(1056, kParentWebMainId, kParentSubWeb, std::vector<uint8_t>(1032)),
    };
    // One message a second for 20 s, taking the three kinds in turn: 7 of the first, 7 of the
    // second and 6 of the third. This hall echoes nothing, so these are what keeps the host
    // running.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(second.Send(malformed[size_t(i) % malformed.size()]));
        Sleep(1000);
    }
    EXPECT_TRUE(second.HostRunning());
    // A quit that still works after the malformed messages shows that the host has not lost its
    // place in the byte stream.
    ASSERT_TRUE(second.Send(BuildHallShow(kShowCmdQuit, 0, 0)));
    EXPECT_EQ(second.WaitHostExit(2000), 0);
}

TEST_F(ParentLink, InitConnectsTheFamilyServerOnceAndTellsTheFamilyModule) {
    CTcpTestServer family;
    ASSERT_TRUE(family.Listening());
    ASSERT_TRUE(StartLinked()) << log;
    HallInitFields init;
    init.userId = 10001;
    init.vipLevel = 3;
    init.nickName = Utf8ToUtf16(u8"玩家一号");
    init.familySrvIp = "127.0.0.1";
    init.familySrvPort = family.Port();
    init.areaId = 31;
    init.agencyId = 8;
    ASSERT_TRUE(peer.Send(BuildHallInit(init)));
    // Kept until the test ends, so that the check for a second connection below is made while the
    // first is still held.
    auto connection = family.Accept(10000);
    EXPECT_TRUE(connection) << "no connection to the family address";
    ASSERT_TRUE(Eventually([&] { return CountRecords("logic 70 ") == 1; }, 5000)) << Records();
    // The data are two 32-bit numbers, low byte first: area 31 is 1f000000 and agency 8 is
    // 08000000. The fields after them are compared in the same string, so their order counts as
    // well.
    const std::string expected = "logic 70 len 8 data 1f00000008000000 user 10001 vip 3 port " +
                                 std::to_string(family.Port()) + " ip 127.0.0.1 nick " + u8"玩家一号";
    EXPECT_NE(Records().find(expected), std::string::npos) << Records();

    // A second init changes the user, and opens no second connection.
    init.userId = 10002;
    init.nickName = Utf8ToUtf16(u8"二号");
    ASSERT_TRUE(peer.Send(BuildHallInit(init)));
    // Waits for exactly two records, so the module is told again although the server is not
    // connected again.
    ASSERT_TRUE(Eventually([&] { return CountRecords("logic 70 ") == 2; }, 5000)) << Records();
    EXPECT_NE(Records().find(std::string("user 10002 vip 3 port ")), std::string::npos) << Records();
    EXPECT_NE(Records().find(std::string(" nick ") + u8"二号"), std::string::npos) << Records();
    EXPECT_FALSE(family.Accept(3000)) << "a second connection to the family server";
    Quit();
}

TEST_F(ParentLink, InitOfTheWrongSizeIsOnlyLogged) {
    CTcpTestServer family;
    ASSERT_TRUE(StartLinked()) << log;
    HallInitFields init;
    init.familySrvIp = "127.0.0.1";
    init.familySrvPort = family.Port();
    std::vector<uint8_t> shortInit = BuildHallInit(init);
    // The body must have 162 bytes; this leaves 161, one too few.
    shortInit.resize(24 + 161);
    const uint32_t size = uint32_t(shortInit.size());
    // The first four bytes of a message hold its total size. They are set to 185 to match the
    // shortened message; left alone they would still claim 186, and the test would be about
    // framing rather than the size check.
    std::memcpy(shortInit.data(), &size, 4);
    ASSERT_TRUE(peer.Send(shortInit));
    // The two figures count differently: recvsize includes the 24-byte header, mustSize is the
    // body alone. 185 - 24 = 161 is what falls short of 162.
    const std::string line =
        "XMainMode::OnSocketMessage SFAMILY_IPC_INIT_DATA size error recvsize = 185 , headSize = 24 , mustSize=162";
    EXPECT_TRUE(Eventually([&] { return Logs().find(line) != std::string::npos; }, 5000)) << Logs();
    EXPECT_FALSE(family.Accept(2000));
    // Checked after the log line has appeared and two more seconds have passed, so a record that
    // was merely late would be seen.
    EXPECT_EQ(CountRecords("logic 70 "), 0) << Records();
    Quit();
}

TEST_F(ParentLink, UnterminatedAddressAndNicknameAreCutWithinTheirFields) {
    CTcpTestServer family;
    ASSERT_TRUE(StartLinked()) << log;
    HallInitFields init;
    init.userId = 7;
    // One character more than is kept: 61 go in and 60 are expected in the record.
    init.nickName = std::u16string(61, u'n');
    init.familySrvIp = "127.0.0.1" + std::string(11, '1');  // 20 bytes, no terminator
    init.familySrvPort = family.Port();
    ASSERT_TRUE(peer.Send(BuildHallInit(init)));
    ASSERT_TRUE(Eventually([&] { return CountRecords("logic 70 ") == 1; }, 5000)) << Records();
    // The address keeps 19 of its 20 bytes: "127.0.0." is 8 characters, followed by 11 ones. The
    // line end after the 60 letters is part of the search, so a longer nickname would not match.
    EXPECT_NE(Records().find(" ip 127.0.0.11111111111 nick " + std::string(60, 'n') + "\n"), std::string::npos)
        << Records();
    EXPECT_FALSE(family.Accept(2000)) << "no dotted address is 19 characters long";
    EXPECT_TRUE(peer.HostRunning());
    Quit();
}

TEST_F(ParentLink, ShowHideAndQuit) {
    ASSERT_TRUE(StartLinked()) << log;
    const DWORD host = peer.HostProcessId();
    // Waiting for this first record makes sure the modules are running, so that "no visible
    // window" below describes a started host and not one still loading.
    ASSERT_TRUE(Eventually([&] { return CountRecords("logic 53 ") >= 1; }, 5000)) << "53 at start: " << Records();
    EXPECT_TRUE(VisibleWindowsOf(host).empty());

    ASSERT_TRUE(peer.Send(BuildHallShow(kShowCmdShow, 40, 30)));
    ASSERT_TRUE(Eventually([&] { return VisibleWindowsOf(host).size() == 1; }, 3000));
    // The same handle is used to the end of the test, so showing again must bring back this window
    // and not a new one.
    HWND main = VisibleWindowsOf(host)[0];
    RECT rc = {};
    GetWindowRect(main, &rc);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.top, 30);
    // Not checked here: WS_EX_TOPMOST. Wine does not make a window topmost through SetWindowPos
    // while it owns other windows (the main window owns the game panel and the web-page dialog);
    // a plain window with two hidden owned windows, given the same calls, stays at 0x180 too.
    Sleep(1000);  // the first paint loads the skin's pictures
    SaveScreenPng(ScreenFile(L"parentlink-main-shown.png"));

    // Show while visible hides, as hide does; both tell the family module (53 also follows a lost
    // focus, so only "one more" is certain).
    int hides = CountRecords("logic 53 ");
    ASSERT_TRUE(peer.Send(BuildHallShow(kShowCmdShow, 40, 30)));
    EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(main); }, 3000));
    EXPECT_TRUE(Eventually([&] { return CountRecords("logic 53 ") > hides; }, 3000)) << Records();
    ASSERT_TRUE(peer.Send(BuildHallShow(kShowCmdShow, 100, 120)));
    ASSERT_TRUE(Eventually([&] { return IsWindowVisible(main) != FALSE; }, 3000));
    GetWindowRect(main, &rc);
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.top, 120);
    hides = CountRecords("logic 53 ");
    ASSERT_TRUE(peer.Send(BuildHallShow(kShowCmdHide, 0, 0)));
    EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(main); }, 3000));
    EXPECT_TRUE(Eventually([&] { return CountRecords("logic 53 ") > hides; }, 3000)) << Records();

    // Other commands do nothing.
    ASSERT_TRUE(peer.Send(BuildHallShow(9, 0, 0)));
    // That nothing happens can only be seen by waiting: the command gets half a second to show an
    // effect.
    Sleep(500);
    EXPECT_TRUE(peer.HostRunning());
    EXPECT_FALSE(IsWindowVisible(main));
    Quit();
}

TEST_F(ParentLink, TheFamilyModulesNoticesReachTheHall) {
    ASSERT_TRUE(StartLinked()) << log;
    HWND recorder = nullptr;
    // The assignment inside the condition keeps the handle that ended the polling, so no second
    // search is needed.
    ASSERT_TRUE(Eventually([&] { return (recorder = RecorderWindow()) != nullptr; }, 5000));
    // Makes a predicate for one sub id. The id is captured by value because the predicate is used
    // after this call has returned.
    auto notice = [](uint32_t sub) {
        return [sub](const HallReceived& m) { return m.MainId() == kParentMainId && m.SubId() == sub; };
    };

    // 57 while hidden: sub 4.
    size_t from = peer.Received().size();
    // Posting returns at once and the recorder acts in its own process. The message count in
    // `from` is taken before each post, so an early answer is not missed and an older notice of
    // the same kind is not mistaken for it.
    PostMessageW(recorder, kAskChat, 0, 0);
    HallReceived got;
    ASSERT_TRUE(peer.WaitMessage(from, notice(kParentSubChatNotice), 3000, &got)) << log;
    EXPECT_EQ(got.bytes, BuildParentNotice(kParentSubChatNotice));

    // 64 with an int: sub 5 with its first byte; without data: nothing.
    from = peer.Received().size();
    PostMessageW(recorder, kAskHasFamily, 0, 1);
    ASSERT_TRUE(peer.WaitMessage(from, notice(kParentSubHasFamily), 3000, &got)) << log;
    EXPECT_EQ(got.bytes, BuildParentHasFamily(1));
    from = peer.Received().size();
    PostMessageW(recorder, kAskHasFamily, 0, 0);
    ASSERT_TRUE(peer.WaitMessage(from, notice(kParentSubHasFamily), 3000, &got)) << log;
    // 24 bytes of header and one byte of body, here 0.
    EXPECT_EQ(got.bytes.size(), 25u);
    EXPECT_EQ(got.bytes.back(), 0);
    from = peer.Received().size();
    // The value -1 has the recorder send its message without data, unlike 0, which is a real value
    // and was answered above.
    PostMessageW(recorder, kAskHasFamily, 0, -1);
    EXPECT_FALSE(peer.WaitMessage(from, notice(kParentSubHasFamily), 1500));

    // 57 while shown: no notice.
    ASSERT_TRUE(peer.Send(BuildHallShow(kShowCmdShow, 10, 10)));
    // The window must be visible before the chat request is posted; sent too early, the request
    // could still meet a hidden window and produce the notice.
    ASSERT_TRUE(Eventually([&] { return VisibleWindowsOf(peer.HostProcessId()).size() == 1; }, 3000));
    from = peer.Received().size();
    PostMessageW(recorder, kAskChat, 0, 0);
    EXPECT_FALSE(peer.WaitMessage(from, notice(kParentSubChatNotice), 1500)) << log;
    Quit();
}

TEST_F(ParentLink, WebRequestsOpenTheDialogOnlyForCommandOneAndWebPages) {
    ASSERT_TRUE(StartLinked()) << log;
    const DWORD host = peer.HostProcessId();
    // This test never shows the main window, so whatever window of the host is visible counts as
    // the dialog.
    auto dialogs = [&] { return VisibleWindowsOf(host); };

    // Nothing for command 0 or a body one byte short.
    ASSERT_TRUE(peer.Send(BuildHallWeb(0, u8"活动", "https://127.0.0.1/a")));
    std::vector<uint8_t> shortWeb = BuildHallWeb(1, u8"活动", "https://127.0.0.1/a");
    // The whole body is 1033 bytes, so this cuts off one. The size field is then rewritten to 1056
    // so that the header agrees with what is sent.
    shortWeb.resize(24 + 1032);
    const uint32_t size = uint32_t(shortWeb.size());
    std::memcpy(shortWeb.data(), &size, 4);
    ASSERT_TRUE(peer.Send(shortWeb));
    Sleep(2000);
    EXPECT_TRUE(dialogs().empty());

    // The dialog's title is a label of its skin, seen only on the screen: each case is saved.
    struct Case { const char* title; const char* url; const char* scheme; const wchar_t* shot; };
    const Case cases[] = {
        {u8"家族活动", "https://127.0.0.1/activity", "https", L"parentlink-web-https.png"},
        {u8"脚本页", "javascript:alert(1)", "javascript", L"parentlink-web-javascript.png"},
        {u8"本地页", "file:///c:/windows/win.ini", "file", L"parentlink-web-file.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(peer.Send(BuildHallWeb(1, c.title, c.url)));
        std::vector<HWND> shown;
        // Stores the list that ended the polling, so the handles used below are the ones that were
        // seen.
        ASSERT_TRUE(Eventually([&] { return !(shown = dialogs()).empty(); }, 3000)) << "no dialog";
        Sleep(300);
        RECT rc = {};
        GetWindowRect(shown[0], &rc);
        SaveScreenPng(ScreenFile(c.shot), &rc);
        const std::string refusal = std::string("refused an address of scheme \"") + c.scheme + "\"";
        // The https case has to stay first. The logs grow over the whole test, so after a refused
        // address this search would find that older line and fail.
        if (std::strcmp(c.scheme, "https") == 0) {
            Sleep(300);
            EXPECT_EQ(Logs().find("refused an address"), std::string::npos) << Logs();
        } else {
            EXPECT_TRUE(Eventually([&] { return Logs().find(refusal) != std::string::npos; }, 2000))
                << "the refused scheme is not logged: " << Logs();
        }
        // Hides the dialog from outside. Left visible, it would satisfy the next case's wait
        // before its request had been handled.
        for (HWND w : shown) ShowWindow(w, SW_HIDE);
    }
    Quit();
}

namespace {

// zqHallPeer.exe run as a program, its standard output into a file; the exit code, or -1 when it
// did not end in time.
struct HallProgram {
    std::string output;
    long exitCode = -1;
};

// `input` becomes its standard input.
HallProgram RunHallProgram(const std::wstring& arguments, DWORD timeoutMs, const std::string& input = "") {
    HallProgram result;
    const fs::path in = LinkEnvironment::folder / L"hall-input.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is opened again as standard input.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    const fs::path exe = fs::path(ExeFolder()).parent_path() / L"peers" / L"zqHallPeer.exe";
    const fs::path out = LinkEnvironment::folder / L"hall-output.txt";
    // The TRUE makes both file handles inheritable; without it the child could not use them as its
    // standard handles.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    zq::UniqueHandle file(CreateFileW(out.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, 0, nullptr));
    zq::UniqueHandle stdinFile(CreateFileW(in.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                           OPEN_EXISTING, 0, nullptr));
    // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
    // into the command line, so it gets this string's own buffer and not a constant.
    std::wstring line = L"\"" + exe.wstring() + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = stdinFile.get();
    si.hStdOutput = file.get();
    // Errors share the handle of the output, so both end up in one file in the order they were
    // written.
    si.hStdError = file.get();
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.wstring().c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return result;
    CloseHandle(pi.hThread);
    zq::UniqueHandle process(pi.hProcess);
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        result.exitCode = long(code);
    } else {
        // The exit code stays -1 here, as it does when the program could not be started, so
        // neither can pass for a real result.
        TerminateProcess(process.get(), 99);
    }
    file.reset();
    result.output = ReadAll(out);
    return result;
}

}  // namespace

TEST_F(ParentLink, TheHallProgramRunsItsScriptAndEndsWithTheHost) {
    const std::wstring host = L"--host \"" + HostPath() + L"\" --no-stdin ";
    // Each step gives its time in seconds after the @, so the host gets init at 1 s, is shown at
    // 40,30 at 1.5 s and quits at 3 s.
    const HallProgram run = RunHallProgram(host + L"--nick 玩家 init@1 show:40,30@1.5 quit@3", 30000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("port ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("# link opened"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" ms main 0xFFFF0002 sub 1 size 24 body "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("# host ended with 0"), std::string::npos) << run.output;
    EXPECT_TRUE(Eventually([&] { return CountRecords("logic 70 ") == 1; }, 1000)) << Records();
    EXPECT_NE(Records().find(std::string(" nick ") + u8"玩家"), std::string::npos) << Records();

    // Steps from standard input: at once, or at their time after the link opened.
    std::error_code ec;
    // The first run's host has ended by now. Removing its records means that the user found below
    // must come from the second run.
    fs::remove(Folder() / kFamilyRecordFile, ec);
    // Leaves out --no-stdin, so the steps are read from the input. The unknown one is reported and
    // skipped: the quit after it still runs and the exit code is 0.
    const HallProgram piped = RunHallProgram(L"--host \"" + HostPath() + L"\" --user 4242", 30000,
                                             "init\nbogus\nquit@2\n");
    EXPECT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_NE(piped.output.find("# unknown step \"bogus\""), std::string::npos) << piped.output;
    EXPECT_TRUE(Eventually([&] { return Records().find(" user 4242 ") != std::string::npos; }, 1000)) << Records();

    // Past its time-out it ends the host it started (by its own handle, never by name).
    const HallProgram late = RunHallProgram(host + L"--timeout 4", 30000);
    // Comes from the program's own 4 s limit; if the helper's 30 s limit had struck, the code
    // would be -1.
    EXPECT_EQ(late.exitCode, 124) << late.output;
    const size_t at = late.output.find("# host started, process ");
    ASSERT_NE(at, std::string::npos) << late.output;
    // 24 is the length of "# host started, process ", so the text begins with the process id, and
    // the conversion stops at the first character that is not a digit.
    const DWORD pid = DWORD(std::stoul(late.output.substr(at + 24)));
    // No handle means that the process is already gone, which counts as ended. Otherwise the
    // handle is signalled once the process ends; SYNCHRONIZE is the one right that waiting needs.
    zq::UniqueHandle started(OpenProcess(SYNCHRONIZE, FALSE, pid));
    EXPECT_TRUE(!started || WaitForSingleObject(started.get(), 2000) == WAIT_OBJECT_0) << "the started host runs on";
    EXPECT_NE(late.output.find("# time-out: ending the host"), std::string::npos) << late.output;
}
