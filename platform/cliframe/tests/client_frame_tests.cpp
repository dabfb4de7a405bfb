// The frame as the host and the logic base call it.
#include <gtest/gtest.h>

#include "platform/cliframe/ClientFrame.h"

TEST(ClientFrame, OneFrameForEveryCall) {
    IClientFrame* frame = CreateCliPFrm();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(CreateCliPFrm(), frame);
    EXPECT_FALSE(frame->PreTranslateMessage(nullptr));
    MSG msg = {};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    EXPECT_FALSE(frame->PreTranslateMessage(&msg)) << "no skinned window: nothing consumes it";
}

TEST(ClientFrame, StartWithoutMainModuleFailsAndIsNotRepeated) {
    // The real logic base of the program folder loads, but this test folder holds no main
    // module: the manager cannot start, so the host must end instead of idling without modules.
    IClientFrame* frame = CreateCliPFrm();
    EXPECT_EQ(frame->Initialize(GetModuleHandleW(nullptr), L"zqHuxLogicBase.dll", L"", 0),
              CClientFrame::kManagerInitFailed);
    EXPECT_EQ(frame->Initialize(GetModuleHandleW(nullptr), L"zqHuxLogicBase.dll", L"", 0),
              CClientFrame::kAlreadyInitialized);
}
