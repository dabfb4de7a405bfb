/*
 * Runs a real chat window against a family server on the loopback address, with the outside world
 * replaced by recorders. The seams write timers, tips, opened files and dispatched messages into
 * one shared record. LoopbackMain stands in for the main module: a reader thread cuts the socket's
 * stream into messages and posts them to a hidden window, so the module receives them on the
 * test's thread, and only while that thread pumps. Login builds peer, store, main and module in
 * that order and waits until the member data is in; TearDown takes them apart so that nothing
 * calls into a destroyed object.
 */
#include "ChatRig.h"

#include <gdiplus.h>
#include <ws2tcpip.h>

#include <cstring>

#include "family/chat/RichEditOps.h"
#include "family/module/FamilyMain.h"
#include "host/HostStartup.h"
#include "logicbase/XClientCommon.h"
#include "logicbase/XConfigData.h"
#include "testing/support/ScreenShot.h"

using namespace DuiLib;

namespace chattest {

namespace {

// The lParam owns a heap vector holding one whole message; whoever takes the message off the queue
// must delete it.
constexpr UINT WM_DELIVER = WM_APP + 41;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // Narrow converts with the process's ANSI code page, so Chinese names and paths survive
        // only under 936.
        ASSERT_EQ(GetACP(), 936u);
        OleInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
        CPaintManagerUI::SetResourcePath((ProgramDir() + L"ClientRes\\").c_str());
        SetCurrentDirectoryW(ProgramDir().c_str());
        // The server's folder is passed without the trailing backslash that ProgramDir keeps.
        RegisterPictureServer(ProgramDir().substr(0, ProgramDir().size() - 1));
    }
    void TearDown() override {
        Gdiplus::GdiplusShutdown(m_token);
        WSACleanup();
    }

private:
    ULONG_PTR m_token = 0;
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::wstring ProgramDir() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    // The backslash stays, so a file name can be appended directly: C:\t\x.exe gives C:\t\.
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::wstring ReceiveDir() { return ProgramDir() + L"ZqImGrablet\\Family\\"; }

std::string Narrow(const std::wstring& w) {
    // The first call only measures. With an explicit length no terminator is counted, and empty
    // input yields 0 and an empty string.
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.c_str(), int(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// One record for the process, since the seam lambdas capture nothing and must reach it by a call.
// InstallSeams replaces its contents for each test.
Recorded& Rec() {
    static Recorded r;
    return r;
}

RecordingFiles& Files() {
    static RecordingFiles f;
    return f;
}

bool RecordingFiles::Exists(const markup::Text& p) {
    // The question is recorded before the answer, so missing files show up in the list too. A
    // directory does not count as existing.
    asked.push_back(chat::Wide(p));
    const DWORD a = GetFileAttributesW(chat::Wide(p).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t RecordingFiles::FileSize(const markup::Text& p) {
    asked.push_back(chat::Wide(p));
    WIN32_FILE_ATTRIBUTE_DATA d = {};
    if (!GetFileAttributesExW(chat::Wide(p).c_str(), GetFileExInfoStandard, &d)) return -1;
    // The shift binds tighter than the or: high 1 and low 5 give 4294967301. Widening first keeps
    // the high half; a failed query gives -1, which picture insertion reads as missing.
    return int64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

void InstallSeams() {
    Rec() = Recorded();
    Files().asked.clear();
    ChatWindowSeams& s = GetChatWindowSeams();
    s.ctrlDown = [] { return Rec().ctrl; };
    s.tickCount = [] { return Rec().now; };
    s.setTimer = [](HWND, UINT id, UINT ms) { Rec().timers.push_back({id, ms}); };
    // A stopped timer goes into the same list with interval 0, so a test can check the order of
    // starts and stops.
    s.killTimer = [](HWND, UINT id) { Rec().timers.push_back({id, 0}); };
    s.shellOpen = [](const wchar_t* path, int) { Rec().opened.push_back(path); };
    s.saveDialog = [](OPENFILENAMEW* ofn) -> BOOL {
        // An empty saveAs plays a cancelled dialog.
        if (Rec().saveAs.empty()) return FALSE;
        wcsncpy(ofn->lpstrFile, Rec().saveAs.c_str(), ofn->nMaxFile - 1);
        return TRUE;
    };
    s.flash = [](HWND) { ++Rec().flashes; };
    s.showTip = [](const wchar_t* text, HWND, int, bool) { Rec().tips.push_back(text); };
    s.startCatchScreen = [](IGrabletCallBack* callback, const char*) {
        // The shots are reported from inside the call, before it returns, so the window must cope
        // with the callback at once.
        for (const std::wstring& shot : Rec().grabletShots) callback->OnGrabletSaved(Narrow(shot).c_str());
        return 1;
    };
    s.files = &Files();
    s.dispatched = [](const NetMessageHead& head, const void* body) {
        uint32_t length = 0;
        if (head.uAssistantID == FAMILY_SUB_CHAT && body) {
            // A chat body carries its text length at offset 12 and the text, null-terminated, from
            // 16. Other messages are recorded with length 0.
            std::memcpy(&length, static_cast<const uint8_t*>(body) + 12, 4);
            Rec().chatTexts.push_back(std::string(static_cast<const char*>(body) + 16));
        }
        Rec().dispatched.push_back({head.uAssistantID, length});
    };
    FamilyModuleSeams& m = GetFamilyModuleSeams();
    // The module's timers do nothing here, so no module timer message turns up while a test pumps.
    m.setTimer = [](HWND, UINT, UINT) {};
    m.killTimer = [](HWND, UINT) {};
    m.showTip = [](const wchar_t* text, HWND, int, int, int) { Rec().tips.push_back(text); };
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        // Measured with the real clock, not the recorded tick count a test sets. The unsigned
        // difference stays right when the counter wraps, and the condition gets one last try.
        if (GetTickCount() - start > timeoutMs) return done();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Wakes on input or after 5 ms, so a condition changed by another thread is noticed even
        // when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void Pump(DWORD ms) {
    // The condition never holds, so this handles messages for the full time.
    PumpUntil([] { return false; }, ms);
}

// ------------------------------------------------------------------ the loopback main module

LoopbackMain::LoopbackMain() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZqChatLoopbackSink";
    // A second instance finds the class already registered; the failure is not checked because the
    // window can be created from the existing class.
    RegisterClassW(&wc);
    // A message-only window belongs to the creating thread, which is what moves deliveries from
    // the reader thread to the test's own.
    m_sink = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(m_sink, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    mainWindow = CreateWindowW(L"STATIC", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

LoopbackMain::~LoopbackMain() {
    // The reader must have ended before the window it posts to is destroyed.
    Close();
    DestroyWindow(m_sink);
    DestroyWindow(mainWindow);
}

bool LoopbackMain::Connect(int port) {
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    // Started only once connected, so after a failed connect there is no thread to join.
    m_reader = std::thread([this] { ReadLoop(); });
    return true;
}

// The order matters: shutting the socket down wakes a blocked recv, the join makes sure nothing
// more is posted, and only then are undelivered messages freed. A second call, as from the
// destructor after TearDown, finds no socket and no thread.
void LoopbackMain::Close() {
    m_stop = true;
    if (m_socket != INVALID_SOCKET) {
        shutdown(m_socket, SD_BOTH);
        closesocket(m_socket);
    }
    m_socket = INVALID_SOCKET;
    if (m_reader.joinable()) m_reader.join();
    MSG msg;
    while (PeekMessageW(&msg, m_sink, WM_DELIVER, WM_DELIVER, PM_REMOVE)) delete reinterpret_cast<std::vector<uint8_t>*>(msg.lParam);
}

// TCP keeps no message borders, so bytes collect in a buffer until a whole message is there. The
// first four bytes give its size including the 24-byte head: with 60 bytes and a size of 40, one
// message goes out and 20 bytes wait for the next recv.
void LoopbackMain::ReadLoop() {
    std::vector<uint8_t> in;
    char buffer[65536];
    while (!m_stop) {
        const int n = recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        in.insert(in.end(), buffer, buffer + n);
        size_t at = 0;
        while (in.size() - at >= 24) {
            uint32_t size = 0;
            std::memcpy(&size, in.data() + at, 4);
            // An incomplete message waits for more data. A size below the head's own 24 ends the
            // pass too, since it cannot describe a message.
            if (size < 24 || in.size() - at < size) break;
            auto* message = new std::vector<uint8_t>(in.begin() + long(at), in.begin() + long(at + size));
            PostMessageW(m_sink, WM_DELIVER, 0, reinterpret_cast<LPARAM>(message));
            at += size;
        }
        in.erase(in.begin(), in.begin() + long(at));
    }
}

LRESULT CALLBACK LoopbackMain::Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg != WM_DELIVER) return DefWindowProcW(hwnd, msg, w, l);
    auto* self = reinterpret_cast<LoopbackMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Takes ownership before the module is looked at, so a message arriving after TearDown has
    // cleared the module is freed, not leaked.
    std::unique_ptr<std::vector<uint8_t>> message(reinterpret_cast<std::vector<uint8_t>*>(l));
    if (self && self->module) {
        auto* head = reinterpret_cast<NetMessageHead*>(message->data());
        // A message of exactly 24 bytes is head only, and its body is passed as null.
        self->module->OnSocketMessage(kFamilySocket, head, message->size() > 24 ? message->data() + 24 : nullptr);
        ++self->delivered;
    }
    return 0;
}

int LoopbackMain::SendData(int socket, const void* data, int length, int mainId, int sub, int, int) {
    const auto* p = static_cast<const uint8_t*>(data);
    // Recorded before the socket is checked, so a test sees what the client tried to send even
    // without a connection.
    sent.push_back({uint32_t(mainId), uint32_t(sub), std::vector<uint8_t>(p, p + length)});
    if (socket != kFamilySocket || m_socket == INVALID_SOCKET) return 0;
    std::vector<uint8_t> message = MakeFamilyMessage(uint32_t(sub), std::vector<uint8_t>(p, p + length), 0, uint32_t(mainId));
    size_t at = 0;
    // send may take only part of the buffer, so the rest is offered again from where it stopped.
    while (at < message.size()) {
        const int n = send(m_socket, reinterpret_cast<const char*>(message.data() + at), int(message.size() - at), 0);
        if (n <= 0) return 0;
        at += size_t(n);
    }
    // The caller's own length, without the head added for the wire; 0 stands for failure.
    return length;
}

std::vector<Sent> LoopbackMain::SentOf(uint32_t sub) const {
    std::vector<Sent> out;
    for (const Sent& s : sent) {
        if (s.sub == sub) out.push_back(s);
    }
    return out;
}

// ------------------------------------------------------------------ the fixture

void ChatRig::SetUp() {
    // The record is emptied and the receive folder made anew, so pictures from an earlier test
    // cannot be found as already received.
    InstallSeams();
    XClientCommon::DelDirectory(ReceiveDir().c_str());
    XClientCommon::CreateDir(ReceiveDir().c_str());
}

void ChatRig::TearDown() {
    // Cut first, so that deliveries still queued find no module. The module goes before the main
    // module and the store, because it holds plain pointers to both.
    if (main) main->module = nullptr;
    module.reset();
    if (main) main->Close();
    if (peer) peer->Stop();
    main.reset();
    peer.reset();
    store.reset();
}

// With a serverPort above 0 the client joins a server that runs elsewhere: tweak is not used and
// peer stays null, so Command and ChatLogCount need the other form.
void ChatRig::Login(uint32_t user, const wchar_t* nick, const std::function<void(FamilySeed&)>& tweak,
                    int serverPort) {
    me = user;
    SUserDetailInfo* info = XConfigData::Inst()->GetUserDetailInfo();
    info->dwUserID = int32_t(user);
    wcsncpy(info->szNickName, nick, 60);
    if (serverPort > 0) {
        port = serverPort;
    } else {
        FamilySeed seed = FamilySeed::Default();
        if (tweak) tweak(seed);
        peer = std::make_unique<FamilyPeer>(seed);
        port = peer->Start();
        ASSERT_GT(port, 0);
    }
    // One settings file per user: a second client in another process shares this folder.
    const std::wstring ini = ProgramDir() + (serverPort > 0 ? L"ChatTest" + std::to_wstring(user) + L".ini" : L"ChatTest.ini");
    // Settings left by an earlier run would otherwise change the defaults a test relies on.
    DeleteFileW(ini.c_str());
    store = std::make_unique<FamilyDataStore>(ini, Narrow(ProgramDir().substr(0, ProgramDir().size() - 1)), &sounds);
    store->SetSpeedSendMsgType(0);
    main = std::make_unique<LoopbackMain>();
    module = std::make_unique<zqFamilyModule>(&manager, main.get(), store.get());
    // Set before connecting, since messages delivered without a module are dropped.
    main->module = module.get();
    LogicInfo info2 = {};
    info2.nLogicID = LOGIC_ID_FAMILY;
    module->Initial(nullptr, nullptr, info2);
    ASSERT_TRUE(main->Connect(port));
    if (peer) peer->WaitForLog("connection", 3000);
    module->OnSocketConnect(kFamilySocket, true);
    // Ready means that the own group is known and there is at least one member besides the user;
    // the short pump after it handles what is still queued.
    ASSERT_TRUE(PumpUntil([&] { return store->GetOwnGroupId() >= 0 && store->GetMemberCount() > 1; }));
    Pump(50);
}

void ChatRig::Command(const std::string& line) { ASSERT_TRUE(peer->Command(line)) << line; }

std::wstring ChatRig::InputText() {
    return Chat().InputEdit() ? std::wstring(Chat().InputEdit()->GetText().GetData()) : std::wstring();
}

std::wstring ChatRig::ViewText() {
    return Chat().DisplayEdit() ? std::wstring(Chat().DisplayEdit()->GetText().GetData()) : std::wstring();
}

void ChatRig::Type(const std::wstring& text) {
    CRichEditUI* in = Chat().InputEdit();
    in->SetFocus();
    in->SetSel(-1, -1);
    // Goes in as a replaced selection, without key messages; tests of key handling use Key.
    in->ReplaceSelW(text.c_str());
}

void ChatRig::Key(UINT msg, WPARAM vk, bool ctrl) {
    Rec().ctrl = ctrl;
    // The loop's TranslateMessage reads the thread's key state, as it does for a real Ctrl.
    BYTE keys[256] = {}, saved[256] = {};
    GetKeyboardState(saved);
    std::memcpy(keys, saved, sizeof keys);
    if (ctrl) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
    const UINT scan = MapVirtualKeyW(UINT(vk), 0);
    // Built as Windows does: repeat count 1 and the scan code from bit 16, so Enter with scan code
    // 0x1C gives 0x1C0001. Bit 29 marks Alt as held.
    LPARAM l = 1 | (LPARAM(scan) << 16);
    if (msg == WM_SYSKEYDOWN) l |= 1 << 29;
    PostMessageW(Chat().GetHWND(), msg, vk, l);
    // The key is only posted, so it must be handled before the saved key state and the ctrl flag
    // are put back.
    Pump(30);
    SetKeyboardState(saved);
    Rec().ctrl = false;
}

std::vector<markup::Text> ChatRig::Cached(int chatId) {
    std::vector<markup::Text> out;
    Chat().GetCachedMessages(chatId, out);
    return out;
}

std::vector<std::string> ChatRig::SentTexts() {
    std::vector<std::string> out;
    // Skips the 16 bytes before the text and reads up to its terminator.
    for (const Sent& s : main->SentOf(FAMILY_SUB_CHAT)) out.push_back(std::string(reinterpret_cast<const char*>(s.body.data()) + 16));
    return out;
}

size_t ChatRig::ChatLogCount() {
    size_t n = 0;
    // rfind from position 0 matches only at the start of the line, so other log lines that mention
    // the phrase do not count.
    for (const std::string& line : peer->LogLines()) n += line.rfind("chat from ", 0) == 0 ? 1 : 0;
    return n;
}

void ChatRig::SaveShot(const wchar_t* name) {
    CreateDirectoryW(L"" ZQ_CHAT_SCREENS, nullptr);
    // Gives the window time to paint, as the shot is taken from the screen.
    Pump(150);
    RECT rc = {};
    GetWindowRect(Chat().GetHWND(), &rc);
    zqtest::SaveScreenRect(rc, (std::wstring(L"" ZQ_CHAT_SCREENS) + L"\\" + name + L".png").c_str());
}

}  // namespace chattest
