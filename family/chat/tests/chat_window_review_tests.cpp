// The family chat window against texts that must not count or show as sent: a timed text too
// long for the wire and an empty text from the server.
#include "ChatRig.h"

#include <gdiplus.h>
#include <richole.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "family/chat/RichEditOps.h"
#include "family/markup/MarkupBuilders.h"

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
    // A family text from sender holding one picture that is still on its way.
    void SayPicture(uint32_t sender, uint32_t pictureId) {
        const std::string text =
            Narrow(chat::Wide(markup::MakeTextItem(0, u"看图", 0) + markup::MakeWirePictureItem(int(pictureId))));
        const FamilyChatHead head{sender, kFamily, 1, uint32_t(text.size() + 1)};
        std::vector<uint8_t> body = BodyOf(head);
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        Deliver(FAMILY_SUB_CHAT, body);
    }
    // The whole file of that picture in one chunk.
    void SendPictureFile(uint32_t sender, uint32_t pictureId, const std::vector<uint8_t>& data) {
        ASSERT_FALSE(data.empty());
        ASSERT_LE(data.size(), size_t(kMaxFileChunkData));
        FamilyFileChunkHead chunk{};
        chunk.uSenderID = sender;
        chunk.uTo = kFamily;
        chunk.bKind = 1;
        chunk.uIdLow = pictureId;
        chunk.bLast = 1;
        chunk.uLength = uint16_t(data.size());
        std::vector<uint8_t> body = BodyOf(chunk);
        body.insert(body.end(), data.begin(), data.end());
        Deliver(FAMILY_SUB_FILE, body);
    }
    // The file each picture of the view shows, in order.
    std::vector<std::wstring> ShownFiles() {
        std::vector<std::wstring> shown;
        CRichEditUI* view = Chat().DisplayEdit();
        for (int i = 0; i < view->GetObjectCount(); ++i) {
            REOBJECT ro = {};
            ro.cbStruct = sizeof ro;
            if (!view->GetObjectAt(i, &ro, REO_GETOBJ_POLEOBJ) || !ro.poleobj) continue;
            zq::ComPtr<IImageOleObject> p;
            ro.poleobj->QueryInterface(IID_IImageOleObject, p.put_void());
            ro.poleobj->Release();
            BSTR path = nullptr;
            if (p && p->GetFilePath(&path) == S_OK && path) {
                shown.push_back(path);
                SysFreeString(path);
            } else {
                shown.push_back(L"");
            }
        }
        return shown;
    }
};

std::vector<uint8_t> Jpeg(Gdiplus::ARGB colour) {
    const std::wstring path = ProgramDir() + L"review_colour.jpg";
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/jpeg") != 0) continue;
        Gdiplus::Bitmap bmp(24, 18, PixelFormat32bppARGB);
        Gdiplus::Graphics(&bmp).Clear(Gdiplus::Color(colour));
        bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr);
    }
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// Picture ids are a second count plus a counter, so two members' pictures can share one. Each
// message must end up with its own sender's picture, whichever arrives first.
TEST_F(ChatReview, TwoMembersPicturesWithOneIdEachShowTheirOwnFile) {
    Open(kMember, L"阿珍");
    const uint32_t senders[] = {kOther, kMaster};
    for (uint32_t sender : senders) {
        const std::string text = Narrow(chat::Wide(markup::MakeTextItem(0, u"看图", 0) + markup::MakeWirePictureItem(5)));
        const FamilyChatHead head{sender, kFamily, 1, uint32_t(text.size() + 1)};
        std::vector<uint8_t> body = BodyOf(head);
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        Deliver(FAMILY_SUB_CHAT, body);
    }
    ASSERT_EQ(Chat().DisplayEdit()->GetObjectCount(), 2);
    // The second sender's picture is complete first.
    const Gdiplus::ARGB colours[] = {0xFFD02020, 0xFF2040D0};
    for (int k : {1, 0}) {
        const std::vector<uint8_t> data = Jpeg(colours[k]);
        ASSERT_FALSE(data.empty());
        ASSERT_LE(data.size(), size_t(kMaxFileChunkData));
        FamilyFileChunkHead chunk{};
        chunk.uSenderID = senders[k];
        chunk.uTo = kFamily;
        chunk.bKind = 1;
        chunk.uIdLow = 5;
        chunk.bLast = 1;
        chunk.uLength = uint16_t(data.size());
        std::vector<uint8_t> body = BodyOf(chunk);
        body.insert(body.end(), data.begin(), data.end());
        Deliver(FAMILY_SUB_FILE, body);
    }
    Pump(100);
    std::vector<std::wstring> shown;
    for (int i = 0; i < Chat().DisplayEdit()->GetObjectCount(); ++i) {
        REOBJECT ro = {};
        ro.cbStruct = sizeof ro;
        ASSERT_TRUE(Chat().DisplayEdit()->GetObjectAt(i, &ro, REO_GETOBJ_POLEOBJ) && ro.poleobj);
        zq::ComPtr<IImageOleObject> p;
        ro.poleobj->QueryInterface(IID_IImageOleObject, p.put_void());
        ro.poleobj->Release();
        BSTR path = nullptr;
        ASSERT_TRUE(p && p->GetFilePath(&path) == S_OK && path);
        shown.push_back(path);
        SysFreeString(path);
    }
    ASSERT_EQ(shown.size(), 2u);
    // The first message's file was made first and keeps the plain name.
    auto endsWith = [](const std::wstring& s, const std::wstring& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(endsWith(shown[0], L"\\Family\\ZqIM_5.jpg")) << Narrow(shown[0]);
    EXPECT_TRUE(endsWith(shown[1], L"\\Family\\ZqIM_5_1.jpg")) << Narrow(shown[1]);
}

// Two members' pictures share an id; the first one's message is dropped from the cache by a trim
// while both files are still on their way. Its file arriving later belongs to no message the
// view shows: the kept message must not take it.
TEST_F(ChatReview, AFileOfADroppedMessageDoesNotGoToAKeptPictureWithItsId) {
    Open(kMember, L"阿珍");
    SayPicture(kOther, 7);   // dropped by the trim
    for (int i = 1; i <= 29; ++i) Chat().ShowSystemTip(L"行" + std::to_wstring(i), 0);
    SayPicture(kMaster, 7);   // kept
    for (int i = 1; Cached(0).size() < 80; ++i) Chat().ShowSystemTip(L"后来" + std::to_wstring(i), 0);
    ASSERT_EQ(ShownFiles().size(), 2u);
    const size_t trims = Chat().TrimCount();
    Chat().ShowSystemTip(L"第81条", 0);
    ASSERT_EQ(Chat().TrimCount(), trims + 1);
    ASSERT_EQ(ShownFiles().size(), 1u);
    const std::wstring loading = ShownFiles()[0];

    SendPictureFile(kOther, 7, Jpeg(0xFFD02020));
    Pump(100);
    EXPECT_EQ(ShownFiles(), std::vector<std::wstring>{loading});
    // And the view is still what a rebuild of the cache shows.
    Chat().OpenChatItem(kOther);
    Chat().SelectChat(kOther);
    Chat().SelectChat(0);
    EXPECT_EQ(ShownFiles(), std::vector<std::wstring>{loading});

    // The kept message's own file still comes in.
    SendPictureFile(kMaster, 7, Jpeg(0xFF2040D0));
    Pump(100);
    ASSERT_EQ(ShownFiles().size(), 1u);
    EXPECT_NE(ShownFiles()[0].find(L"\\Family\\ZqIM_7_1.jpg"), std::wstring::npos) << Narrow(ShownFiles()[0]);
}

}  // namespace
