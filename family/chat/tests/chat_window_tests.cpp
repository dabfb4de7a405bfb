// The family chat window driven as a user and a server drive it: the real module and window,
// the real stand-in family server over loopback, real rich edits and the real picture server.
#include "ChatRig.h"

#include <gdiplus.h>
#include <textserv.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "family/chat/RichEditOps.h"
#include "family/ui/ChatHelpers.h"
#include "family/markup/MarkupBuilders.h"
#include "family/markup/MarkupParser.h"
#include "logicbase/XClientCommon.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/support/ScreenShot.h"

using namespace chattest;
using namespace DuiLib;
using markup::Text;

namespace {

// A chat id is 0 for the family chat and the partner's user id for a private one, so kOther serves
// below both as a sender and as the id of the chat with that user. kFamily is the receiver number
// on the wire, not a chat id: family texts are cached under 0.
constexpr uint32_t kMember = 10003;   // 阿珍, a member of family 1 (龙腾四海)
constexpr uint32_t kMaster = 10002;   // 族长老王, its master
constexpr uint32_t kOther = 10005;    // 月下独酌, another member
constexpr uint32_t kFamily = 1;

// GDI+ must be running before this is called. The encoder is chosen by MIME type, so the extension
// of the path has no say in the format written. A type that no installed encoder offers gives
// false, as does a failed save.
bool WriteImage(const std::wstring& path, const wchar_t* mime, int cx, int cy, Gdiplus::ARGB colour) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // The size is in bytes and exceeds count times the struct size, because the strings the
    // entries point to lie in the same block. The buffer must therefore outlive every use of
    // codecs.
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

// Binary mode keeps each byte, which the comparisons of pictures need. A file that cannot be
// opened gives an empty string, not an error.
std::string FileBytes(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
int CountOf(const std::wstring& text, const std::wstring& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Takes a pointer to an HWND through the LPARAM and writes it only on a match, so the caller must
// set it to null first. Enumeration is never stopped, so the last visible window whose class name
// contains "Menu" wins.
BOOL CALLBACK FindMenu(HWND h, LPARAM l) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (IsWindowVisible(h) && wcsstr(cls, L"Menu")) *reinterpret_cast<HWND*>(l) = h;
    return TRUE;
}

class ChatWindow : public ChatRig {
protected:
    // Logs in, opens the window and then forgets the messages sent, dispatched and received so
    // far, so a test counts from zero. Tips, timers, sounds and manager messages are not cleared
    // here; tests that count those clear them as needed. The tweak is handed to the login, which
    // lets a test change the seed, for example a user's name.
    void Open(uint32_t user = kMember, const wchar_t* nick = L"阿珍",
              const std::function<void(FamilySeed&)>& tweak = nullptr) {
        Login(user, nick, tweak);
        Chat().OpenChatWindow();
        Pump(100);
        ASSERT_TRUE(Chat().IsChatWindowShown());
        main->sent.clear();
        Rec().dispatched.clear();
        Rec().chatTexts.clear();
    }
    int Objects(CRichEditUI* edit) { return edit->GetObjectCount(); }
    // The index is a position in the face list, not the face's id. The id and number go into the
    // object along with the file, and they are what sets a face apart from a picture, which passes
    // -1 for both.
    void InsertFace(int index) {
        const FamilyUi::FaceItem* face = Chat().Faces().At(size_t(index));
        ASSERT_TRUE(face);
        ASSERT_TRUE(chat::InsertPicture(Chat().InputEdit(), Chat().MarkupWindow(), chat::Utf16(face->file), face->id,
                                        face->number));
    }
    // Writes a 48 by 36 PNG beside the program. A returned value rules out ASSERT here, so a
    // failed write is recorded and the path is returned all the same.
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
    // Type 0 sends on Enter and breaks the line on Ctrl+Enter, type 1 swaps the two, and Alt+S
    // sends under both. Alt combinations arrive as WM_SYSKEYDOWN, hence the message in each row.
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
        // The clock belongs to the test rig. Two seconds put each case past the one-second rule
        // between sends to one chat, so a missing send can only come from the key handling.
        Rec().now += 2000;
        main->sent.clear();
        Key(c.msg, c.key, c.ctrl);
        EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_EQ(InputText(), L"");
        } else {
            // A rich edit keeps a line break as a lone carriage return, so that is what follows
            // the text when the key broke the line and did not send.
            EXPECT_NE(InputText().find(L"你好\r"), std::wstring::npos) << Narrow(InputText());
        }
    }
}

TEST_F(ChatWindow, AltCClosesTheChatAndCtrlVPastesTextOnly) {
    Open();
    Type(L"按钮发送");
    ASSERT_TRUE(UITest::Click(&Pm(), L"ButtonUI_SendMsg"));
    EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 1u);
    Chat().OpenChatItem(kOther);
    Chat().SelectChat(kOther);
    ASSERT_EQ(Chat().GetCurChatID(), int(kOther));
    // The keys below go to the focused control, and selecting a chat is not relied on to put the
    // focus in the input box.
    Chat().InputEdit()->SetFocus();
    Key(WM_SYSKEYDOWN, 'C');
    // Alt+C removes the row of the current chat and leaves the window open on the family chat, the
    // one remaining row.
    EXPECT_EQ(Chat().FindRow(kOther), nullptr);
    EXPECT_EQ(Chat().GetCurChatID(), 0);

    // The clipboard holds a text and a picture: only the text arrives.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const wchar_t text[] = L"剪贴板文字";
    // The clipboard takes only movable memory, and sizeof counts the closing null that
    // CF_UNICODETEXT needs. Once SetClipboardData succeeds, the system owns the block, so it is
    // not freed here.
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
    // The bitmap would have arrived as an embedded object, so a count of zero shows that it was
    // left out and not merely that the text came through.
    EXPECT_EQ(Objects(Chat().InputEdit()), 0);
}

// ------------------------------------------------------------------ limits

TEST_F(ChatWindow, FacesAndPicturesAreCountedTheFacesTipFirst) {
    Open();
    const std::wstring a = Picture(L"limit_a.png"), b = Picture(L"limit_b.png"), c = Picture(L"limit_c.png");
    // The limits are inclusive: 20 faces with 2 pictures pass, while one more of either kind is
    // refused. The last row breaks both limits and expects the tip for faces, which fixes the
    // order of the two checks.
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
        // Ten different faces are used over and over, so 21 insertions hold only 10 distinct ones.
        // What is counted is therefore each face in the box, not each kind.
        for (int i = 0; i < k.faces; ++i) InsertFace(i % 10);
        const std::wstring paths[] = {a, b, c};
        for (int i = 0; i < k.pictures; ++i) InsertPicture(paths[i]);
        // In the last case this is 21 + 3 = 24. A refused send must leave all of these objects in
        // the box so the user can delete some and try again.
        const int before = Objects(Chat().InputEdit());
        const std::wstring view = ViewText();
        // Five seconds pass before each try, so a refusal comes from the counts and not from the
        // pause required between sends.
        Rec().now += 5000;
        main->sent.clear();
        EXPECT_EQ(Chat().SendChatMessage(), k.tip == nullptr);
        if (k.tip) {
            EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
            EXPECT_NE(ViewText().find(k.tip), std::wstring::npos);
            EXPECT_EQ(Objects(Chat().InputEdit()), before);   // the input stays as it was
        } else {
            ASSERT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 1u);
            // Pictures may go out after the text, so one chunk already sent or one task still
            // queued is enough. Only when there is neither does the pump run, and it then waits
            // for two chunks.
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
        // Measures by really filling the input box and encoding it, so the box still holds the run
        // afterwards. The send below depends on that: the last call leaves exactly the run of
        // 1,598 bytes there.
        Chat().InputEdit()->SetText(L"");
        Type(run);
        const chat::EncodedContent e = chat::EncodeEditContent(Chat().InputEdit()->GetTextServices(), 0);
        return Narrow(chat::Wide(e.markup)).size();
    };
    // Starts well below the limit and grows at the front, which keeps the Chinese character last.
    // Each "a" adds one byte, so the loop cannot jump over 1,598.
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
    // The length in the head counts the closing null: 1,598 bytes of text plus 1. With the 16
    // bytes of the head the whole body is 1,615 bytes.
    EXPECT_EQ(head.uLength, 1599u);
    EXPECT_EQ(s.body.size(), 16u + 1599u);
    EXPECT_EQ(s.body.back(), 0);
    // Text bytes 1,596 and 1,597 are the last two before the null, at offsets 1,612 and 1,613 of
    // the body. Finding the closing mark there shows that neither the mark nor the character
    // before it was cut.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s.body[16 + 1596]), 2), "\"]");
    // The stand-in took it and relayed it whole.
    EXPECT_TRUE(peer->WaitForLog("chat from 10003 to 1 length 1599"));

    // The accepted send emptied the box, so typing the run with one more "a" makes 1,599 bytes,
    // the first length over the limit.
    Type(L"a" + run);
    const std::wstring kept = InputText();
    // The clock moves on so that the length is the only ground for refusal. Without this the pause
    // rule could refuse the send and the tip looked for would be another one.
    Rec().now += 5000;
    main->sent.clear();
    EXPECT_FALSE(Chat().SendChatMessage());
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
    EXPECT_NE(ViewText().find(L"发送消息内容超长,请分条发送。"), std::wstring::npos);
    EXPECT_EQ(InputText(), kept);

    // The sending side never cuts a text either.
    EXPECT_FALSE(Chat().SendChatText(chat::Utf16(std::wstring(1599, L'b')), kFamily, 1));
    // The list was cleared before the refused send above, so this covers both refusals: neither
    // the window nor the direct call put a shortened text on the wire.
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_CHAT).empty());
}

TEST_F(ChatWindow, SendsToOneChatNeedASecondBetweenThemAndOtherChatsDoNotCount) {
    Open();
    Chat().OpenChatItem(kOther);
    // Makes one complete try in the given chat and returns whether it was accepted. The list of
    // sent messages is cleared first, so the count speaks of this try alone and must agree with
    // the result.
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
    // At 999 ms the wait is one short of the 1,000 needed, so the try fails and the typed text
    // stays in the box.
    Rec().now += 999;
    EXPECT_FALSE(send(0));
    EXPECT_EQ(InputText(), L"快");
    EXPECT_NE(ViewText().find(L"发送失败，发送太频繁!"), std::wstring::npos);
    EXPECT_TRUE(send(kOther));   // another chat
    Rec().now += 1;              // 1,000 ms after the first accepted send
    // The pause runs from the last accepted send to this chat. The refused try and the send to the
    // other chat both happened 1 ms ago, so if either restarted the wait this one would fail.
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
    // The text starts right after the 16 bytes of the head and is read up to its null. The next
    // check then compares that length, plus one for the null, with the one announced in the head.
    const std::string text(reinterpret_cast<const char*>(s.body.data()) + 16);
    EXPECT_EQ(head.uLength, text.size() + 1);
    // The expected bytes are built with the same function that makes text items, so the check
    // covers the place of the run, first in the payload, without spelling out the markup by hand.
    const std::string run = Narrow(chat::Wide(markup::MakeTextItem(0, u"晚上好", 0)));
    EXPECT_EQ(text.compare(0, run.size(), run), 0) << text;
    EXPECT_NE(text.find("/f[\""), std::string::npos);
    const size_t picAt = text.find("/c[\"");
    ASSERT_NE(picAt, std::string::npos);
    // The opening mark is 4 characters long, so the id starts at picAt + 4 and ends before the
    // next closing mark. With the mark at 30 and its end at 39, the length is 39 - 30 - 4 = 5
    // digits.
    const std::string id = text.substr(picAt + 4, text.find("\"]", picAt) - picAt - 4);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), ::isdigit)) << id;   // an id, never the path
    EXPECT_EQ(text.find("wire_pic"), std::string::npos);
    // Then the picture's chunks, under that id, after the text.
    ASSERT_TRUE(PumpUntil([&] {
        // The chunks go out while messages are pumped, so the newest one is looked at on each turn
        // until it carries the last-chunk flag. An empty list must be handled first, since back()
        // on it is undefined.
        auto chunks = main->SentOf(FAMILY_SUB_FILE);
        if (chunks.empty()) return false;
        FamilyFileChunkHead c;
        std::memcpy(&c, chunks.back().body.data(), sizeof c);
        return c.bLast == 1;
    }));
    FamilyFileChunkHead first;
    std::memcpy(&first, main->SentOf(FAMILY_SUB_FILE)[0].body.data(), sizeof first);
    // The receiver can match the file to its place in the text only by this number, so the id in
    // the chunk head must be the one written in the picture item.
    EXPECT_EQ(std::to_string(first.uIdLow), id);
    EXPECT_EQ(first.uTo, kFamily);
    EXPECT_EQ(first.bKind, 1);
    // And it shows in the own view under the own name.
    EXPECT_NE(ViewText().find(L"阿珍"), std::wstring::npos);
    EXPECT_NE(ViewText().find(L"晚上好"), std::wstring::npos);
}

// ------------------------------------------------------------------ dispatch

TEST_F(ChatWindow, TheOwnEchoAnotherFamilysTextAndAPrivateTextForSomebodyElseAreDropped) {
    Open();
    // The numbers after "deliver" are the connection it goes to, the sender, the receiver and the
    // group flag. Each of the five lines breaks one rule of who may be heard, and each carries its
    // own text so that a leak can be told apart.
    const size_t before = Cached(0).size();
    Command("deliver 10003 10003 1 1 我自己的回声");      // the own family text comes back
    Command("deliver 10003 10004 2 1 别的家族");         // family 2's text
    Command("deliver 10003 10005 10009 0 给别人的私聊");  // private, for 10009
    // Private texts from senders whose chat id would be the family chat (0) or "no chat" (-1).
    Command("deliver 10003 0 10003 0 零号发来的私聊");
    // 4294967295 is the largest 32-bit unsigned value and turns into -1 when taken as a signed
    // chat id.
    Command("deliver 10003 4294967295 10003 0 负一号发来的私聊");
    // Something absent can be checked only after the messages have surely been handled. All five
    // must reach the dispatch, which shows that they are well formed and are dropped later,
    // because of whom they concern.
    ASSERT_TRUE(PumpUntil([&] { return main->delivered >= 5 && Rec().dispatched.size() >= 5; }));
    Pump(50);
    EXPECT_EQ(Cached(0).size(), before);
    EXPECT_TRUE(Cached(kOther).empty());
    EXPECT_TRUE(Cached(10009).empty());
    EXPECT_TRUE(Cached(-1).empty());
    EXPECT_EQ(ViewText().find(L"发来的私聊"), std::wstring::npos);
    // An unread count, a manager message or a sound would each tell the user of a text that was
    // dropped, so all of them must stay untouched along with the cache and the view.
    EXPECT_EQ(Chat().GetUnreadTotal(), 0);
    EXPECT_EQ(ViewText().find(L"回声"), std::wstring::npos);
    EXPECT_EQ(ViewText().find(L"别的家族"), std::wstring::npos);
    EXPECT_EQ(manager.Count(LOGIC_ID_MAIN, LMS_FAMILY_NEW_CHAT_MSG), 0);
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(ChatWindow, ATextOfTheCurrentChatShowsAndOneOfAnotherChatIsCachedWithUnreadAndMessage57) {
    Open();
    Command("say 10005 大家晚上好");
    ASSERT_TRUE(PumpUntil([&] { return ViewText().find(L"大家晚上好") != std::wstring::npos; }));
    EXPECT_NE(ViewText().find(L"月下独酌"), std::wstring::npos);
    ASSERT_FALSE(Cached(0).empty());
    EXPECT_NE(chat::Wide(Cached(0).back()).find(L"大家晚上好"), std::wstring::npos);
    EXPECT_EQ(Chat().GetUnreadTotal(), 0);

    // A private text while the family chat is current: a row with its unread count.
    manager.logic.clear();
    Command("whisper 10005 10003 悄悄话");
    ASSERT_TRUE(PumpUntil([&] { return Chat().UnreadOf(kOther) == 1; }));
    EXPECT_EQ(ViewText().find(L"悄悄话"), std::wstring::npos);
    ASSERT_EQ(Cached(kOther).size(), 1u);
    EXPECT_NE(chat::Wide(Cached(kOther)[0]).find(L"悄悄话"), std::wstring::npos);
    const ChatListItem* row = Chat().FindRow(kOther);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->child[ChatListItem::UnreadCount]->IsVisible());
    EXPECT_EQ(std::wstring(row->child[ChatListItem::UnreadCount]->GetText().GetData()), L"1");
    EXPECT_EQ(manager.Count(LOGIC_ID_MAIN, LMS_FAMILY_NEW_CHAT_MSG), 1);
    // With the chat window showing, only the main logic is told. The hall gets the message too
    // once the window is hidden, as the second half of the test checks.
    EXPECT_EQ(manager.Count(LOGIC_ID_HALL, LMS_FAMILY_NEW_CHAT_MSG), 0);
    SaveShot(L"family_chat_rows");

    // Hidden: 57 goes to the hall as well; selecting the chat clears its count and shows it.
    Chat().HideChatWindow();
    manager.logic.clear();
    Command("whisper 10005 10003 再来一句");
    // The first private text was never looked at, so the count goes on from 1 to 2 and does not
    // restart when the window is hidden.
    ASSERT_TRUE(PumpUntil([&] { return Chat().UnreadOf(kOther) == 2; }));
    EXPECT_EQ(manager.Count(LOGIC_ID_MAIN, LMS_FAMILY_NEW_CHAT_MSG), 1);
    EXPECT_EQ(manager.Count(LOGIC_ID_HALL, LMS_FAMILY_NEW_CHAT_MSG), 1);
    Chat().OpenChatWindow();
    Pump(50);
    EXPECT_EQ(Chat().GetCurChatID(), int(kOther));   // the first chat with unread texts
    EXPECT_EQ(Chat().UnreadOf(kOther), 0);
    // Both texts arrived while another chat was current and were only cached. Seeing them now
    // shows that selecting a chat fills the view from its cache.
    EXPECT_NE(ViewText().find(L"悄悄话"), std::wstring::npos);
    EXPECT_NE(ViewText().find(L"再来一句"), std::wstring::npos);
    SaveShot(L"family_chat_private");
}

TEST_F(ChatWindow, AClickOnTheRowOfSomebodyOutsideTheFamilyShowsTheirTextsAndClearsTheCount) {
    Open();
    constexpr uint32_t kStranger = 20001;   // in no family of the seed
    Command("whisper 20001 10003 你好，我想加入");
    ASSERT_TRUE(PumpUntil([&] { return Chat().UnreadOf(kStranger) == 1; }));
    const ChatListItem* row = Chat().FindRow(kStranger);
    ASSERT_TRUE(row);
    // The row was created just now, when the text arrived. Without a layout pass its rectangle may
    // not be set yet, and the centre taken from it would miss the row.
    Pm().UpdateLayout();
    // A real click of the mouse on the row, through the window.
    const POINT at = DuiLib::UITest::Center(row->child[ChatListItem::Select]);
    SendMessageW(Chat().GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(Chat().GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(Chat().GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    Pump(50);
    EXPECT_EQ(Chat().GetCurChatID(), int(kStranger));
    EXPECT_EQ(Chat().UnreadOf(kStranger), 0);
    // The row pointer was taken before the click, so this relies on the selection updating the row
    // in place and not building a new one.
    EXPECT_FALSE(row->child[ChatListItem::UnreadCount]->IsVisible());
    EXPECT_NE(ViewText().find(L"你好，我想加入"), std::wstring::npos);
    EXPECT_FALSE(Pm().FindControl(L"hor_group_chat_right")->IsVisible());
    SaveShot(L"family_chat_stranger");
}

TEST_F(ChatWindow, ServerAnswersOfTheChatShowAsTipsAndFillTheStore) {
    Open();
    // The first number after "send" is the sub id of the answer and the second its code. Code 3
    // must come back in the text of the tip.
    Command("send 15 3");
    ASSERT_TRUE(PumpUntil([&] { return !Rec().tips.empty(); }));
    EXPECT_EQ(Rec().tips.back(), L"设置公告信息失败 code:3");
    Command("send 16");
    ASSERT_TRUE(PumpUntil([&] {
        FamilyGroupRecord g;
        return store->GetGroup(kFamily, g) && std::string(g.szNotice) == Narrow(L"新公告");
    }));
    // 20 shows in the chat of the text: the family's here.
    Command("send 20");
    ASSERT_TRUE(PumpUntil([&] { return ViewText().find(L"发送失败，发送太频繁") != std::wstring::npos; }));
    // The server's refusal ends without an exclamation mark, while the window's own tip for
    // sending too fast has one. This shows that the line came from answer 20 and not from the
    // local check.
    EXPECT_EQ(ViewText().find(L"发送失败，发送太频繁!"), std::wstring::npos);
    // A refused private text lands in that chat.
    Chat().OpenChatItem(kOther);
    Command("chat-refuse on");
    Chat().SelectChat(kOther);
    Type(L"私聊");
    // Five seconds satisfy the local pause rule, so the text really leaves and the refusal is the
    // server's.
    Rec().now += 5000;
    ASSERT_TRUE(Chat().SendChatMessage());
    ASSERT_TRUE(PumpUntil([&] { return CountOf(ViewText(), L"发送失败，发送太频繁") == 1; }));
    Chat().SelectChat(0);
    // The one line here is from the answer 20 sent earlier. A second would mean that the refusal
    // of the private text had also been put into the family chat.
    EXPECT_EQ(CountOf(ViewText(), L"发送失败，发送太频繁"), 1);
    // 21: kind 1 for a member is the join tip on the main window; kind 3 stops the sends to that user.
    Rec().tips.clear();
    Command("send 21");
    ASSERT_TRUE(PumpUntil([&] { return !Rec().tips.empty(); }));
    EXPECT_EQ(Rec().tips.back(), L"您成功发送请求加入消息，请耐心等待族长通过！");
    Command("notify 10003 3");
    ASSERT_TRUE(PumpUntil([&] { return !Rec().dispatched.empty() && Rec().dispatched.back().first == 21; }));
    // 27: code 0 fails with its code, 2 stores the flag; 28 stores it too.
    Rec().tips.clear();
    Command("send 27 0");
    ASSERT_TRUE(PumpUntil([&] { return !Rec().tips.empty(); }));
    EXPECT_EQ(Rec().tips.back(), L"设置自动同意消息失败 code:0");
    Command("send 27 2");
    Command("send 28");
    ASSERT_TRUE(PumpUntil([&] {
        // 28 is sent last on the same connection, so once it has been dispatched the 27 before it
        // has been handled as well.
        return std::count_if(Rec().dispatched.begin(), Rec().dispatched.end(), [](auto& d) { return d.first == 28; }) > 0;
    }));
    uint8_t flag = 9;
    EXPECT_TRUE(store->GetAutoAgree(kFamily, flag));
}

TEST_F(ChatWindow, MalformedChatMessagesAreDroppedWithoutEffect) {
    Open();
    for (const char* what : {"size-short", "size-long", "zero", "too-long", "unterminated", "refused-size", "chunk-size"}) {
        SCOPED_TRACE(what);
        // Nothing visible follows a dropped message, so the count of delivered ones is the sign
        // that it has arrived. It is read before each command because it keeps growing over the
        // loop.
        const size_t before = main->delivered;
        Command(std::string("chat-malformed ") + what + " 10003");
        ASSERT_TRUE(PumpUntil([&] { return main->delivered > before; }));
    }
    Pump(50);
    EXPECT_TRUE(Rec().dispatched.empty());   // the validator let none of them through
    EXPECT_EQ(ViewText().find(L"bad"), std::wstring::npos);
    EXPECT_EQ(Chat().GetUnreadTotal(), 0);
    // The stand-in drops a text whose sender is not its connection's user, and broken sizes.
    const std::vector<uint8_t> forged = [] {
        // The fields are sender, receiver, group flag and length. The length of 2 covers the "x"
        // written at offset 16 and the null already there, which makes a well-formed body of 18
        // bytes whose only error is its sender.
        FamilyChatHead h{10005, 1, 1, 2};
        std::vector<uint8_t> b(sizeof h + 2, 0);
        std::memcpy(b.data(), &h, sizeof h);
        b[16] = 'x';
        return b;
    }();
    // Sending through the socket directly goes around the chat module, which would put its own
    // user id into the head.
    main->SendData(kFamilySocket, forged.data(), int(forged.size()), FAMILY_MAIN_ID, FAMILY_SUB_CHAT, 0, 0);
    EXPECT_TRUE(peer->WaitForLog("dropped chat: sender 10005"));
    std::vector<uint8_t> longer = forged;
    // The sender is the first field, so overwriting four bytes turns the text into one from the
    // own user. It passes that test, and the extra byte makes 19 bytes where a length of 2 calls
    // for 18. The logged size of 43 is 24 more than this body.
    std::memcpy(longer.data(), &me, 4);
    longer.push_back(0);
    main->SendData(kFamilySocket, longer.data(), int(longer.size()), FAMILY_MAIN_ID, FAMILY_SUB_CHAT, 0, 0);
    EXPECT_TRUE(peer->WaitForLog("dropped chat: size 43 length 2"));
}

// ------------------------------------------------------------------ rows

TEST_F(ChatWindow, RowsKeepTheOpenOrderTheMasterComesSecondAndTheWindowFollowsTheirNumber) {
    Open();
    RECT rc;
    GetWindowRect(Chat().GetHWND(), &rc);
    // With the family's row alone the list on the left is hidden and the window is 658 wide. A
    // second row shows the list and widens it by 118 to 776.
    EXPECT_EQ(rc.right - rc.left, 658);
    EXPECT_EQ(rc.bottom - rc.top, 547);
    EXPECT_FALSE(Chat().LeftPanel()->IsVisible());
    Chat().OpenChatItem(kOther);
    Chat().OpenChatItem(10009);
    GetWindowRect(Chat().GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, 776);
    EXPECT_TRUE(Chat().LeftPanel()->IsVisible());
    auto order = [&] {
        std::vector<int> ids;
        // The tag of a row holds its chat id, so the order on screen can be read as a list of
        // numbers.
        for (int i = 0; i < Chat().ChatList()->GetCount(); ++i) ids.push_back(int(Chat().ChatList()->GetItemAt(i)->GetTag()));
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{0, int(kOther), 10009}));
    Chat().OpenChatItem(kMaster);   // the master's row goes behind the family's
    EXPECT_EQ(order(), (std::vector<int>{0, int(kMaster), int(kOther), 10009}));
    SaveShot(L"family_chat_four_rows");

    // Deleting the current row selects the lowest id.
    Chat().SelectChat(10009);
    Chat().DeleteChatItem(10009);
    EXPECT_EQ(Chat().GetCurChatID(), 0);
    Chat().SelectChat(0);
    Chat().DeleteChatItem(0);
    // Of the rows left, 10002 and 10005, the lowest id is taken. The family chat has id 0, so it
    // is the choice whenever its row is still there.
    EXPECT_EQ(Chat().GetCurChatID(), int(kMaster));
    Chat().DeleteChatItem(kMaster);
    GetWindowRect(Chat().GetHWND(), &rc);
    // One row is left and it is a private one, yet the window shrinks again. The number of rows
    // decides the width, not whose they are.
    EXPECT_EQ(rc.right - rc.left, 658);
    EXPECT_FALSE(Chat().LeftPanel()->IsVisible());
    EXPECT_TRUE(Chat().IsChatWindowShown());
    Chat().DeleteChatItem(kOther);   // the last row
    EXPECT_FALSE(Chat().IsChatWindowShown());
    Chat().DeleteChatItem(kOther);   // missing: logged, nothing else
    EXPECT_EQ(Chat().RowCount(), 0u);
}

TEST_F(ChatWindow, CaptionDoubleClickMaximizeRestoreAndCloseHide) {
    Open();
    CControlUI* max = Pm().FindControl(L"btn_max");
    CControlUI* restore = Pm().FindControl(L"btn_restore");
    // A double click on the caption sends the command with the hit-test value in its low four
    // bits, here 2 for the caption. A plain comparison with SC_MAXIMIZE would miss it; the bits
    // have to be masked off.
    SendMessageW(Chat().GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE + 2, 0);
    EXPECT_FALSE(max->IsVisible());
    EXPECT_TRUE(restore->IsVisible());
    SendMessageW(Chat().GetHWND(), WM_SYSCOMMAND, SC_RESTORE + 2, 0);
    EXPECT_TRUE(max->IsVisible());
    EXPECT_FALSE(restore->IsVisible());
    SendMessageW(Chat().GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(Chat().IsChatWindowShown());
    EXPECT_TRUE(IsWindow(Chat().GetHWND()));   // a close never destroys it
    // By default WM_CLOSE destroys a window. The chat window has to survive it too, since it is
    // reopened later with its chats.
    SendMessageW(Chat().GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(Chat().GetHWND()));
}

TEST_F(ChatWindow, The81stMessageOfAChatLeaves51AndTheViewShowsThem) {
    Open();
    // Eighty messages are the most that a chat holds without a trim, so the count of trims is
    // taken only after this loop.
    for (int i = 1; i <= 80; ++i) Chat().AddToMessageCache(markup::BuildSystemLine(u"行" + markup::Decimal(i)), 0);
    EXPECT_EQ(Cached(0).size(), 80u);
    const size_t trims = Chat().TrimCount();
    Chat().AddToMessageCache(markup::BuildSystemLine(u"行81"), 0);
    // The 81st message sets off the trim, which drops the oldest 30: 81 - 30 = 51. The first one
    // kept is therefore number 31.
    ASSERT_EQ(Cached(0).size(), 51u);
    EXPECT_EQ(Chat().TrimCount(), trims + 1);
    EXPECT_NE(chat::Wide(Cached(0).front()).find(L"行31"), std::wstring::npos);
    EXPECT_EQ(ViewText().find(L"行30\r"), std::wstring::npos);
    EXPECT_NE(ViewText().find(L"行31"), std::wstring::npos);
    // The first and the last hit are the same place, so the new line is there once. A trim that
    // redrew the cache and then also appended the message would show it twice.
    EXPECT_EQ(ViewText().find(L"行81"), ViewText().rfind(L"行81"));
}

// What the message view shows: its text, its objects in order (id and file), and each
// paragraph's indent and first colour.
struct ViewShown {
    std::wstring text;
    std::vector<std::pair<int, std::wstring>> objects;
    std::vector<std::pair<LONG, COLORREF>> paragraphs;
    std::vector<zq::ComPtr<IUnknown>> held;   // keeps each object, so no later one takes its address
};

// Reads the view through its selection and its objects. The text must be the current text of this
// same view, because offsets into it are used as character positions there.
ViewShown ShownIn(CRichEditUI* view, const std::wstring& text) {
    ViewShown shown;
    shown.text = text;
    for (int i = 0; i < view->GetObjectCount(); ++i) {
        REOBJECT ro = {};
        ro.cbStruct = sizeof ro;
        if (!view->GetObjectAt(i, &ro, REO_GETOBJ_POLEOBJ) || !ro.poleobj) continue;
        zq::ComPtr<IImageOleObject> p;
        ro.poleobj->QueryInterface(IID_IImageOleObject, p.put_void());
        zq::ComPtr<IUnknown> unknown;
        // COM promises a stable address only for IUnknown, so this pointer and no other interface
        // is used to tell whether two objects are the same one.
        ro.poleobj->QueryInterface(IID_IUnknown, unknown.put_void());
        // GetObjectAt hands out a counted reference. It is released once the queries are done,
        // while the pointer in held keeps the object alive.
        ro.poleobj->Release();
        int id = 0;
        BSTR path = nullptr;
        if (p) p->GetId(&id);
        if (p && p->GetFilePath(&path) == S_OK && path) {
            // Each object that is read adds one entry here and one to held, even when it has no
            // path. That keeps the two lists in step, and the tests compare them by index.
            shown.objects.emplace_back(id, std::wstring(path));
            SysFreeString(path);
        } else {
            shown.objects.emplace_back(id, L"");
        }
        shown.held.push_back(unknown);
    }
    // Steps from the start of one paragraph to the next: for "ab\rcd\r" the starts are 0 and 3,
    // and the next value, 6, is the end. If the last paragraph has no carriage return, the break
    // is needed, since npos + 1 is 0 and the loop would begin again.
    for (size_t at = 0; at < text.size(); at = text.find(L'\r', at) + 1) {
        view->SetSel(long(at), long(at));
        PARAFORMAT2 pf = {};
        pf.cbSize = sizeof pf;
        view->GetParaFormat(pf);
        // The paragraph's indent can be read at a bare caret, but a colour needs a character. One
        // is selected so that a paragraph of several colours gives its first.
        view->SetSel(long(at), long(at) + 1);
        CHARFORMAT2 cf = {};
        cf.cbSize = sizeof cf;
        view->GetSelectionCharFormat(cf);
        shown.paragraphs.emplace_back(pf.dxStartIndent, cf.crTextColor);
        if (text.find(L'\r', at) == std::wstring::npos) break;
    }
    view->SetSel(-1, -1);
    return shown;
}

TEST_F(ChatWindow, ATrimCutsTheDroppedMessagesOffTheViewAndShowsWhatARebuildShows) {
    Open();
    Chat().OpenChatItem(kOther);   // a chat to switch to and back: a full rebuild
    const std::wstring fixture = ProgramDir() + L"trim_fixture.jpg";
    ASSERT_TRUE(WriteImage(fixture, L"image/jpeg", 90, 60, 0xFF40A060));
    // Dropped by the trim: a tip, a face, and 28 lines.
    Chat().ShowSystemTip(L"第一条提示", 0);
    Command("say 10005 /f[\"002\"]早上好");
    ASSERT_TRUE(PumpUntil([&] { return Rec().chatTexts.size() >= 1; }));
    // With the tip and the text with a face these make 1 + 1 + 28 = 30 messages, exactly what one
    // trim drops.
    for (int i = 1; i <= 28; ++i) Chat().ShowSystemTip(L"行" + std::to_wstring(i), 0);
    // Kept: styled runs with two faces and a picture whose file arrived, a tip, and more lines.
    Command("say-styled 10005 " + Narrow(fixture));
    ASSERT_TRUE(PumpUntil([&] {
        // The picture object exists before its file does, so its presence is not enough. The wait
        // ends when the received file holds the same bytes as the fixture.
        for (const auto& o : ShownIn(Chat().DisplayEdit(), ViewText()).objects) {
            if (o.second.find(L"ZqIM_") != std::wstring::npos && FileBytes(o.second) == FileBytes(fixture)) return true;
        }
        return false;
    }));
    Chat().ShowSystemTip(L"保留的提示", 0);
    // The picture was loaded into its object in place: a rebuild makes the view known again.
    Chat().SelectChat(kOther);
    Chat().SelectChat(0);
    // Fills up to the size of the cache and not by a fixed number, so the next message is surely
    // the 81st.
    for (int i = 1; Cached(0).size() < 80; ++i) Chat().ShowSystemTip(L"后来" + std::to_wstring(i), 0);
    const ViewShown before = ShownIn(Chat().DisplayEdit(), ViewText());
    const size_t trims = Chat().TrimCount();

    Chat().ShowSystemTip(L"第81条", 0);
    ASSERT_EQ(Chat().TrimCount(), trims + 1);
    ASSERT_EQ(Cached(0).size(), 51u);
    const ViewShown cut = ShownIn(Chat().DisplayEdit(), ViewText());
    ASSERT_EQ(before.objects.size(), 4u);   // a face, then two faces and the picture, none added
    ASSERT_EQ(cut.objects.size(), 3u);
    // The kept objects are the ones shown before: cut off, not rendered again.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cut.held[i].get(), before.held[i + 1].get()) << i;
    EXPECT_EQ(cut.text.find(L"第一条提示"), std::wstring::npos);
    EXPECT_EQ(cut.text.find(L"早上好"), std::wstring::npos);
    EXPECT_EQ(cut.text.find(L"行28\r"), std::wstring::npos);
    EXPECT_NE(cut.text.find(L"保留的提示"), std::wstring::npos);

    Chat().SelectChat(kOther);
    Chat().SelectChat(0);
    const ViewShown rebuilt = ShownIn(Chat().DisplayEdit(), ViewText());
    // The trim works on the view alone and never redraws it, so it could drift away from the
    // cache. A rebuild from the cache must give the same text, objects, indents and colours.
    EXPECT_EQ(cut.text, rebuilt.text);
    EXPECT_EQ(cut.objects, rebuilt.objects);
    EXPECT_EQ(cut.paragraphs, rebuilt.paragraphs);
    EXPECT_NE(rebuilt.held[0].get(), cut.held[0].get());   // this one did render again
}

// ------------------------------------------------------------------ a burst

TEST_F(ChatWindow, ABurstOf1000TextsEndsWithTheLast70InOrder) {
    // Both runs cache the same messages, but only in the first does each trim also have to cut the
    // view.
    for (bool current : {true, false}) {
        SCOPED_TRACE(current ? "family chat current" : "another chat current");
        Open();
        if (!current) {
            Chat().OpenChatItem(kOther);
            Chat().SelectChat(kOther);
        }
        const size_t trims = Chat().TrimCount();
        sounds.played.clear();
        Command("burst 10005 1000");
        ASSERT_TRUE(PumpUntil([&] { return Rec().chatTexts.size() >= 1000; }, 120000));
        Pump(50);
        const std::vector<Text> cached = Cached(0);
        ASSERT_EQ(cached.size(), 70u);
        for (int i = 0; i < 70; ++i) {
            // The quotes and brackets around the number are part of the search, so that 93 or 9310
            // cannot pass for 931.
            const std::string number = "(\"" + std::to_string(931 + i) + "\")";
            ASSERT_NE(Narrow(chat::Wide(cached[size_t(i)])).find(number), std::string::npos) << i;
        }
        // The first trim comes at message 81 and then one after every 30 more: 1 + (1000 - 81) /
        // 30 = 31, the last at message 981. That leaves 51, and the 19 that follow make the 70
        // checked above, numbers 931 to 1000.
        EXPECT_EQ(Chat().TrimCount() - trims, 31u);
        for (int i = 0; i < 1000; ++i) {   // the dispatch saw every one, in order
            ASSERT_NE(Rec().chatTexts[size_t(i)].find("(\"" + std::to_string(i + 1) + "\")"), std::string::npos) << i;
        }
        // The test never moves the clock, so the whole burst falls within the ten seconds in which
        // the chat sound plays once.
        EXPECT_EQ(sounds.played.size(), 1u);
        const std::wstring view = ViewText();
        if (current) {
            EXPECT_EQ(view.find(L"第930条"), std::wstring::npos);
            const size_t first = view.find(L"第931条"), last = view.find(L"第1000条");
            EXPECT_NE(first, std::wstring::npos);
            EXPECT_NE(last, std::wstring::npos);
            EXPECT_LT(first, last);
            SaveShot(L"family_chat_burst");
        } else {
            // The count is of texts not yet seen, not of those still cached, so the trims do not
            // lower it.
            EXPECT_EQ(Chat().UnreadOf(0), 1000);
            EXPECT_EQ(view.find(L"条消息"), std::wstring::npos);
        }
        // The second run needs an empty cache and a new login, since the numbers above hold only
        // from an empty start. The rig is left set up at the end because the test framework tears
        // it down once more.
        TearDown();
        SetUp();
    }
}

// ------------------------------------------------------------------ hostile texts

TEST_F(ChatWindow, HostileNamesAndBodiesShowAsTextAndTouchNoFileOrServer) {
    HttpPeer http;
    const int port = http.Start(Narrow(ProgramDir()));
    ASSERT_GT(port, 0);
    Open(kMember, L"阿珍", [](FamilySeed& seed) {
        // The name itself carries a face item and the toolkit's own markup. It reaches the window
        // as a user's name from the server, so it must be escaped as strictly as a body.
        for (PeerUser& u : seed.users) {
            if (u.id == kOther) u.name = "/f[\"001\"]<b>{i x}";
        }
    });
    const std::string http1 = "/c[\"http://127.0.0.1:" + std::to_string(port) + "/x.gif\"]";
    // The first body begins with a closing mark, to end the item around it and start a new one
    // with a network path. The second names a local file, the third a picture on the test's own
    // web server.
    const std::string bodies[] = {"\"]/c[\"\\\\127.0.0.1\\s\\x.jpg\"]", "/c[\"C:\\Windows\\win.ini\"]", http1};
    for (const std::string& body : bodies) Command("say 10005 " + body);
    ASSERT_TRUE(PumpUntil([&] { return Rec().chatTexts.size() >= 3; }));
    Pump(100);
    const std::wstring view = ViewText();
    // A received picture item that names no picture id takes the place of a blank: three
    // messages, each with its name line, and nothing of the paths shows or loads.
    EXPECT_EQ(CountOf(view, L"/f[\"001\" ]<b>{i x}"), 3) << Narrow(view);   // the name, escaped
    EXPECT_EQ(view.find(L"win.ini"), std::wstring::npos);
    EXPECT_EQ(view.find(L"127.0.0.1"), std::wstring::npos);
    EXPECT_EQ(Objects(Chat().DisplayEdit()), 0);
    const std::wstring folder = ReceiveDir();
    // Every path asked of the file layer must lie in the receive folder. The comparison ignores
    // case, as Windows paths do, and covers just the length of the folder name.
    for (const std::wstring& asked : Files().asked) {
        EXPECT_EQ(_wcsnicmp(asked.c_str(), folder.c_str(), folder.size()), 0) << Narrow(asked);
    }
    // The server is running and could answer, so an empty list means that no request was made, not
    // that one failed.
    EXPECT_TRUE(http.Requests().empty());
    // The row shows the name as text, not as the toolkit's markup.
    Chat().OpenChatItem(kOther);
    const ChatListItem* row = Chat().FindRow(kOther);
    ASSERT_TRUE(row);
    // The toolkit reads a doubled "<" or "{" as the plain character, so the stored text has them
    // twice while the user sees one.
    EXPECT_NE(std::wstring(row->child[ChatListItem::Name]->GetText().GetData()).find(L"<<b>{{i x}"), std::wstring::npos);
    SaveShot(L"family_chat_hostile");

    // A typed picture item, sent now or by the timer, never uploads the file.
    const std::wstring local = Picture(L"typed_pic.png");
    Type(L"/c[\"" + local + L"\"]");
    Rec().now += 5000;
    main->sent.clear();
    ASSERT_TRUE(Chat().SendChatMessage());
    Pump(200);
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_FILE).empty());
    EXPECT_EQ(SentTexts().size(), 1u);
}

TEST_F(ChatWindow, ALinkOpensOnlyAReceivedFileAndADoubleClickOnlyAPicture) {
    Open();
    const std::wstring received = ReceiveDir() + L"ZqIM_42.jpg";
    ASSERT_TRUE(WriteImage(received, L"image/jpeg", 40, 30, 0xFF208040));
    // Stands in for a click: the text is set and the notification carries the range from the last
    // "打开" to the end. The handler gets only this range, so it has to find the path in the text
    // before it.
    auto clickLink = [&](const std::wstring& text) {
        Chat().DisplayEdit()->SetText(text.c_str());
        const long end = long(text.size());
        ENLINK link = {};
        link.msg = WM_LBUTTONUP;
        link.chrg.cpMin = long(text.rfind(L"打开"));
        link.chrg.cpMax = end;
        Pm().SendNotify(Chat().DisplayEdit(), L"link", 0, reinterpret_cast<LPARAM>(&link));
    };
    // Only the received file and its folder may open, and the link's words decide which. The
    // folder loses its closing backslash before the others are doubled. The last row begins with
    // the receive folder but climbs out of it, so comparing beginnings alone would not be enough.
    struct Case {
        std::wstring text;
        std::wstring opens;   // empty: nothing
    } cases[] = {
        {L"C:\\Windows\\System32\\cmd.exe 打开文件", L""},
        {L"\\\\127.0.0.1\\s\\x.jpg 打开文件", L""},
        {received + L" 打开文件", FamilyUi::DoubleBackslashes(received)},
        {received + L" 打开文件夹", FamilyUi::DoubleBackslashes(ReceiveDir().substr(0, ReceiveDir().size() - 1))},
        {ReceiveDir() + L"..\\..\\x.jpg 打开文件", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        Rec().opened.clear();
        clickLink(c.text);
        if (c.opens.empty()) EXPECT_TRUE(Rec().opened.empty());
        else EXPECT_EQ(Rec().opened, std::vector<std::wstring>{c.opens});
    }
}

// ------------------------------------------------------------------ sounds, switch, timed send

TEST_F(ChatWindow, TheChatSoundPlaysOnceIn10SecondsTheJoinSoundAlwaysAndTheSwitchFlips) {
    Open();
    Chat().PlayChatSound();
    Chat().PlayChatSound();
    Rec().now += 9999;
    Chat().PlayChatSound();
    Rec().now += 1;
    Chat().PlayChatSound();
    Chat().PlayJoinSound();
    Chat().PlayJoinSound();
    // The chat sound plays at 0 and at 10,000 ms, while the calls at 0 again and at 9,999 ms are
    // silent. The two join sounds have no such pause, so the total is 2 + 2 = 4, with the join
    // sounds at places 2 and 3.
    ASSERT_EQ(sounds.played.size(), 4u);
    EXPECT_NE(sounds.played[0].find("client\\Audio\\chat_msg.wav"), std::string::npos) << sounds.played[0];
    EXPECT_NE(sounds.played[2].find("recv_join.wav"), std::string::npos);
    // The played list records names only, so each file is looked up on disk to show that the sound
    // exists.
    for (const std::string& f : sounds.played) EXPECT_NE(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES) << f;

    CControlUI* button = Pm().FindControl(L"btn_Sound");
    ASSERT_TRUE(UITest::Click(&Pm(), L"btn_Sound"));
    EXPECT_FALSE(store->IsSoundOn());
    EXPECT_EQ(std::wstring(button->GetToolTip().GetData()), L"关闭声音");
    EXPECT_NE(std::wstring(button->GetBkImage()).find(L"icon_NoSound.png"), std::wstring::npos);
    // The join sound has no pause of its own, so with the count still at 4 only the switch can
    // have silenced it.
    Chat().PlayJoinSound();
    EXPECT_EQ(sounds.played.size(), 4u);
    ASSERT_TRUE(UITest::Click(&Pm(), L"btn_Sound"));
    EXPECT_TRUE(store->IsSoundOn());
    EXPECT_NE(std::wstring(button->GetBkImage()).find(L"icon_Sound.png"), std::wstring::npos);
}

TEST_F(ChatWindow, TimedSendIsTheMastersASub9EachTickUntilSwitchedOff) {
    Open();
    store->SetTimedSendInterval(5);
    store->SetTimedSendText(L"/c[\"C:\\x.png\"]定时");
    Chat().SetTimedSend(true);
    EXPECT_TRUE(Rec().timers.empty());   // a member has none
    // The role comes with the login, so the rig is torn down and built again before the master
    // signs in.
    TearDown();
    SetUp();
    Open(kMaster, L"族长老王");
    store->SetTimedSendInterval(5);
    store->SetTimedSendText(L"/c[\"" + Picture(L"timed.png") + L"\"]定时消息");
    Chat().SetTimedSend(true);
    ASSERT_EQ(Rec().timers.size(), 1u);
    // The interval is stored in seconds and the timer takes milliseconds: 5 becomes 5,000. The
    // entry recorded on switching off has 0 in the same place.
    EXPECT_EQ(Rec().timers[0], (std::pair<UINT, UINT>{TIMER_CHAT_TIMED_SEND, 5000}));
    // The ticks are sent by hand and the clock stands still between them. All three texts still go
    // out, so the timed send does not wait for the one-second pause that typed texts keep.
    for (int i = 0; i < 3; ++i) SendMessageW(Chat().GetHWND(), WM_TIMER, TIMER_CHAT_TIMED_SEND, 0);
    EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 3u);
    Pump(200);
    // The text names a picture that exists, but it was stored as plain text. No chunk may follow,
    // and the view shows no object for it either.
    EXPECT_TRUE(main->SentOf(FAMILY_SUB_FILE).empty());
    EXPECT_EQ(CountOf(ViewText(), L"定时消息"), 3);
    EXPECT_EQ(Objects(Chat().DisplayEdit()), 0);
    Chat().SetTimedSend(false);
    EXPECT_EQ(Rec().timers.back(), (std::pair<UINT, UINT>{TIMER_CHAT_TIMED_SEND, 0}));
    // A tick can still be waiting in the queue when the timer is stopped, so the handler has to
    // check the switch itself.
    SendMessageW(Chat().GetHWND(), WM_TIMER, TIMER_CHAT_TIMED_SEND, 0);
    EXPECT_EQ(main->SentOf(FAMILY_SUB_CHAT).size(), 3u);
}

// ------------------------------------------------------------------ screenshots and saving

TEST_F(ChatWindow, AScreenshotLandsInTheInputBoxAndSavingAPngCopiesOrConverts) {
    Open();
    const std::wstring shot = ReceiveDir() + L"ZqIM_Grablet1700000000.jpg";
    ASSERT_TRUE(WriteImage(shot, L"image/jpeg", 64, 48, 0xFFC04020));
    // The rig hands this file over as the result of the next capture, so no one has to mark an
    // area on the screen.
    Rec().grabletShots = {shot};
    ASSERT_TRUE(UITest::Click(&Pm(), L"btn_screenshots"));
    EXPECT_EQ(Objects(Chat().InputEdit()), 1);
    const chat::EncodedContent e = chat::EncodeEditContent(Chat().InputEdit()->GetTextServices(), 0);
    ASSERT_EQ(e.pictures.size(), 1u);
    EXPECT_EQ(chat::Wide(e.pictures[0]), shot);

    // A PNG in the view: saved as .png it is the same file, as .jpg a JPEG.
    const std::wstring png = Picture(L"save_src.png");
    Chat().DisplayEdit()->SetText(L"");
    ASSERT_TRUE(chat::InsertPicture(Chat().DisplayEdit(), Chat().MarkupWindow(), chat::Utf16(png), 7, -1));
    // The picture's rectangle is asked for below, so the view gets time to lay it out first.
    Pump(100);
    zq::ComPtr<IImageOleObject> picture;
    RECT rc = {};
    ASSERT_TRUE(chat::FindPictureById(Chat().DisplayEdit()->GetTextServices(), 7, picture));
    ASSERT_EQ(picture->GetRect(&rc), S_OK);
    // The middle of the rectangle is sure to lie on the picture, and the bar appears only when the
    // mouse is over one.
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    SendMessageW(Chat().GetHWND(), WM_MOUSEMOVE, 0, at);
    EXPECT_TRUE(IsWindowVisible(Chat().PictureBar().GetHWND()));
    SaveShot(L"family_chat_picture_bar");
    for (const wchar_t* ext : {L".png", L".jpg"}) {
        SCOPED_TRACE(Narrow(ext));
        Rec().saveAs = ProgramDir() + L"saved" + ext;
        // A file left by an earlier run would satisfy the checks even if nothing were saved now.
        DeleteFileW(Rec().saveAs.c_str());
        // The chosen menu entry travels in the control's user data, so it has to be set before the
        // notification goes out. The false makes the call synchronous, and the file can be read on
        // the next line.
        Chat().DisplayEdit()->SetUserData(L"Menu_SaveAs");
        Pm().SendNotify(Chat().DisplayEdit(), L"menu_msg", 0, 0, false);
        const std::string saved = FileBytes(Rec().saveAs);
        ASSERT_FALSE(saved.empty());
        // The extension of the chosen name decides. A PNG saved as .png must match byte for byte,
        // which only a plain copy ensures, while .jpg must begin with the three bytes of a JPEG.
        if (std::wstring(ext) == L".png") EXPECT_EQ(saved, FileBytes(png));
        else EXPECT_EQ(saved.substr(0, 3), "\xFF\xD8\xFF");
    }
}

// ------------------------------------------------------------------ what the user sees

TEST_F(ChatWindow, AStyledTextWithFacesAndAPictureShowsLoadingThenThePicture) {
    Open();
    const std::wstring fixture = ProgramDir() + L"styled_fixture.jpg";
    ASSERT_TRUE(WriteImage(fixture, L"image/jpeg", 120, 80, 0xFF2080C0));
    Chat().ShowSystemTip(L"欢迎来到家族聊天", 0);
    Command("say-styled 10005 " + Narrow(fixture));
    ASSERT_TRUE(PumpUntil([&] { return !Rec().chatTexts.empty(); }));
    // The text comes first: its picture shows the loading picture until the last chunk.
    ASSERT_TRUE(PumpUntil([&] {
        // Looks for an object whose file has the name of a received picture and the full content
        // of the fixture. The loading picture has neither, so it cannot end the wait early.
        zq::ComPtr<IImageOleObject> picture;
        for (int i = 0; i < Objects(Chat().DisplayEdit()); ++i) {
            REOBJECT ro = {};
            ro.cbStruct = sizeof ro;
            if (!Chat().DisplayEdit()->GetObjectAt(i, &ro, REO_GETOBJ_POLEOBJ) || !ro.poleobj) continue;
            zq::ComPtr<IImageOleObject> p;
            ro.poleobj->QueryInterface(IID_IImageOleObject, p.put_void());
            // The reference from GetObjectAt is given back here, before any of the returns and
            // continues below, so that no path leaks it.
            ro.poleobj->Release();
            BSTR path = nullptr;
            if (p && p->GetFilePath(&path) == S_OK && path) {
                const std::wstring file(path);
                SysFreeString(path);
                if (file.find(L"ZqIM_") != std::wstring::npos && FileBytes(file) == FileBytes(fixture)) return true;
            }
        }
        return false;
    }));
    // The picture took the place of the loading picture in the same object. Had it been added
    // beside it, there would be four.
    EXPECT_EQ(Objects(Chat().DisplayEdit()), 3);   // two faces and the picture
    EXPECT_NE(ViewText().find(L"今晚一起打比赛吧"), std::wstring::npos);
    Chat().ShowSystemTip(L"发送失败，发送太频繁", 0);
    Type(L"收到！");
    InsertFace(3);
    SaveShot(L"family_chat_family");

    // The picker above its button, and the two menus.
    ASSERT_TRUE(UITest::Click(&Pm(), L"btn_Face"));
    Pump(100);
    EXPECT_TRUE(IsWindowVisible(Chat().FacePicker().GetHWND()));
    RECT pr;
    GetWindowRect(Chat().FacePicker().GetHWND(), &pr);
    EXPECT_EQ(pr.right - pr.left, 432);
    EXPECT_EQ(pr.bottom - pr.top, 236);
    RECT both;
    RECT wr;
    GetWindowRect(Chat().GetHWND(), &wr);
    // The picker is a window of its own and can reach beyond the chat window, so the shot covers
    // the rectangle around both.
    UnionRect(&both, &wr, &pr);
    Pump(150);
    // The empty wide literal in front turns the narrow one from the macro into a wide string when
    // the two are joined.
    zqtest::SaveScreenRect(both, (std::wstring(L"" ZQ_CHAT_SCREENS) + L"\\family_chat_picker.png").c_str());
    ShowWindow(Chat().FacePicker().GetHWND(), SW_HIDE);
    // Dismissed without a pick: the face button is not left looking pressed.
    auto* faceButton = static_cast<COptionUI*>(Pm().FindControl(L"btn_Face")->GetInterface(L"Option"));
    ASSERT_TRUE(faceButton);
    EXPECT_FALSE(faceButton->IsSelected());

    auto shotWithMenu = [&](const wchar_t* name) {
        // The menu opens as a separate window, and it needs this time to appear and paint before
        // it is searched for and photographed.
        Pump(200);
        HWND menu = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindMenu, reinterpret_cast<LPARAM>(&menu));
        ASSERT_TRUE(menu) << Narrow(name);
        RECT mr, all;
        GetWindowRect(menu, &mr);
        UnionRect(&all, &wr, &mr);
        zqtest::SaveScreenRect(all, (std::wstring(L"" ZQ_CHAT_SCREENS) + L"\\" + name + L".png").c_str());
        // The menu is closed before the next one opens. The search takes any visible menu of this
        // thread, so one left open could be photographed in place of the second.
        SendMessageW(menu, WM_CLOSE, 0, 0);
        Pump(50);
    };
    ASSERT_TRUE(UITest::Click(&Pm(), L"ButtonUI_SpeedMenu"));
    shotWithMenu(L"family_chat_menu_sendtype");
    CControlUI* view = Chat().DisplayEdit();
    const RECT vr = view->GetPos();
    // The view's menu is asked for with a notification built by hand and passed straight to the
    // handler. The point lies 120 across and 60 down from the view's corner, so the menu opens
    // over the view.
    TNotifyUI menuMsg;
    menuMsg.sType = L"menu";
    menuMsg.pSender = view;
    menuMsg.ptMouse = POINT{vr.left + 120, vr.top + 60};
    Chat().Notify(menuMsg);
    shotWithMenu(L"family_chat_menu_view");
}

}  // namespace
