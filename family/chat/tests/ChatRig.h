// The rig of the chat window tests: the real family module object with its chat window, the
// real stand-in family server on a thread of this process, and between them a main module whose
// family socket is a real loopback connection (its messages are delivered on the UI thread, as
// the socket service does). Ticks, tips, the shell, the save dialog, flashing, the capture and
// file access go through the chat window's seams and are recorded.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StubMainMode.h"
#include "UIlib.h"
#include "audio/IAudioPlay.h"
#include "family/chat/ChatSeams.h"
#include "family/chat/FamilyChatModule.h"
#include "family/protocol/FamilyMessages.h"
#include "family/store/FamilyDataStore.h"
#include "testing/peers/family/FamilyPeer.h"

namespace chattest {

constexpr int kFamilySocket = 7;

std::wstring ProgramDir();
std::wstring ReceiveDir();   // <program folder>ZqImGrablet\Family\ (with the final backslash)
std::string Narrow(const std::wstring& w);

// What the seams saw.
struct Recorded {
    DWORD now = 1000000;
    bool ctrl = false;
    std::vector<std::wstring> tips;
    std::vector<std::wstring> opened;
    std::vector<std::pair<UINT, UINT>> timers;   // id, period (0: killed)
    int flashes = 0;
    std::wstring saveAs;                       // what the save dialog answers; empty: cancel
    std::vector<std::wstring> grabletShots;   // the capture's fake answers with these
    std::vector<std::pair<uint32_t, uint32_t>> dispatched;   // sub, text length (sub 9)
    std::vector<std::string> chatTexts;       // sub 9 texts as dispatched
};
Recorded& Rec();
void InstallSeams();

// Every file path the window checked, and the real answer.
struct RecordingFiles : markup::IFileProbe {
    std::vector<std::wstring> asked;
    bool Exists(const markup::Text& p) override;
    int64_t FileSize(const markup::Text& p) override;
};
RecordingFiles& Files();

struct Sent {
    uint32_t main, sub;
    std::vector<uint8_t> body;
};

class LoopbackMain : public StubMainMode {
public:
    LoopbackMain();
    ~LoopbackMain();
    bool Connect(int port);
    void Close();
    // Delivery on the UI thread goes to this module.
    zqFamilyMain* module = nullptr;
    std::vector<Sent> sent;
    HWND mainWindow = nullptr;
    HWND GetMainHwnd() override { return mainWindow; }
    int SendData(int socket, const void* data, int length, int mainId, int sub, int, int) override;
    int GetSocket(int type) override { return type == 3 ? kFamilySocket : -1; }
    int ConnectServer(int, int, int) override { return 0; }
    bool IsPopupMode() override { return true; }
    std::vector<Sent> SentOf(uint32_t sub) const;
    size_t delivered = 0;

private:
    void ReadLoop();
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    SOCKET m_socket = INVALID_SOCKET;
    HWND m_sink = nullptr;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
};

struct LogicRecord {
    int target, id;
};

class RecordingModule : public StubMainMode {
public:
    int id;
    std::vector<LogicRecord>* log;
    RecordingModule(int id, std::vector<LogicRecord>* log) : id(id), log(log) {}
    int OnLogicMsg(LogicMsgHead* head, void*, int, void*) override {
        log->push_back({id, head->nLogicMsgID});
        return 0;
    }
};

class FakeManager : public ILogicModeMgr {
public:
    std::vector<LogicRecord> logic;
    RecordingModule main{LOGIC_ID_MAIN, &logic}, hall{LOGIC_ID_HALL, &logic};
    ILogicMode* GetLogic(int id) override {
        return id == LOGIC_ID_MAIN ? static_cast<ILogicMode*>(&main) : id == LOGIC_ID_HALL ? &hall : nullptr;
    }
    bool AddLogic(LogicInfo*, ModuleRecord*) override { return false; }
    int AddOutsideLogic(LogicInfo*, ILogicMode*) override { return 3; }
    int SendLogicMsg(int, LogicMsgHead*, void*, int, void*) override { return 0; }
    int BroadcastLogicMsg(LogicMsgHead*, void*, int, void*) override { return 0; }
    int RegNetMsg(int, int, ILogicMode*) override { return 0; }
    IMainLogicMode* GetMainLogicMode() override { return nullptr; }
    void InitialAllMode() override {}
    void InitialMode(int) override {}
    void ClearAllModeData() override {}
    void AllModeStateChange(int) override {}
    LRESULT OnMainWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    int CloseIPC(int) override { return 0; }
    LRESULT FrameCall(UINT, WPARAM, LPARAM) override { return 0; }
    IIpcLinkService* GetIpcLinkService() override { return nullptr; }
    int Count(int target, int id) const {
        int n = 0;
        for (auto& r : logic) n += r.target == target && r.id == id ? 1 : 0;
        return n;
    }
};

struct SoundLog : IAudioPlay {
    std::vector<std::string> played;
    void PlayFile(const char* path) override { played.push_back(path ? path : ""); }
    void Play() override {}
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    int GetVolume() override { return 0; }
    void SetVolume(int) override {}
    bool IsPlaying() override { return false; }
    void Replay() override {}
    void SetPosition(int) override {}
    int GetPosition() override { return 0; }
    int GetLength() override { return 0; }
    void SetLoop(bool) override {}
    bool GetLoop() override { return false; }
    void Next() override {}
    void Prev() override {}
    void AddFile(const char*) override {}
    void RemoveFile(const char*) override {}
};

// Runs the message loop until done() or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
void Pump(DWORD ms);

class ChatRig : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the stand-in with the demo's seed and logs `user` in through the module; with a
    // `serverPort` it joins the stand-in that another process runs there instead.
    void Login(uint32_t user, const wchar_t* nick, const std::function<void(FamilySeed&)>& tweak = nullptr,
               int serverPort = 0);
    void Command(const std::string& line);
    zqDlgChatManager& Chat() { return module->Chat(); }
    DuiLib::CPaintManagerUI& Pm() { return Chat().GetPaintManager(); }
    // The input box's text and the view's text.
    std::wstring InputText();
    std::wstring ViewText();
    void Type(const std::wstring& text);
    // A key posted to the chat window and pumped (Ctrl through the seam).
    void Key(UINT msg, WPARAM vk, bool ctrl = false);
    std::vector<markup::Text> Cached(int chatId);
    // Sub 9 texts the module sent.
    std::vector<std::string> SentTexts();
    size_t ChatLogCount();   // "chat from" lines of the stand-in
    void SaveShot(const wchar_t* name);

    std::unique_ptr<FamilyPeer> peer;
    std::unique_ptr<LoopbackMain> main;
    std::unique_ptr<FamilyDataStore> store;
    std::unique_ptr<zqFamilyModule> module;
    FakeManager manager;
    SoundLog sounds;
    uint32_t me = 0;
    int port = 0;   // the stand-in's
};

}  // namespace chattest
