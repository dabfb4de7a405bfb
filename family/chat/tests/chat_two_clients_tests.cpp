// Two real clients on one stand-in family server. This process is client A and runs the server;
// it starts itself again as client B, a process of its own (its own module, store and settings),
// which joins the same server over loopback. They share only the program folder, as two copies of
// one program on one machine share nothing else than what they read.
#include "ChatRig.h"

#include <gdiplus.h>

#include <algorithm>
#include <fstream>

#include "family/chat/RichEditOps.h"
#include "family/markup/MarkupBuilders.h"
#include "family/ui/ChatHelpers.h"

using namespace chattest;
using namespace DuiLib;

namespace {

constexpr uint32_t kA = 10003;   // 阿珍, a member of family 1
constexpr uint32_t kB = 10002;   // 族长老王, its master
const wchar_t* const kPortVariable = L"ZQ_TWO_CLIENTS_PORT";

std::wstring Ready() { return ProgramDir() + L"two_clients_b_ready"; }
// The windows overlap on the display: B takes its last shot after A has taken its own.
std::wstring AShot() { return ProgramDir() + L"two_clients_a_shot"; }
std::wstring PicturePath() { return ProgramDir() + L"two_clients_pic.png"; }

std::string FileBytes(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WritePng(const std::wstring& path) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") != 0) continue;
        Gdiplus::Bitmap bmp(64, 40, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&bmp);
        g.Clear(Gdiplus::Color(0xFF20A060));
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
        g.FillEllipse(&white, 16, 10, 32, 20);
        return bmp.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

class TwoClients : public ChatRig {
protected:
    // Both windows share one display: A sits at the top left, B at the bottom right.
    void OpenFamilyChat(bool right) {
        Chat().OpenChatWindow();
        Pump(100);
        ASSERT_TRUE(Chat().IsChatWindowShown());
        RECT rc;
        GetWindowRect(Chat().GetHWND(), &rc);
        // Room for the width the window takes with its row list (776), so it never moves later.
        const int x = right ? GetSystemMetrics(SM_CXSCREEN) - std::max(int(rc.right - rc.left), 776) : 0;
        const int y = right ? GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top) : 0;
        SetWindowPos(Chat().GetHWND(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Where they overlap, the shot is of this client's window on top.
    void Shot(const wchar_t* name) {
        const HWND hwnd = Chat().GetHWND();
        // A second row widens the window: keep it on the screen.
        RECT rc;
        GetWindowRect(hwnd, &rc);
        const int over = rc.right - GetSystemMetrics(SM_CXSCREEN);
        if (over > 0) SetWindowPos(hwnd, nullptr, rc.left - over, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        SaveShot(name);
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    void InsertFace(int index) {
        const FamilyUi::FaceItem* face = Chat().Faces().At(size_t(index));
        ASSERT_TRUE(face);
        ASSERT_TRUE(chat::InsertPicture(Chat().InputEdit(), Chat().MarkupWindow(), chat::Utf16(face->file), face->id,
                                        face->number));
    }
    void InsertPicture(const std::wstring& path) {
        ASSERT_TRUE(chat::InsertPicture(Chat().InputEdit(), Chat().MarkupWindow(), chat::Utf16(path), -1, -1));
    }
    void Send() {
        Rec().now += 2000;   // past the second between two sends to one chat
        ASSERT_TRUE(Chat().SendChatMessage());
    }
    // The view's text in the rich edit's own positions (objects count one, a line break is \r).
    std::wstring ViewRange() {
        CRichEditUI* view = Chat().DisplayEdit();
        return std::wstring(view->GetTextRange(0, view->GetTextLength(GTL_NUMCHARS | GTL_PRECISE)).GetData());
    }
    COLORREF ColourAt(long at) {
        CRichEditUI* view = Chat().DisplayEdit();
        view->SetSel(at, at + 1);
        CHARFORMAT2 cf = {};
        cf.cbSize = sizeof cf;
        view->GetSelectionCharFormat(cf);
        return cf.crTextColor;
    }
};

TEST_F(TwoClients, AStyledTextReachesTheOtherClientInOrderAndItsPrivateReplyCountsUnreadAtTheFirst) {
    DeleteFileW(Ready().c_str());
    DeleteFileW(AShot().c_str());
    ASSERT_TRUE(WritePng(PicturePath()));
    Login(kA, L"阿珍");
    OpenFamilyChat(false);

    // Client B: this program again, in a process of its own.
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) +
                           L"\" --gtest_filter=TwoClients.DISABLED_ClientB --gtest_also_run_disabled_tests";
    SetEnvironmentVariableW(kPortVariable, std::to_wstring(port).c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableW(kPortVariable, nullptr);
    CloseHandle(pi.hThread);
    auto exited = [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; };
    ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesW(Ready().c_str()) != INVALID_FILE_ATTRIBUTES || exited(); },
                          60000));
    ASSERT_FALSE(exited()) << "client B ended before it was ready";

    // A styled text with a face and a picture, then a second text: B checks what it sees.
    Type(L"晚上好，");
    InsertFace(0);
    Type(L"看图");
    InsertPicture(PicturePath());
    Send();
    Type(L"第二句");
    Send();

    // B's private reply: a row of its own at A, with its unread count; the family chat stays.
    ASSERT_TRUE(PumpUntil([&] { return Chat().UnreadOf(int(kB)) == 1; }, 60000));
    EXPECT_EQ(Chat().GetCurChatID(), 0);
    const ChatListItem* row = Chat().FindRow(int(kB));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->child[ChatListItem::UnreadCount]->IsVisible());
    EXPECT_EQ(std::wstring(row->child[ChatListItem::UnreadCount]->GetText().GetData()), L"1");
    ASSERT_EQ(Cached(int(kB)).size(), 1u);
    EXPECT_NE(chat::Wide(Cached(int(kB))[0]).find(L"收到，私聊说"), std::wstring::npos);
    EXPECT_EQ(ViewText().find(L"收到，私聊说"), std::wstring::npos);
    Shot(L"family_chat_two_a_rows");
    { std::ofstream(Narrow(AShot())) << "shot"; }

    ASSERT_TRUE(PumpUntil(exited, 30000));
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "client B's checks failed (its output is above)";
    Chat().SelectChat(int(kB));
    Pump(100);
    EXPECT_EQ(Chat().UnreadOf(int(kB)), 0);
    EXPECT_NE(ViewText().find(L"收到，私聊说"), std::wstring::npos);
    Shot(L"family_chat_two_a_private");
    DeleteFileW(Ready().c_str());
    DeleteFileW(AShot().c_str());
}

// Client B, started by the test above (skipped when run by itself).
TEST_F(TwoClients, DISABLED_ClientB) {
    wchar_t value[16] = {};
    if (!GetEnvironmentVariableW(kPortVariable, value, 16)) GTEST_SKIP() << "started by the two-clients test only";
    Login(kB, L"族长老王", nullptr, _wtoi(value));
    OpenFamilyChat(true);
    { std::ofstream(Narrow(Ready())) << "ready"; }

    // A's two texts, in order, and the picture's bytes in B's receive folder.
    auto pictureArrived = [&] {
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW((ReceiveDir() + L"ZqIM_*").c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE) return false;
        bool same = false;
        do same = same || FileBytes(ReceiveDir() + fd.cFileName) == FileBytes(PicturePath());
        while (FindNextFileW(find, &fd));
        FindClose(find);
        return same;
    };
    ASSERT_TRUE(PumpUntil([&] { return ViewText().find(L"第二句") != std::wstring::npos && pictureArrived(); }, 30000))
        << Narrow(ViewText());
    Pump(200);
    const std::wstring view = ViewRange();
    const size_t name = view.find(L"阿珍");
    const size_t first = view.find(L"晚上好，");
    const size_t second = view.find(L"第二句");
    ASSERT_NE(name, std::wstring::npos) << Narrow(view);
    ASSERT_NE(first, std::wstring::npos) << Narrow(view);
    EXPECT_LT(name, first);
    EXPECT_LT(first, view.find(L"看图"));
    EXPECT_LT(view.find(L"看图"), second);
    EXPECT_EQ(Chat().DisplayEdit()->GetObjectCount(), 2);   // the face and the picture
    // The name line in the colour of other members, the text in the colour it was sent in.
    EXPECT_EQ(ColourAt(long(name)), COLORREF(markup::kColourOtherName));
    EXPECT_EQ(ColourAt(long(first)), COLORREF(markup::kColourSentText));
    EXPECT_EQ(ColourAt(long(second)), COLORREF(markup::kColourSentText));
    EXPECT_GE(Cached(0).size(), 2u);
    Chat().DisplayEdit()->SetSel(-1, -1);
    Shot(L"family_chat_two_b_family");

    // The private reply to A.
    Chat().OpenChatItem(int(kA));
    Chat().SelectChat(int(kA));
    Pump(100);
    ASSERT_EQ(Chat().GetCurChatID(), int(kA));
    Type(L"收到，私聊说");
    Rec().now += 2000;
    ASSERT_TRUE(Chat().SendChatMessage());
    ASSERT_TRUE(PumpUntil([&] { return ViewText().find(L"收到，私聊说") != std::wstring::npos; }));
    PumpUntil([&] { return GetFileAttributesW(AShot().c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000);
    Shot(L"family_chat_two_b_private");
    Pump(500);   // the reply leaves the socket before this client closes it
}

}  // namespace
