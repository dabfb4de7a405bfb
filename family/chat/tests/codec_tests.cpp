// The codec in the toolkit's real rich edit with the real picture server: what a user types
// and picks encodes exactly, renders back to the same markup, and a message never reaches a
// network or UNC path.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <richedit.h>
#include <textserv.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "UIlib.h"
#include "family/chat/ChatMarkupView.h"
#include "family/markup/MarkupBuilders.h"
#include "host/HostStartup.h"
#include "testing/peers/http/HttpPeer.h"

using namespace chat;
using markup::Text;

namespace {

// Puts drive Z: in front of a Unix path and turns its slashes round, so "/opt/bin" becomes
// "Z:\opt\bin". No separator is added, so the path has to be absolute. Bytes are widened one by
// one, which keeps ASCII intact but would split a multi-byte character.
std::wstring WinPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += (*p == '/') ? L'\\' : wchar_t((unsigned char)*p);
    return w;
}

// Google Test runs SetUp once before the first test and TearDown once after the last. OLE comes up
// first and goes down last, because the rich edits' embedded objects need it on this thread; GDI+
// must be up before WritePng is called.
class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
        RegisterPictureServer(WinPath(ZQ_BIN));
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(token_);
        OleUninitialize();
    }

private:
    ULONG_PTR token_ = 0;
};
// Registered while globals are initialised, before the tests run. Google Test owns the object and
// deletes it, so the pointer must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Writes a one-colour picture, and gives false if no PNG encoder is found or the save fails. The
// data is PNG whatever the extension says, so the tests' ".jpg" files hold PNG data too.
bool WritePng(const std::wstring& path, int cx, int cy, Gdiplus::ARGB colour) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // Sized in bytes, not as count elements: GDI+ puts the strings that the ImageCodecInfo entries
    // point to in the same block, behind the array.
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") != 0) continue;
        Gdiplus::Bitmap bmp(cx, cy, PixelFormat32bppARGB);
        // The temporary Graphics is gone at the end of this statement, so nothing is still drawing
        // on the bitmap when it is saved.
        Gdiplus::Graphics(&bmp).Clear(Gdiplus::Color(colour));
        return bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

// The face table handed to the codec. The index is a position in items, not a face id; the fixture
// fills them so that the two agree. Past the end FaceAt gives false and leaves out alone.
struct Faces : markup::IFaceLookup {
    std::vector<markup::FaceEntry> items;
    size_t FaceCount() const override { return items.size(); }
    bool FaceAt(size_t i, markup::FaceEntry& out) const override {
        if (i >= items.size()) return false;
        out = items[i];
        return true;
    }
};

// The real file system, with every path it was asked about.
struct RecordingFiles : markup::IFileProbe {
    Win32FileProbe real;
    std::vector<Text> calls;
    bool Exists(const Text& p) override {
        // Noted before the real call, so a probe for a file that does not exist counts too. An
        // empty list therefore means that neither method was called.
        calls.push_back(p);
        return real.Exists(p);
    }
    int64_t FileSize(const Text& p) override {
        calls.push_back(p);
        return real.FileSize(p);
    }
};

// Keeps messages in the order they came. The pair holds the chat id first, the reverse of the
// call's argument order.
struct Cache : markup::IMessageCache {
    std::vector<std::pair<int, Text>> added;
    void AddToMessageCache(const Text& m, int chatId) override { added.emplace_back(chatId, m); }
};

// A standing clock, so the message header can be compared as exact text: 9, 5, 7 appears as
// "09:05:07".
struct FixedClock : markup::IClock {
    int64_t NowSeconds() const override { return 1700000000; }
    markup::LocalTime LocalNow() const override { return {9, 5, 7}; }
};

// The chat window's two edits, one above the other.
class ChatWindow : public DuiLib::CWindowWnd {
public:
    LPCTSTR GetWindowClassName() const override { return L"ZqChatCodecTestWindow"; }
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        // The controls are built while the window is being created, so the fixture can look them
        // up by name as soon as Create returns.
        if (msg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            DuiLib::CDialogBuilder b;
            // The display is 220 high and the separator 4; the input box has no height of its own
            // and takes the rest, 116 of the fixture's 340.
            m_pm.AttachDialog(b.Create(
                L"<VerticalLayout bkcolor=\"#FFFFFFFF\">"
                L"<RichEdit name=\"RichEditUI_RecvMsg\" height=\"220\" multiline=\"true\" rich=\"true\" "
                L"readonly=\"true\" textpadding=\"4,4,4,4\" textcolor=\"#FF000000\"/>"
                L"<Control height=\"4\" bkcolor=\"#FFD0D8E0\"/>"
                L"<RichEdit name=\"RichEditUI_SendMsg\" multiline=\"true\" rich=\"true\" wantreturn=\"true\" "
                L"textpadding=\"4,4,4,4\" textcolor=\"#FF000000\"/></VerticalLayout>",
                (UINT)0, nullptr, &m_pm));
            return 0;
        }
        LRESULT r = 0;
        // The paint manager sees a message first; what it does not handle goes on to the base
        // window class.
        if (m_pm.MessageHandler(msg, wp, lp, r)) return r;
        return CWindowWnd::HandleMessage(msg, wp, lp);
    }
    DuiLib::CPaintManagerUI m_pm;
};

// Google Test makes a new fixture for each test, so text, objects, recorded calls and picture
// rules do not carry over. The structure cw is given the addresses of the fields beside it, which
// have to live as long as it is used.
struct Codec : ::testing::Test {
    static constexpr int kWidth = 420, kHeight = 340;
    ChatWindow* w = nullptr;
    DuiLib::CRichEditUI* display = nullptr;
    DuiLib::CRichEditUI* input = nullptr;
    std::wstring folder;   // the program folder, with a final backslash
    Faces faces;
    markup::ChatTextStyle style;
    RecordingFiles files;
    Cache cache;
    FixedClock clock;
    std::unique_ptr<markup::PicturePathRule> rule;
    ChatMarkupWindow cw;

    // Full path of a file in the receive folder. It only joins names; the file need not exist.
    std::wstring Received(const std::wstring& name) { return folder + L"ZqImGrablet\\Family\\" + name; }

    void SetUp() override {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        // The process id keeps test runs going on side by side apart. Tests in one process share
        // the name, so TearDown has to remove the folder.
        folder = std::wstring(tmp) + L"zq_chatcodec_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        // CreateDirectoryW makes one level at a time, so parents stand before children, and the
        // empty entry makes the program folder itself.
        for (const wchar_t* sub : {L"", L"ZqImGrablet", L"ZqImGrablet\\Family", L"clientres", L"clientres\\Face",
                                   L"clientres\\FamilyGroup", L"clientres\\FamilyGroup\\ZQChat"})
            CreateDirectoryW((folder + sub).c_str(), nullptr);
        ASSERT_TRUE(CopyFileW((WinPath(ZQ_BIN) + L"\\ClientRes\\FamilyGroup\\ZQChat\\loading.gif").c_str(),
                              (folder + L"clientres\\FamilyGroup\\ZQChat\\loading.gif").c_str(), FALSE));
        std::wstring appDir = folder;   // as the app dir gives it: forward slashes
        for (wchar_t& c : appDir)
            if (c == L'\\') c = L'/';
        // Face i has i as its id, its number and its file name, which lets PutFace and the
        // expected markup use one index. Face 3, for example, encodes as "003".
        const Gdiplus::ARGB faceColours[] = {0xFFFF0000, 0xFF00C000, 0xFF0000FF, 0xFFFFC000};
        for (int i = 0; i < 4; ++i) {
            const std::wstring file = L"clientres\\Face\\" + std::to_wstring(i) + L".png";
            ASSERT_TRUE(WritePng(folder + file, 48, 48, faceColours[i]));   // drawn large, as the art is
            faces.items.push_back({i, i, Utf16(appDir + file)});
        }
        // The two pictures differ in size and colour, so later checks can tell them apart: 60 by
        // 40 here, 50 by 30 for the next.
        ASSERT_TRUE(WritePng(Received(L"shot.png"), 60, 40, 0xFF8040C0));
        ASSERT_TRUE(WritePng(Received(L"ZqIM_1700002000.jpg"), 50, 30, 0xFF20A0A0));
        rule.reset(new markup::PicturePathRule(Utf16(appDir), &faces));

        w = new ChatWindow();
        ASSERT_NE(w->Create(nullptr, L"chat", WS_POPUP, 0, 0, 0, kWidth, kHeight), HWND(nullptr));
        w->m_pm.SetClientSizeForTest(kWidth, kHeight);
        display = static_cast<DuiLib::CRichEditUI*>(w->m_pm.FindControl(L"RichEditUI_RecvMsg"));
        input = static_cast<DuiLib::CRichEditUI*>(w->m_pm.FindControl(L"RichEditUI_SendMsg"));
        ASSERT_TRUE(display && input);
        // The window is created without WS_VISIBLE, so the layout is run by hand instead of
        // waiting for a first paint.
        w->m_pm.UpdateLayout();
        ASSERT_TRUE(display->GetTextServices() && input->GetTextServices());
        // The style goes in by address, so a test can change it after SetUp. The last value is the
        // own user's id, under which a message shown with chat id -1 is cached.
        cw = ChatMarkupWindow{display, input, &faces, &style, rule.get(), &files, &cache, &clock, 4321};
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT stopped SetUp early, so there may be no window yet. It
        // is destroyed before the object because its messages are handled by that object.
        if (w) {
            DestroyWindow(w->GetHWND());
            delete w;
        }
        SHFILEOPSTRUCTW op = {};
        // SHFileOperationW reads a list of paths ended by an extra null. The one added here and
        // the string's own terminator make the pair; the final backslash is dropped so that the
        // folder itself is named.
        const std::wstring from = folder.substr(0, folder.size() - 1) + L'\0';
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        SHFileOperationW(&op);
    }

    // The selection is collapsed first, so the text is inserted instead of replacing something
    // selected.
    void Type(const std::wstring& text) {
        input->SetSel(-1, -1);
        input->ReplaceSelW(text.c_str(), false);
    }
    bool PutFace(int i) { return InsertPicture(input, cw, faces.items[i].file, faces.items[i].id, faces.items[i].number); }
    // A negative id marks an ordinary picture, which encodes with its path; PutFace passes the
    // real id and number instead.
    bool PutPicture(const std::wstring& path) { return InsertPicture(input, cw, Utf16(path), -1, -1); }
    EncodedContent Encode() { return EncodeEditContent(input->GetTextServices(), 0); }
    // The length is asked for in characters, the unit CHARRANGE uses. An embedded object counts as
    // one character and takes one place in the result.
    std::wstring TextOf(DuiLib::CRichEditUI* edit) {
        std::wstring t;
        GetEditTextRange(CHARRANGE{0, edit->GetTextLength(GTL_NUMCHARS)}, edit->GetTextServices(), t);
        return t;
    }
};

TEST_F(Codec, TheInputBoxEncodesExactly) {
    Type(L"ab");
    ASSERT_TRUE(PutFace(3));
    Type(L"c");
    EncodedContent e = Encode();
    // Written out by hand, not with the markup builders, so a mistake shared by builders and
    // encoder would still show. The face splits the typing into two runs, and its number is padded
    // to three digits.
    EXPECT_EQ(e.markup, u"/t[\"#C(\"0,0,0\")C##L(\"0\")L##B(\"0\")B##T(\"ab\")T#\"]/f[\"003\"]"
                        u"/t[\"#C(\"0,0,0\")C##L(\"0\")L##B(\"0\")B##T(\"c\")T#\"]");
    EXPECT_EQ(e.faceCount, 1);
    EXPECT_EQ(e.pictureCount, 0);
    EXPECT_TRUE(e.pictures.empty());

    // A picture first gives no empty run before it; the pictures come back in order.
    input->SetText(L"");
    // Clearing the text also removes the face put in above, and an empty box encodes to nothing,
    // not to an empty run.
    EXPECT_EQ(Encode().markup, u"");
    ASSERT_TRUE(PutPicture(Received(L"shot.png")));
    Type(L"x");
    ASSERT_TRUE(PutPicture(Received(L"ZqIM_1700002000.jpg")));
    e = Encode();
    EXPECT_EQ(e.markup, markup::MakeLocalPictureItem(Utf16(Received(L"shot.png"))) + markup::MakeTextItem(0, u"x", 0) +
                            markup::MakeLocalPictureItem(Utf16(Received(L"ZqIM_1700002000.jpg"))));
    EXPECT_EQ(e.pictures, (std::vector<Text>{Utf16(Received(L"shot.png")), Utf16(Received(L"ZqIM_1700002000.jpg"))}));
    EXPECT_EQ(e.pictureCount, 2);

    // A face with a negative id is never put in: it would go out as a picture.
    EXPECT_FALSE(InsertPicture(input, cw, faces.items[0].file, -1, 0));
    // The refused call leaves the two earlier pictures in place and adds nothing.
    EXPECT_EQ(input->GetObjectCount(), 2);
}

TEST_F(Codec, WhatRendersBackEncodesTheSame) {
    // Mostly scraps of the markup's own syntax, typed as plain text. If the encoder or the parser
    // took one for a real item, the second encoding would differ.
    const wchar_t* const pieces[] = {L"\"]", L"\")T#", L"/", L"//", L"\r\n", L"[\"", L"/c[\"x\"]", L"]",
                                     L"\"", L"#T(\"", L"a", L"\u4e2d\u6587", L" ", L"/f[\"1\"]",
                                     L"\ufffc", L"\U0001F600", L"\t"};   // an object's placeholder typed, a pair
    // The fixed seed repeats the same rounds on each run with a given standard library, so a
    // failing round can be found again.
    std::mt19937 rng(1414);
    std::uniform_int_distribution<int> kind(0, 4), piece(0, int(std::size(pieces)) - 1), count(1, 4),
        face(0, 3);
    for (int round = 0; round < 40; ++round) {
        input->SetText(L"");
        // The number of steps is drawn once, 3 to 6. Of the five kinds three type text of 1 to 4
        // pieces, one puts in a face and one a picture.
        for (int n = count(rng) + 2, i = 0; i < n; ++i) {
            const int k = kind(rng);
            if (k <= 2) {
                std::wstring t;
                for (int m = count(rng); m > 0; --m) t += pieces[piece(rng)];
                Type(t);
            } else if (k == 3) {
                ASSERT_TRUE(PutFace(face(rng)));
            } else {
                ASSERT_TRUE(PutPicture(Received(round % 2 ? L"shot.png" : L"ZqIM_1700002000.jpg")));
            }
        }
        // The reference is the edit's first encoding, not the typed strings, because a rich edit
        // may store text differently, such as a CR LF pair as a single CR.
        const EncodedContent first = Encode();
        // Emptied first, so the second encoding can come only from the rendered markup.
        input->SetText(L"");
        InsertMarkup(cw, input, first.markup);
        const EncodedContent second = Encode();
        ASSERT_EQ(second.markup, first.markup) << "round " << round;
        EXPECT_EQ(second.pictures, first.pictures);
        EXPECT_EQ(second.faceCount, first.faceCount);
    }
}

TEST_F(Codec, NetworkAndUncPicturesStayTextWithoutAccess) {
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    HttpPeer peer;
    const int port = peer.Start(tmp);
    ASSERT_NE(port, 0);
    const Text url = u"http://127.0.0.1:" + markup::Decimal(port) + u"/x.png";
    // Five items cover both builders and raw markup: the URL as a local and as a received picture,
    // then UNC paths with backslashes and with forward slashes.
    const Text markupText = markup::MakeLocalPictureItem(url) + markup::MakeReceivedPictureItem(url, 5) +
                            u"/c[\"\\\\127.0.0.1\\share\\x.png\"]" +
                            markup::MakeReceivedPictureItem(u"\\\\127.0.0.1\\share\\y.png", 6) +
                            u"/c[\"//127.0.0.1/share/z.png\"]";
    InsertMarkup(cw, display, markupText);
    InsertMarkup(cw, input, markupText);
    // Gives a fetch started in the background time to reach the peer before its requests are
    // counted.
    DuiLib::UITest::PumpMessages(300);
    EXPECT_EQ(display->GetObjectCount(), 0);
    EXPECT_EQ(input->GetObjectCount(), 0);
    EXPECT_TRUE(peer.Requests().empty());
    // Stronger than finding no objects: merely asking whether a UNC file exists would already
    // contact the other machine, so refusal has to come before any probe.
    EXPECT_TRUE(files.calls.empty());
    EXPECT_NE(TextOf(display).find(L"127.0.0.1\\share\\x.png"), std::wstring::npos);
}

TEST_F(Codec, RunFormatsFollowTheStyleAndTheItems) {
    style.faceName = u"\u5b8b\u4f53";
    style.size = 9;
    style.colour = RGB(1, 2, 3);
    // Indents belong to paragraphs: the last run put into one decides it.
    InsertMarkup(cw, display, u"plain\r" + markup::MakeTextItem(RGB(255, 0, 0), u"hi\r", 1) +
                                  markup::MakeTextItem(RGB(0, 0, 200), u"lo", 0));
    ASSERT_EQ(TextOf(display), L"plain\rhi\rlo");
    // Positions follow from the text: "plain\r" fills 0 to 5, "hi\r" 6 to 8, and "lo" starts at 9.
    // The plain run takes the style's colour and an indent of 300; the two text items bring their
    // own colour and weight and no indent.
    struct {
        LONG at;
        COLORREF colour;
        bool bold;
        LONG indent;
    } expected[] = {{0, RGB(1, 2, 3), false, 300}, {6, RGB(255, 0, 0), true, 0}, {9, RGB(0, 0, 200), false, 0}};
    for (const auto& x : expected) {
        // The format calls below report on the selection, so one character of the run is selected.
        display->SetSel(x.at, x.at + 1);
        CHARFORMAT2 cf = {};
        cf.cbSize = sizeof(cf);
        display->GetSelectionCharFormat(cf);
        EXPECT_EQ(cf.crTextColor, x.colour) << x.at;
        EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, x.bold) << x.at;
        // CFE_AUTOCOLOR has to be clear, since with it set the edit ignores crTextColor and draws
        // in the system text colour.
        EXPECT_EQ(cf.dwEffects & (CFE_LINK | CFE_AUTOCOLOR | CFE_ITALIC | CFE_UNDERLINE), 0u) << x.at;
        EXPECT_EQ(cf.yHeight, 180) << x.at;   // 9 points in twips
        EXPECT_STREQ(cf.szFaceName, L"\u5b8b\u4f53") << x.at;
        PARAFORMAT2 pf = {};
        pf.cbSize = sizeof(pf);
        display->GetParaFormat(pf);
        EXPECT_EQ(pf.dxStartIndent, x.indent) << x.at;
    }

    // In the input box a plain run keeps the box's own format.
    InsertMarkup(cw, input, u"typed");
    // The style still says RGB(1, 2, 3), and the display indented its plain run by 300, so black
    // and 0 here show that neither was applied to the input box.
    input->SetSel(0, 1);
    CHARFORMAT2 cf = {};
    cf.cbSize = sizeof(cf);
    input->GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(0, 0, 0));
    PARAFORMAT2 pf = {};
    pf.cbSize = sizeof(pf);
    input->GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 0);
}

TEST_F(Codec, PicturesAndFacesRenderAsObjectsFoundByIdAndPoint) {
    const std::wstring path = Received(L"ZqIM_1700002000.jpg");
    ShowChatMessage(u"\u5f20\u4e09", markup::kColourOtherName, display, cw,
                    markup::MakeTextItem(markup::kColourOwnText, u"look ", 0) + markup::MakeFaceItem(2) +
                        markup::MakeReceivedPictureItem(Utf16(path), 1700002000) + u"/c[\"C:\\other.png\"]",
                    -1);
    // The face and the received picture become objects. The "C:\other.png" item is not admitted
    // and stays in the text as markup.
    ASSERT_EQ(display->GetObjectCount(), 2);
    const std::wstring text = TextOf(display);
    // The header and the start of the body: 2 spaces, 2 characters of name, 3 spaces, 8 of time,
    // the line end and 2 more spaces make 18.
    EXPECT_EQ(text.substr(0, 18), L"  \u5f20\u4e09   09:05:07\r  ");
    EXPECT_NE(text.find(L"/c[\"C:\\other.png\"]"), std::wstring::npos);
    ASSERT_EQ(cache.added.size(), 1u);
    EXPECT_EQ(cache.added[0].first, 4321);   // -1 stands for the own user

    zq::ComPtr<IImageOleObject> picture;
    ASSERT_TRUE(FindPictureById(display->GetTextServices(), 1700002000, picture));
    BSTR file = nullptr;
    ASSERT_EQ(picture->GetFilePath(&file), S_OK);
    EXPECT_STREQ(file, path.c_str());
    // GetFilePath hands over a string that the caller has to free.
    SysFreeString(file);
    RECT rc = {};
    ASSERT_EQ(picture->GetRect(&rc), S_OK);
    zq::ComPtr<IImageOleObject> atPoint;
    RECT found = {};
    ASSERT_TRUE(FindPictureAtPoint(display->GetTextServices(), atPoint, (rc.left + rc.right) / 2,
                                   (rc.top + rc.bottom) / 2, &found));
    // Looking up by id and by the middle of the rectangle must reach the very same object, so the
    // pointers are compared, not just the contents.
    EXPECT_EQ(atPoint.get(), picture.get());
    EXPECT_TRUE(EqualRect(&found, &rc));
    EXPECT_EQ(rc.right - rc.left, 50);   // a picture keeps its size
    EXPECT_EQ(rc.bottom - rc.top, 30);
    zq::ComPtr<IImageOleObject> face;
    ASSERT_TRUE(FindPictureById(display->GetTextServices(), 2, face));
    // The miss is given the same pointer that the size checks below use again, so a failed search
    // must leave it as it was.
    EXPECT_FALSE(FindPictureById(display->GetTextServices(), 99, face));

    // Faces sit in a line of text at one size in both edits, also one whose file name is no
    // number; a picture whose id is a face's keeps its own size.
    auto sizeOf = [](DuiLib::CRichEditUI* edit, int index) {
        REOBJECT reo = {};
        SIZE size = {-1, -1};
        // With no object at the index, or one without the picture interface, the size stays -1 by
        // -1, which matches no expected value.
        if (!edit->GetObjectAt(index, &reo, REO_GETOBJ_POLEOBJ)) return size;
        // GetObjectAt returns the object with a reference already added. Attach takes that one
        // over; adding another would leak the object.
        zq::ComPtr<IOleObject> obj = zq::ComPtr<IOleObject>::Attach(reo.poleobj);
        zq::ComPtr<IImageOleObject> pic = obj.As<IImageOleObject>(IID_IImageOleObject);
        RECT r = {};
        if (pic && SUCCEEDED(pic->GetRect(&r))) size = SIZE{r.right - r.left, r.bottom - r.top};
        return size;
    };
    RECT faceRect = {};
    ASSERT_TRUE(SUCCEEDED(face->GetRect(&faceRect)));
    EXPECT_EQ(faceRect.right - faceRect.left, kFaceSizeInText);
    EXPECT_EQ(faceRect.bottom - faceRect.top, kFaceSizeInText);
    ASSERT_TRUE(PutFace(0));
    // With -1 for the number this is still a face and gets the face size. The next call uses face
    // 2's id with another file and stays 60 by 40, so the id alone does not make a face.
    ASSERT_TRUE(InsertPicture(input, cw, faces.items[1].file, faces.items[1].id, -1));
    ASSERT_TRUE(InsertPicture(input, cw, Utf16(Received(L"shot.png")), 2, -1));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sizeOf(input, i).cx, kFaceSizeInText) << i;
        EXPECT_EQ(sizeOf(input, i).cy, kFaceSizeInText) << i;
    }
    EXPECT_EQ(sizeOf(input, 2).cx, 60);
    EXPECT_EQ(sizeOf(input, 2).cy, 40);
    input->SetText(L"");

    Type(L"\u4f60\u597d ");
    PutFace(1);
    Type(L" ok");
    // The display has not changed since rc was read, so its middle still lies on the picture. The
    // mask in the pixel check drops alpha, leaving 0x20A0A0 of the fill 0xFF20A0A0. The saved
    // image is for looking at and is not compared.
    HBITMAP shot = DuiLib::UITest::Render(&w->m_pm, kWidth, kHeight);
    CreateDirectoryW(WinPath(ZQ_SCREENS_DIR).c_str(), nullptr);
    EXPECT_TRUE(DuiLib::UITest::SaveBitmap(shot, (WinPath(ZQ_SCREENS_DIR) + L"\\chat_codec.png").c_str()));
    // The picture is drawn where its rectangle says.
    EXPECT_EQ(DuiLib::UITest::PixelAt(shot, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) & 0xFFFFFF,
              0x20A0A0u);
    DeleteObject(shot);
}

TEST_F(Codec, AnEmptyReceiveFileShowsLoadingUntilReloaded) {
    const std::wstring path = Received(L"ZqIM_77.jpg");
    // Opening with CREATE_ALWAYS and closing at once leaves a file of zero bytes, like a picture
    // whose data has not arrived.
    CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    InsertMarkup(cw, display, markup::MakeReceivedPictureItem(Utf16(path), 77));
    zq::ComPtr<IImageOleObject> picture;
    ASSERT_TRUE(FindPictureById(display->GetTextServices(), 77, picture));
    BSTR file = nullptr;
    picture->GetFilePath(&file);
    // A null BSTR stands for an empty string, so it is replaced before the conversion.
    EXPECT_EQ(Utf16(file ? file : L""), rule->LoadingPicture());
    SysFreeString(file);

    ASSERT_TRUE(WritePng(path, 30, 30, 0xFF102030));
    EXPECT_TRUE(ReloadPicture(display, 77, Utf16(path)));
    // Asked of the pointer obtained before the reload: the object in the text is changed in place,
    // not swapped for a new one.
    picture->GetFilePath(&file);
    EXPECT_STREQ(file, path.c_str());
    SysFreeString(file);
    EXPECT_TRUE(ReloadPicture(display, 12345, Utf16(path)));   // no such picture: nothing to do
}

TEST_F(Codec, APictureTheServerDoesNotLoadShowsNothing) {
    const std::wstring path = Received(L"ZqIM_9.jpg");
    zq::UniqueHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f.get(), "not a picture", 13, &n, nullptr));
    // The file was opened without sharing, so it has to be closed before the picture server can
    // read it.
    f.reset();
    InsertMarkup(cw, display, u"a" + markup::MakeReceivedPictureItem(Utf16(path), 9) + u"b");
    EXPECT_EQ(display->GetObjectCount(), 0);
    // The path is allowed but the content is no picture, so the item disappears and the text
    // closes up to "ab". A refused path would have stayed as markup text.
    EXPECT_EQ(TextOf(display), L"ab");
}

TEST_F(Codec, PastedPicturesBecomeTheUsersOwn) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    // Lies in the temp folder itself, outside the program folder, so the path rule has no reason
    // yet to accept it. TearDown does not reach it, hence the DeleteFileW below.
    const std::wstring dropped = std::wstring(tmp) + L"zq_chatcodec_dropped.png";
    ASSERT_TRUE(WritePng(dropped, 10, 10, 0xFF000000));
    const Text item = markup::MakeLocalPictureItem(Utf16(dropped));
    InsertMarkup(cw, display, item);
    EXPECT_EQ(display->GetObjectCount(), 0);   // not yet the user's
    // Pasting into the input box also makes the path known to the rule that both edits share. That
    // is why the same item, left as text in the display a moment ago, becomes an object there on
    // the next try.
    InsertPastedMarkup(cw, item);
    EXPECT_EQ(input->GetObjectCount(), 1);
    InsertMarkup(cw, display, item);
    EXPECT_EQ(display->GetObjectCount(), 1);
    DeleteFileW(dropped.c_str());

    InsertLineBreak(cw, input);
    // The first character is the pasted picture's place; after it the line break is a single CR.
    EXPECT_EQ(TextOf(input).substr(1), L"\r");
}

}  // namespace
