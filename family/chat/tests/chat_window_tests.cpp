// The family chat window driven as a user and a server drive it: the real module and window,
// the real stand-in family server over loopback, real rich edits and the real picture server.
#include "ChatRig.h"

#include <gdiplus.h>
#include <textserv.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "family/chat/RichEditOps.h"
#include "family/markup/MarkupBuilders.h"
#include "family/markup/MarkupParser.h"
#include "logicbase/XClientCommon.h"

using namespace chattest;
using namespace DuiLib;
using markup::Text;

namespace {

constexpr uint32_t kMember = 10003;   // 阿珍, a member of family 1 (龙腾四海)
constexpr uint32_t kMaster = 10002;   // 族长老王, its master
constexpr uint32_t kOther = 10005;    // 月下独酌, another member
constexpr uint32_t kFamily = 1;

bool WriteImage(const std::wstring& path, const wchar_t* mime, int cx, int cy, Gdiplus::ARGB colour) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, mime) != 0) continue;
        Gdiplus::Bitmap bmp(cx, cy, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&bmp);
        g.Clear(Gdiplus::Color(colour));
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
        g.FillEllipse(&white, cx / 4, cy / 4, cx / 2, cy / 2);
        return bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

std::string FileBytes(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int CountOf(const std::wstring& text, const std::wstring& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class ChatWindow : public ChatRig {
protected:
    void Open(uint32_t user = kMember, const wchar_t* nick = L"阿珍") {
        Login(user, nick);
        Chat().OpenChatWindow();
        Pump(100);
        ASSERT_TRUE(Chat().IsChatWindowShown());
        main->sent.clear();
    }
    int Objects(CRichEditUI* edit) { return edit->GetObjectCount(); }
    void InsertFace(int index) {
        const FamilyUi::FaceItem* face = Chat().Faces().At(size_t(index));
        ASSERT_TRUE(face);
        ASSERT_TRUE(chat::InsertPicture(Chat().InputEdit(), Chat().MarkupWindow(), chat::Utf16(face->file), face->id,
                                        face->number));
    }
    std::wstring Picture(const wchar_t* name, Gdiplus::ARGB colour = 0xFF3080D0) {
        const std::wstring path = ProgramDir() + name;
        EXPECT_TRUE(WriteImage(path, L"image/png", 48, 36, colour));
        return path;
    }
    void InsertPicture(const std::wstring& path) {
        ASSERT_TRUE(chat::InsertPicture(Chat().InputEdit(), Chat().MarkupWindow(), chat::Utf16(path), -1, -1));
    }
};

// ------------------------------------------------------------------ keys

TEST_F(ChatWindow, EnterCtrlEnterAndAltSSendOrBreakTheLineByTheSendType) {
    Open();
    struct Case {
        int type;
        UINT msg;
        WPARAM key;
        bool ctrl;
        bool sends;
    } cases[] = {
        {0, WM_KEYDOWN, VK_RETURN, false, true},  {0, WM_KEYDOWN, VK_RETURN, true, false},
        {0, WM_SYSKEYDOWN, 'S', false, true},     {1, WM_KEYDOWN, VK_RETURN, false, false},
        {1, WM_KEYDOWN, VK_RETURN, true, true},   {1, WM_SYSKEYDOWN, 'S', false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.key) + (c.ctrl ? " ctrl" : ""));
        store->SetSpeedSendMsgType(c.type);
        Chat().InputEdit()->SetText(L"");
        Type(L"你好");
        Rec().now += 2000;
        main->sent.clear();
        Key(c.msg, c.key, c.ctrl);
        EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_EQ(InputText(), L"");
        } else {
            EXPECT_NE(InputText().find(L"你好\r"), std::wstring::npos) << Narrow(InputText());
        }
    }
}

TEST_F(ChatWindow, AltCClosesTheChatAndCtrlVPastesTextOnly) {
    Open();
    Chat().OpenChatItem(kOther);
    Chat().SelectChat(kOther);
    ASSERT_EQ(Chat().GetCurChatID(), int(kOther));
    Chat().InputEdit()->SetFocus();
    Key(WM_SYSKEYDOWN, 'C');
    EXPECT_EQ(Chat().FindRow(kOther), nullptr);
    EXPECT_EQ(Chat().GetCurChatID(), 0);

    // The clipboard holds a text and a picture: only the text arrives.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const wchar_t text[] = L"剪贴板文字";
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(g), text, sizeof text);
    GlobalUnlock(g);
    SetClipboardData(CF_UNICODETEXT, g);
    HDC screen = GetDC(nullptr);
    SetClipboardData(CF_BITMAP, CreateCompatibleBitmap(screen, 20, 20));
    ReleaseDC(nullptr, screen);
    CloseClipboard();
    Chat().InputEdit()->SetText(L"");
    Chat().InputEdit()->SetFocus();
    Key(WM_KEYDOWN, 'V', true);
    EXPECT_EQ(InputText(), L"剪贴板文字");
    EXPECT_EQ(Objects(Chat().InputEdit()), 0);
}

// ------------------------------------------------------------------ limits

TEST_F(ChatWindow, FacesAndPicturesAreCountedTheFacesTipFirst) {
    Open();
    const std::wstring a = Picture(L"limit_a.png"), b = Picture(L"limit_b.png"), c = Picture(L"limit_c.png");
    struct Case {
        int faces, pictures;
        const wchar_t* tip;   // null: sent
    } cases[] = {
        {20, 2, nullptr},
        {21, 0, L"发送表情个数超多,请分条发送。"},
        {0, 3, L"发送图片个数最多不能超过2个!"},
        {21, 3, L"发送表情个数超多,请分条发送。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.faces) + " faces, " + std::to_string(k.pictures) + " pictures");
        Chat().InputEdit()->SetText(L"");
        Type(L"看");
        for (int i = 0; i < k.faces; ++i) InsertFace(i % 10);
        const std::wstring paths[] = {a, b, c};
        for (int i = 0; i < k.pictures; ++i) InsertPicture(paths[i]);
        const int before = Objects(Chat().InputEdit());
        const std::wstring view = ViewText();
        Rec().now += 5000;
        main->sent.clear();
        EXPECT_EQ(Chat().SendChatMessage(), k.tip == nullptr);
        if (k.tip) {
            EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
            EXPECT_NE(ViewText().find(k.tip), std::wstring::npos);
            EXPECT_EQ(Objects(Chat().InputEdit()), before);   // the input stays as it was
        } else {
            ASSERT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 1u);
            EXPECT_EQ(main->SentOf(FAMILY_SUB_FILE).size() + Chat().SendManager().TaskCount() > 0 ||
                          PumpUntil([&] { return main->SentOf(FAMILY_SUB_FILE).size() >= 2; }),
                      true);
        }
    }
}

TEST_F(ChatWindow, ATextOf1598BytesEndingInACjkCharacterGoesOutWholeAnd1599IsRefused) {
    Open();
    // The styled-text item around a run adds its markers: find the run that makes 1,598 bytes.
    auto wireBytes = [&](const std::wstring& run) {
        Chat().InputEdit()->SetText(L"");
        Type(run);
        const chat::EncodedContent e = chat::EncodeEditContent(Chat().InputEdit()->GetTextServices(), 0);
        return Narrow(chat::Wide(e.markup)).size();
    };
    std::wstring run(1000, L'a');
    run += L"中";
    while (wireBytes(run) < 1598) run.insert(0, L"a");
    ASSERT_EQ(wireBytes(run), 1598u);
    Rec().now += 5000;
    EXPECT_TRUE(Chat().SendChatMessage());
    ASSERT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 1u);
    const Sent s = main->SentOf(FAMILY_SUB_CHAT)[0];
    FamilyChatHead head;
    std::memcpy(&head, s.body.data(), sizeof head);
    EXPECT_EQ(head.uLength, 1599u);
    EXPECT_EQ(s.body.size(), 16u + 1599u);
    EXPECT_EQ(s.body.back(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s.body[16 + 1596]), 2), "\"]");
    // The stand-in took it and relayed it whole.
    EXPECT_TRUE(peer->WaitForLog("chat from 10003 to 1 length 1599"));

    Type(L"a" + run);
    const std::wstring kept = InputText();
    Rec().now += 5000;
    main->sent.clear();
    EXPECT_FALSE(Chat().SendChatMessage());
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
    EXPECT_NE(ViewText().find(L"发送消息内容超长,请分条发送。"), std::wstring::npos);
    EXPECT_EQ(InputText(), kept);

    // The sending side never cuts a text either.
    EXPECT_FALSE(Chat().SendChatText(chat::Utf16(std::wstring(1599, L'b')), kFamily, 1));
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
}

TEST_F(ChatWindow, SendsToOneChatNeedASecondBetweenThemAndOtherChatsDoNotCount) {
    Open();
    Chat().OpenChatItem(kOther);
    auto send = [&](int chat) {
        Chat().SelectChat(chat);
        Chat().InputEdit()->SetText(L"");
        Type(L"快");
        main->sent.clear();
        const bool ok = Chat().SendChatMessage();
        EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), ok ? 1u : 0u);
        return ok;
    };
    EXPECT_TRUE(send(0));
    Rec().now += 999;
    EXPECT_FALSE(send(0));
    EXPECT_EQ(InputText(), L"快");
    EXPECT_NE(ViewText().find(L"发送失败，发送太频繁!"), std::wstring::npos);
    EXPECT_TRUE(send(kOther));   // another chat
    Rec().now += 1;              // 1,000 ms after the first accepted send
    EXPECT_TRUE(send(0));
}

// ------------------------------------------------------------------ the wire

TEST_F(ChatWindow, TheFamilyTextGoesOutAsItsExactPayloadAndPicturesAfterIt) {
    Open();
    Type(L"晚上好");
    InsertFace(0);
    const std::wstring picture = Picture(L"wire_pic.png");
    InsertPicture(picture);
    ASSERT_TRUE(Chat().SendChatMessage());
    ASSERT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 1u);
    const Sent s = main->SentOf(FAMILY_SUB_CHAT)[0];
    EXPECT_EQ(s.main, FAMILY_MAIN_ID);
    FamilyChatHead head;
    std::memcpy(&head, s.body.data(), sizeof head);
    EXPECT_EQ(head.uSenderID, kMember);
    EXPECT_EQ(head.uReceiverID, kFamily);
    EXPECT_EQ(head.uIsGroup, 1u);
    const std::string text(reinterpret_cast<const char*>(s.body.data()) + 16);
    EXPECT_EQ(head.uLength, text.size() + 1);
    const std::string run = Narrow(chat::Wide(markup::MakeTextItem(0, u"晚上好", 0)));
    EXPECT_EQ(text.compare(0, run.size(), run), 0) << text;
    EXPECT_NE(text.find("/f[\""), std::string::npos);
    const size_t picAt = text.find("/c[\"");
    ASSERT_NE(picAt, std::string::npos);
    const std::string id = text.substr(picAt + 4, text.find("\"]", picAt) - picAt - 4);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), ::isdigit)) << id;   // an id, never the path
    EXPECT_EQ(text.find("wire_pic"), std::string::npos);
    // Then the picture's chunks, under that id, after the text.
    ASSERT_TRUE(PumpUntil([&] {
        auto chunks = main->SentOf(FAMILY_SUB_FILE);
        if (chunks.empty()) return false;
        FamilyFileChunkHead c;
        std::memcpy(&c, chunks.back().body.data(), sizeof c);
        return c.bLast == 1;
    }));
    FamilyFileChunkHead first;
    std::memcpy(&first, main->SentOf(FAMILY_SUB_FILE)[0].body.data(), sizeof first);
    EXPECT_EQ(std::to_string(first.uIdLow), id);
    EXPECT_EQ(first.uTo, kFamily);
    EXPECT_EQ(first.bKind, 1);
    // And it shows in the own view under the own name.
    EXPECT_NE(ViewText().find(L"阿珍"), std::wstring::npos);
    EXPECT_NE(ViewText().find(L"晚上好"), std::wstring::npos);
}

}  // namespace
