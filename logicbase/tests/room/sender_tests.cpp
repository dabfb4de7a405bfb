// The one-line senders against recording doubles: server messages through the main module,
// window messages posted to real windows, logic messages to modules and through the manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RecordingModes.h"
#include "logicbase/XCommonLogicFunc.h"
#include "logicbase/XConfigData.h"

namespace X = XCommonLogicFunc;
using recording::RecordingLogicMode;
using recording::RecordingMainMode;
using recording::RecordingManager;
using Bytes = std::vector<unsigned char>;

namespace {

// Sets the signed-in user's id for one scope. The id lives in the shared XConfigData instance, so
// without the restore in the destructor it would leak into later tests.
struct OwnUser {
    // The initializer list runs before the body, so the old id is saved before it is overwritten.
    explicit OwnUser(int32_t id) : savedId(user()->dwUserID) { user()->dwUserID = id; }
    ~OwnUser() { user()->dwUserID = savedId; }
    static SUserDetailInfo* user() { return XConfigData::Inst()->GetUserDetailInfo(); }
    int32_t savedId;
};

// What a test states about one server message. The length is left out because ExpectSends derives
// it from the body.
struct Expected {
    int socket, mainId, assistantId, handleCode;
    Bytes body;
};

// Compares messages in sending order. The size check is an ASSERT, which leaves this helper on a
// mismatch and so keeps the loop from indexing past the shorter list. The calling test itself goes
// on.
void ExpectSends(const RecordingMainMode& main, const std::vector<Expected>& expected) {
    ASSERT_EQ(main.sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& s = main.sent[i];
        EXPECT_EQ(s.socket, expected[i].socket);
        EXPECT_EQ(s.mainId, expected[i].mainId);
        EXPECT_EQ(s.assistantId, expected[i].assistantId);
        EXPECT_EQ(s.handleCode, expected[i].handleCode);
        EXPECT_EQ(s.reserved, 0);
        EXPECT_EQ(s.length, static_cast<int>(expected[i].body.size()));
        EXPECT_EQ(s.body, expected[i].body);
    }
}

// The id is sent as its raw little-endian bytes, lowest first.
const Bytes kUserBytes = {0x04, 0x03, 0x02, 0x01};   // user id 0x01020304

}  // namespace

// The blocks use a fresh main module, so a block sees just its own messages. Socket pairs are key
// and socket: key 2 is the game-room server, key 1 the fallback.
TEST(Senders, ServerMessagesCarryTheOwnUser) {
    OwnUser own(0x01020304);
    {
        RecordingMainMode main;
        main.sockets = {{1, 7}, {2, 9}};
        X::GetPropList(&main);
        ExpectSends(main, {{7, 140, 1, 0, kUserBytes}});
    }
    {
        RecordingMainMode main;
        main.sockets = {{1, 7}, {2, 9}};
        X::SendUpdateUserInfo(&main);
        // The order is part of the check: 113 goes first to the game-room socket 9, then the prop
        // list request 140 goes to socket 7 under key 1.
        ExpectSends(main, {{9, 113, 1, 0, kUserBytes}, {7, 140, 1, 0, kUserBytes}});
    }
    {
        RecordingMainMode main;   // no game-room socket: the "z" server's
        main.sockets = {{1, 7}};
        X::SendUpdateUserInfo(&main);
        ExpectSends(main, {{7, 113, 1, 0, kUserBytes}, {7, 140, 1, 0, kUserBytes}});
    }
    {
        RecordingMainMode main;   // no socket at all: passed on as -1
        X::GetPropList(&main);
        ExpectSends(main, {{-1, 140, 1, 0, kUserBytes}});
    }
    {
        RecordingMainMode main;
        X::GetUserInfor(0xAABBCCDDu, 5, &main);
        // The second argument arrives twice, as the socket and as the handle code. The body is the
        // id passed in, not the signed-in user's.
        ExpectSends(main, {{5, 149, 0, 5, {0xDD, 0xCC, 0xBB, 0xAA}}});
    }
    {
        RecordingMainMode main;
        main.sockets = {{1, 7}};
        // Three calls give two messages: 0 is still a valid argument, a negative one is dropped.
        // The body is the argument followed by the own user id, four bytes for each.
        X::SendUserOutMatch(12, &main);
        X::SendUserOutMatch(0, &main);
        X::SendUserOutMatch(-1, &main);
        ExpectSends(main, {{7, 0x1000003, 13, 0, {12, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
                           {7, 0x1000003, 13, 0, {0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}}});
    }
}

// An id of 0 means nobody is signed in. GetPropList then stays silent, while SendUpdateUserInfo
// still sends its 113 with a zero id and leaves out the prop list request that normally follows.
TEST(Senders, NoPropListWithoutASignedInUser) {
    OwnUser own(0);
    RecordingMainMode main;
    main.sockets = {{1, 7}};
    X::GetPropList(&main);
    EXPECT_TRUE(main.sent.empty());
    X::SendUpdateUserInfo(&main);
    ExpectSends(main, {{7, 113, 1, 0, {0, 0, 0, 0}}});
    // Without a main module nothing is sent and nothing breaks.
    X::GetPropList(nullptr);
    X::SendUpdateUserInfo(nullptr);
    X::GetUserInfor(1, 2, nullptr);
    X::SendUserOutMatch(1, nullptr);
}

namespace {

// A message-only window: it is not shown and gets no broadcasts, so its queue stays free of
// unrelated traffic. STATIC is a predefined class and needs no registration. The window has to be
// destroyed on the thread that created it.
struct MessageWindow {
    MessageWindow()
        : hwnd(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr)) {}
    ~MessageWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};

// Every message waiting for the window, in order.
std::vector<MSG> Drain(HWND hwnd) {
    // PeekMessageW returns at once when nothing waits, where GetMessageW would block the test.
    // PM_REMOVE empties the queue for the next case, and the messages are collected without being
    // dispatched.
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) out.push_back(msg);
    return out;
}

}  // namespace

TEST(Senders, WindowMessagesGoToTheirWindow) {
    // Two windows, so that a message posted to the wrong one is noticed.
    MessageWindow mainWindow, frameWindow;
    ASSERT_NE(mainWindow.hwnd, nullptr);
    ASSERT_NE(frameWindow.hwnd, nullptr);
    RecordingMainMode main;
    main.mainHwnd = mainWindow.hwnd;
    main.frameHwnd = frameWindow.hwnd;

    struct Case {
        const char* name;
        // The senders differ in return type; those returning nothing are wrapped in a lambda that
        // returns 0.
        std::function<int(IMainLogicMode*)> call;
        bool toFrame;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Not a sign of success: CloseGameRoom and TrunGamePagePanel give 0 even though their
        // message is posted.
        int result;
    };
    // GameUpdateOver's values test widening in a 64-bit build: the signed -2 is sign-extended into
    // wParam, the unsigned 0x80000001 is zero-extended and stays positive in lParam.
    const Case cases[] = {
        {"GotoHallRecharge", [](IMainLogicMode* m) { X::GotoHallRecharge(m); return 0; }, false, 0x7EC, 0, 0, 0},
        {"GotoHallBank", [](IMainLogicMode* m) { X::GotoHallBank(m); return 0; }, false, 0x7ED, 0, 0, 0},
        {"Change2Login", [](IMainLogicMode* m) { X::Change2Login(m); return 0; }, false, 0x7F0, 0, 0, 0},
        {"GameUpdateOver", [](IMainLogicMode* m) { X::GameUpdateOver(m, -2, 0x80000001u); return 0; },
         false, 0x7F1, static_cast<WPARAM>(-2), static_cast<LPARAM>(0x80000001u), 0},
        {"RefreashUserInfo", [](IMainLogicMode* m) { return X::RefreashUserInfo(m); }, false, 0x7EB, 0, 0, 1},
        {"GuidRechargeCommon", [](IMainLogicMode* m) { return X::GuidRechargeCommon(m); }, false, 0x7FD, 0, 0, 1},
        {"CloseGameRoom", [](IMainLogicMode* m) { return X::CloseGameRoom(m); }, true, 0x7E9, 0, 2, 0},
        {"TrunGamePagePanel", [](IMainLogicMode* m) { return X::TrunGamePagePanel(m, 4); }, true, 0x7FE, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(&main), c.result);
        // Both queues are emptied before any check, so nothing is left over for the null call
        // below or for the next case.
        const std::vector<MSG> atMain = Drain(mainWindow.hwnd);
        const std::vector<MSG> atFrame = Drain(frameWindow.hwnd);
        const std::vector<MSG>& got = c.toFrame ? atFrame : atMain;
        EXPECT_TRUE((c.toFrame ? atMain : atFrame).empty());
        // An ASSERT because the next lines read got[0].
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, c.message);
        EXPECT_EQ(got[0].wParam, c.wParam);
        EXPECT_EQ(got[0].lParam, c.lParam);

        // Even senders that gave 1 above must give 0 here and post nothing.
        EXPECT_EQ(c.call(nullptr), 0) << "without a main module";
        EXPECT_TRUE(Drain(mainWindow.hwnd).empty());
        EXPECT_TRUE(Drain(frameWindow.hwnd).empty());
    }
}

TEST(LogicMessages, DirectCallsReachTheModuleOnly) {
    RecordingManager manager;
    // The first number is the module id. The second, given for match, is how many bytes of the out
    // value the double saves on arrival, which lets the preset be checked later.
    RecordingLogicMode login(2), shop(5), packet(6), match(8, sizeof(int));
    manager.modules = {{2, &login}, {5, &shop}, {6, &packet}, {8, &match}};

    X::ClearPropPacketInfo(&manager);
    X::ClearPropShopInfo(&manager);
    EXPECT_EQ(X::SendPropsToGame(&manager, 0x11223344), 0);
    X::SendTipMsg2Login(&manager, 77, -1);
    EXPECT_EQ(X::GetMatchRoomType(&manager), -1) << "an unanswered out keeps its preset";
    // The double now writes through the out pointer as a real module would, so 5 replaces the
    // preset.
    match.answer = [](void* out) { *static_cast<int*>(out) = 5; };
    EXPECT_EQ(X::GetMatchRoomType(&manager), 5);

    EXPECT_TRUE(manager.sent.empty()) << "nothing goes through the manager's send";
    // One lookup per call, in call order: packet 6, shop 5, packet 6 again, login 2, then match 8
    // twice.
    EXPECT_EQ(manager.lookups, (std::vector<int>{6, 5, 6, 2, 8, 8}));
    ASSERT_EQ(packet.calls.size(), 2u);
    EXPECT_EQ(packet.calls[0].messageId, 9);
    EXPECT_TRUE(packet.calls[0].data.empty());
    EXPECT_EQ(packet.calls[0].out, nullptr);
    EXPECT_EQ(packet.calls[1].messageId, 12);
    // The int travels as its four little-endian bytes, so 0x11223344 starts with 0x44.
    EXPECT_EQ(packet.calls[1].data, (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(packet.calls[1].length, 4);
    ASSERT_EQ(shop.calls.size(), 1u);
    EXPECT_EQ(shop.calls[0].messageId, 10);
    ASSERT_EQ(login.calls.size(), 1u);
    // The second argument of SendTipMsg2Login is the message id itself, and the third becomes the
    // data: -1 is four 0xFF bytes.
    EXPECT_EQ(login.calls[0].messageId, 77);
    EXPECT_EQ(login.calls[0].data, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(match.calls.size(), 2u);
    EXPECT_EQ(match.calls[0].messageId, 18);
    EXPECT_EQ(match.calls[0].outBefore, (Bytes{0xFF, 0xFF, 0xFF, 0xFF})) << "preset -1";

    // Missing modules and a missing manager: nothing is called, presets come back.
    RecordingManager empty;
    X::ClearPropPacketInfo(&empty);
    X::SendTipMsg2Login(&empty, 1, 1);
    EXPECT_EQ(X::GetMatchRoomType(&empty), -1);
    // The result was 0 with the module present too, so it does not tell whether the message
    // arrived.
    EXPECT_EQ(X::SendPropsToGame(&empty, 1), 0);
    X::ClearPropPacketInfo(nullptr);
    X::ClearPropShopInfo(nullptr);
    X::SendTipMsg2Login(nullptr, 1, 1);
    EXPECT_EQ(X::SendPropsToGame(nullptr, 1), 0);
    EXPECT_EQ(X::GetMatchRoomType(nullptr), -1);
}

// The counterpart of the direct calls: these messages go through the manager's send, which is
// recorded with its target, and no module is looked up.
TEST(LogicMessages, SentAndBroadcastMessages) {
    RecordingManager manager;
    manager.outBytes = 4;
    struct Case {
        const char* name;
        std::function<void()> call;
        int target, messageId;
        Bytes data;
        bool hasOut;
        Bytes outBefore;   // for calls with an out value: its preset on arrival (1 or 4 bytes)
    };
    // Captured by reference in the table below and used again further down, where the answered
    // name is read from it.
    wchar_t gameName[64] = L"";
    const Case cases[] = {
        {"HallChangeUser", [&] { EXPECT_EQ(X::HallChangeUser(&manager), 1); }, -1, 19, {}, false, {}},
        {"GetGameNameByNameID", [&] { X::GetGameNameByNameID(&manager, 33, gameName); }, 3, 24,
         {33, 0, 0, 0}, true, {}},
        {"IsGameIPCConnect", [&] { EXPECT_FALSE(X::IsGameIPCConnect(&manager)); }, 4, 25, {}, true, {0}},
        {"NeedGameSocketClose", [&] { X::NeedGameSocketClose(&manager); }, 1, 32, {}, false, {}},
        {"SetGameIPCConnectClose", [&] { EXPECT_TRUE(X::SetGameIPCConnectClose(&manager)); }, 4, 35,
         {}, false, {}},
        {"ChangeHallPart", [&] { X::ChangeHallPart(&manager, 2); }, 3, 40, {2, 0, 0, 0}, false, {}},
        {"GetGameIPCID", [&] { EXPECT_EQ(X::GetGameIPCID(&manager), -1); }, 4, 49, {}, true,
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"GetLoginModeHwnd", [&] { EXPECT_EQ(X::GetLoginModeHwnd(&manager), nullptr); }, 2, 50, {},
         true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.sent.clear();
        // The double must copy no more than the out value holds: one byte for a bool, four for an
        // int. The name row has an empty preset, so there just the presence of the out pointer is
        // checked.
        manager.outBytes = c.outBefore.size();
        c.call();
        ASSERT_EQ(manager.sent.size(), 1u);
        const auto& s = manager.sent[0];
        EXPECT_EQ(s.target, c.target);
        EXPECT_EQ(s.messageId, c.messageId);
        EXPECT_EQ(s.data, c.data);
        EXPECT_EQ(s.length, static_cast<int>(c.data.size()));
        // For a row without an out value the pointer must be null, not an unused buffer.
        EXPECT_EQ(s.out != nullptr, c.hasOut);
        EXPECT_EQ(s.outBefore, c.outBefore);
    }
    EXPECT_TRUE(manager.lookups.empty()) << "no module is called directly";

    // Answers written into the out values come back.
    manager.outBytes = 0;
    // The answer depends on the target: module 3 writes text into the caller's buffer, module 2 a
    // window handle.
    manager.answer = [](int target, void* out) {
        if (target == 3) std::wcscpy(static_cast<wchar_t*>(out), L"斗地主");
        if (target == 2) *static_cast<HWND*>(out) = reinterpret_cast<HWND>(0x1234);
    };
    X::GetGameNameByNameID(&manager, 33, gameName);
    EXPECT_STREQ(gameName, L"斗地主");
    EXPECT_EQ(X::GetLoginModeHwnd(&manager), reinterpret_cast<HWND>(0x1234));
    manager.answer = [](int target, void* out) {
        // A single byte is written because the out value of IsGameIPCConnect is one byte; four
        // would overrun it.
        if (target == 4) std::memset(out, 1, 1);
    };
    EXPECT_TRUE(X::IsGameIPCConnect(&manager));
    manager.answer = [](int target, void* out) {
        if (target == 4) *static_cast<int*>(out) = 77;
    };
    EXPECT_EQ(X::GetGameIPCID(&manager), 77);

    // A null out sends nothing; a null manager gives the presets.
    manager.sent.clear();
    X::GetGameNameByNameID(&manager, 33, nullptr);
    EXPECT_TRUE(manager.sent.empty());
    EXPECT_EQ(X::HallChangeUser(nullptr), 0);
    X::GetGameNameByNameID(nullptr, 1, gameName);
    EXPECT_FALSE(X::IsGameIPCConnect(nullptr));
    X::NeedGameSocketClose(nullptr);
    // True without a manager as well as with one, unlike HallChangeUser, which drops from 1 to 0.
    EXPECT_TRUE(X::SetGameIPCConnectClose(nullptr));
    X::ChangeHallPart(nullptr, 1);
    EXPECT_EQ(X::GetGameIPCID(nullptr), -1);
    EXPECT_EQ(X::GetLoginModeHwnd(nullptr), nullptr);
}
