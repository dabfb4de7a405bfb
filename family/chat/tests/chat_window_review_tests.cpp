// The family chat window against texts that must not count or show as sent: a timed text too
// long for the wire and an empty text from the server.
#include "ChatRig.h"

#include <cstring>

#include "family/chat/RichEditOps.h"

using namespace chattest;
using namespace DuiLib;

namespace {

constexpr uint32_t kMember = 10003;   // 阿珍, a member of family 1
constexpr uint32_t kMaster = 10002;   // 族长老王, its master
constexpr uint32_t kOther = 10005;    // 月下独酌, another member
constexpr uint32_t kFamily = 1;

class ChatReview : public ChatRig {
protected:
    void Open(uint32_t user, const wchar_t* nick) {
        Login(user, nick);
        Chat().OpenChatWindow();
        Pump(100);
        ASSERT_TRUE(Chat().IsChatWindowShown());
        main->sent.clear();
    }
    // A family-server message handed to the module as the socket service hands it.
    void Deliver(uint32_t sub, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> message = MakeFamilyMessage(sub, body);
        auto* head = reinterpret_cast<NetMessageHead*>(message.data());
        module->OnSocketMessage(kFamilySocket, head, message.size() > 24 ? message.data() + 24 : nullptr);
        Pump(30);
    }
};

// The timed text is exempt from the face, picture and frequency limits, not from the wire's:
// one that cannot go out is refused with the tip and never shows as sent.
TEST_F(ChatReview, ATimedTextTooLongForTheWireIsRefusedAndNotShownAsSent) {
    Open(kMaster, L"族长老王");
    store->SetTimedSendInterval(10);
    store->SetTimedSendText(std::wstring(800, L'长'));   // 1,600 bytes in code page 936, 1,645 with its item
    Chat().SetTimedSend(true);
    const size_t cachedBefore = Cached(0).size();
    SendMessageW(Chat().GetHWND(), WM_TIMER, TIMER_CHAT_TIMED_SEND, 0);
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
    EXPECT_EQ(ViewText().find(L"长长长长"), std::wstring::npos);
    EXPECT_NE(ViewText().find(L"发送消息内容超长,请分条发送。"), std::wstring::npos);
    for (size_t i = cachedBefore; i < Cached(0).size(); ++i) {
        EXPECT_EQ(chat::Wide(Cached(0)[i]).find(L"长长长长"), std::wstring::npos);
    }

    // One that fits still goes out and shows.
    store->SetTimedSendText(std::wstring(770, L'长'));   // 1,540 bytes: with its item 1,585
    SendMessageW(Chat().GetHWND(), WM_TIMER, TIMER_CHAT_TIMED_SEND, 0);
    EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 1u);
    EXPECT_NE(ViewText().find(L"长长长长"), std::wstring::npos);
    Chat().SetTimedSend(false);
}

// A text of length 1 holds nothing to show: it must not count as unread, ring or tell the hall.
TEST_F(ChatReview, AnEmptyTextCountsNoUnreadAndPlaysNoSound) {
    Open(kMember, L"阿珍");
    Chat().OpenChatItem(kOther);
    Chat().SelectChat(kOther);   // the family chat is not current
    manager.logic.clear();
    sounds.played.clear();
    for (bool family : {true, false}) {
        const FamilyChatHead head{kOther, family ? kFamily : kMember, family ? 1u : 0u, 1};
        std::vector<uint8_t> body(sizeof head + 1, 0);
        std::memcpy(body.data(), &head, sizeof head);
        Deliver(FAMILY_SUB_CHAT, body);
    }
    EXPECT_EQ(Chat().UnreadOf(0), 0);
    EXPECT_TRUE(Cached(0).empty());
    EXPECT_EQ(Chat().GetUnreadTotal(), 0);
    EXPECT_EQ(manager.Count(LOGIC_ID_MAIN, LMS_FAMILY_NEW_CHAT_MSG), 0);
    EXPECT_TRUE(sounds.played.empty());
}

}  // namespace
