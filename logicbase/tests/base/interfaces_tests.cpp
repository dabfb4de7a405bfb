// The interfaces are called across libraries by slot position: these checks pin the order, so
// a reordered or inserted operation fails here instead of calling the wrong code elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "logicbase/interfaces/ILogicMode.h"
#include "logicbase/interfaces/ILogicModeMgr.h"
#include "logicbase/interfaces/IMainLogicMode.h"
#include "logicbase/interfaces/INetMsgCallBack.h"

namespace {

// Slot of a virtual operation from its member pointer (Itanium ABI: 1 + byte offset).
template <typename F>
int Slot(F f) {
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    static_assert(sizeof(raw) == sizeof(f), "member pointer layout");
    std::memcpy(&raw, &f, sizeof raw);
    EXPECT_EQ(raw.ptr % sizeof(void*), 1u) << "not a virtual operation";
    return static_cast<int>((raw.ptr - 1) / sizeof(void*));
}

}  // namespace

TEST(LogicInterfaces, LogicModeSlotsInOrder) {
    const int slots[] = {
        Slot(&ILogicMode::Reserved),     Slot(&ILogicMode::OnSocketConnect),
        Slot(&ILogicMode::OnSocketMessage), Slot(&ILogicMode::OnSocketClose),
        Slot(&ILogicMode::OnIPCConnect), Slot(&ILogicMode::OnIPCClose),
        Slot(&ILogicMode::OnIPCMessage), Slot(&ILogicMode::OnLogicMsg),
        Slot(&ILogicMode::Initial),      Slot(&ILogicMode::ModeVisible),
        Slot(&ILogicMode::ClearAllData), Slot(&ILogicMode::CurStateChange),
        Slot(&ILogicMode::GetPaintMgr)};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(slots[i], i);
}

TEST(LogicInterfaces, ManagerSlotsInOrder) {
    const int mgr[] = {
        Slot(&ILogicModeMgr::GetLogic),          Slot(&ILogicModeMgr::AddLogic),
        Slot(&ILogicModeMgr::AddOutsideLogic),   Slot(&ILogicModeMgr::SendLogicMsg),
        Slot(&ILogicModeMgr::BroadcastLogicMsg), Slot(&ILogicModeMgr::RegNetMsg),
        Slot(&ILogicModeMgr::GetMainLogicMode),  Slot(&ILogicModeMgr::InitialAllMode),
        Slot(&ILogicModeMgr::InitialMode),       Slot(&ILogicModeMgr::ClearAllModeData),
        Slot(&ILogicModeMgr::AllModeStateChange), Slot(&ILogicModeMgr::OnMainWindowMessage),
        Slot(&ILogicModeMgr::CloseIPC),          Slot(&ILogicModeMgr::FrameCall),
        Slot(&ILogicModeMgr::GetIpcLinkService)};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(mgr[i], i);

    const int cb[] = {
        Slot(&INetMsgCallBack::OnSocketConnect),  Slot(&INetMsgCallBack::OnSocketMessage),
        Slot(&INetMsgCallBack::OnSocketClose),    Slot(&INetMsgCallBack::Init),
        Slot(&INetMsgCallBack::GetServerSocketSink), Slot(&INetMsgCallBack::SetIpcLinkService),
        Slot(&INetMsgCallBack::GetMainHwnd)};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cb[i], i);

    EXPECT_EQ(Slot(&IIpcSink::OnIPCConnect), 0);
    EXPECT_EQ(Slot(&IIpcSink::OnIPCMessage), 1);
    EXPECT_EQ(Slot(&IIpcSink::OnIPCClose), 2);
    EXPECT_EQ(Slot(&IServerSocketService::OnSocketAccept), 0);
    EXPECT_EQ(Slot(&IServerSocketService::OnSocketData), 1);
    EXPECT_EQ(Slot(&IServerSocketService::OnSocketCloseEvent), 2);
}

TEST(LogicInterfaces, MainModeHas63SlotsInOrder) {
    using M = IMainLogicMode;
    // Relative to slot 0: where the virtual base's slots go is the compiler's choice.
    const int base = Slot(&M::GetMainHwnd);
    const int s[] = {
        Slot(&M::GetMainHwnd), Slot(&M::InitialOver), Slot(&M::CreateIpcServer),
        Slot(&M::ResetIpcServer), Slot(&M::SendIpcMsg), Slot(&M::SendIpcData),
        Slot(&M::CloseIpcServer), Slot(&M::SendMsg), Slot(&M::SendEmptyMsg), Slot(&M::SendData),
        Slot(&M::ConnectByAddress), Slot(&M::Connect), Slot(&M::CloseSocket),
        Slot(&M::ConnectServer), Slot(&M::ConnectGameRoom), Slot(&M::GetSocket),
        Slot(&M::ClearSocket), Slot(&M::GetState), Slot(&M::SetState), Slot(&M::QuitApp),
        Slot(&M::ShowMainWnd), Slot(&M::GetGameTreeRoot), Slot(&M::GetIsMRoomNetCut),
        Slot(&M::IsInGameRoom), Slot(&M::GetReservedList), Slot(&M::PropPacketMsg3),
        Slot(&M::PropPacketMsg2), Slot(&M::PropPacketMsg4), Slot(&M::PropPacketMsg5),
        Slot(&M::PropPacketMsg6), Slot(&M::RoomMsg13), Slot(&M::RoomMsg5), Slot(&M::RoomMsg6),
        Slot(&M::RoomMsg7), Slot(&M::RoomMsg8), Slot(&M::GetSkinObserver),
        Slot(&M::GetReservedValue), Slot(&M::Reserved37), Slot(&M::QueryIpcLinkService),
        Slot(&M::Reserved39), Slot(&M::SetPositionLabel), Slot(&M::GetPositionText),
        Slot(&M::GetGamePanel), Slot(&M::Reserved43), Slot(&M::GetFrameHwnd),
        Slot(&M::Reserved45), Slot(&M::SetTransparent), Slot(&M::Reserved47),
        Slot(&M::Reserved48), Slot(&M::ResetWndSize), Slot(&M::SetWorkAreaSize),
        Slot(&M::IsSmallScreen), Slot(&M::GetCurWndSize), Slot(&M::GetDefaultWndSize),
        Slot(&M::SetHallBackground), Slot(&M::SetGuanjueData), Slot(&M::GetGuanjueLevel),
        Slot(&M::GetGuanjueData), Slot(&M::Reserved58), Slot(&M::GetGuanjueRate),
        Slot(&M::GetFeeDomValueByFeedType), Slot(&M::GetGuanjueTitle), Slot(&M::IsPopupMode)};
    ASSERT_EQ(sizeof s / sizeof s[0], 63u);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(s[i] - base, i) << "slot " << i;
}

TEST(LogicRecords, SizesAndOffsets) {
    EXPECT_EQ(sizeof(NetMessageHead), 24u);
    EXPECT_EQ(sizeof(LogicMsgHead), 4u);
    EXPECT_EQ(sizeof(LogicInfo), 144u);
    EXPECT_EQ(offsetof(LogicInfo, szContainer), 16u);
    EXPECT_EQ(sizeof(LogicRoomRecord), 1168u);
    EXPECT_EQ(offsetof(LogicRoomRecord, nValue), 132u);
    EXPECT_EQ(offsetof(LogicRoomRecord, nKind), 136u);
    EXPECT_EQ(offsetof(LogicRoomRecord, szSecond), 152u);
    EXPECT_EQ(offsetof(LogicRoomRecord, bFlag), 1160u);
    EXPECT_EQ(sizeof(LogicMainWindowState), 12u);
    EXPECT_EQ(sizeof(LogicFamilyAreaInfo), 8u);

    // The body of a lent message starts right behind the head.
    unsigned char wire[32] = {};
    const auto* head = reinterpret_cast<const NetMessageHead*>(wire);
    EXPECT_EQ(NetMessageBody(head), wire + 24);
}
