// The socket service of the client frame: Winsock sockets whose events arrive as window messages
// on the UI thread (WSAAsyncSelect on a hidden window), each TCP stream cut into whole messages
// and deciphered by CPacketStream, and sends that any thread may make.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/cliframe/ISocketService.h"
#include "platform/cliframe/PacketStream.h"

struct INetMsgCallBack;

class CSocketService final : public ISocketService {
public:
    static constexpr int kFirstSocketId = 1024;
    static constexpr int kSocketIdStep = 32;
    // The main window uses id + 10 and id + 20 as timer ids; the window toolkit's control timers
    // take 0xF000 and above, so id + 20 must stay below them.
    static constexpr int kSocketIdLimit = 0xF000 - 20;
    static constexpr int kLastSocketId =
        kFirstSocketId + (kSocketIdLimit - 1 - kFirstSocketId) / kSocketIdStep * kSocketIdStep;
    static_assert(kLastSocketId + 20 < 0xF000, "socket timers must stay below the control timers");
    // What one socket may hold unsent. Beyond it a sender on another thread waits (at most
    // kSendWaitMs) until the UI thread has passed enough on to the kernel; the UI thread itself,
    // which does that passing on, is refused at once. A peer that stops reading must not make the
    // process grow without bound, and a message is always queued whole or not at all.
    static constexpr size_t kDefaultSendQueueLimit = 4u << 20;
    static constexpr unsigned kSendWaitMs = 30000;
    // One recv takes at most this much. A socket stops reading while its stream holds a whole
    // message of the largest size, so what it buffers stays below
    // CPacketStream::kMaxUnitSize + kReceiveChunk however long a handler keeps the UI thread.
    static constexpr size_t kReceiveChunk = 64 * 1024;

    using Logger = std::function<void(const std::string&)>;

    CSocketService() = default;
    ~CSocketService();
    CSocketService(const CSocketService&) = delete;
    CSocketService& operator=(const CSocketService&) = delete;

    // Starts Winsock and creates the hidden window. Call it on the UI thread: every event of
    // every socket reaches `sink` on that thread.
    bool Create(HINSTANCE instance, INetMsgCallBack* sink, Logger log = {});
    // Closes every socket without reporting and destroys the window.
    void Destroy();
    void SetSendQueueLimit(size_t bytes) { m_sendQueueLimit = bytes; }

    int ConnectAddress(uint32_t address, int port) override;
    int Connect(const char* ip, int port) override;
    int Send(int socket, const void* bytes, int length) override;
    void Close(int socket, bool notify) override;
    void SetPacketKey(const char* keyText) override;

    // Bytes the socket's reassembly buffer holds now (0 for an unknown socket). UI thread.
    size_t HeldBytes(int socket);

private:
    struct Record;
    using RecordPtr = std::shared_ptr<Record>;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    int AllocateId();              // under m_lock
    UINT AllocateEventMessage();   // under m_lock
    RecordPtr Find(int id);
    // Stops the socket and takes it out of the tables; its id stays reserved until
    // ReleaseId, so a report still on its way never names a newer socket.
    void Shut(const RecordPtr& rec);
    void ReleaseId(int id);

    void OnSocketEvent(const RecordPtr& rec, WORD event, WORD error);
    void Receive(const RecordPtr& rec);
    void Deliver(const RecordPtr& rec);
    void CloseAndReport(const RecordPtr& rec, const char* why);
    bool Flush(Record& rec);       // under rec.sendLock
    void Log(const std::string& line) const;
    std::string PacketKey() const;

    HWND m_hwnd = nullptr;
    bool m_winsock = false;
    INetMsgCallBack* m_sink = nullptr;
    Logger m_log;

    std::mutex m_lock;   // the tables below
    std::map<int, RecordPtr> m_byId;
    std::map<UINT, RecordPtr> m_byMessage;
    std::set<int> m_reservedIds;
    UINT m_nextMessageIndex = 0;

    mutable std::mutex m_keyLock;
    std::string m_packetKey;

    std::vector<char> m_receiveBuffer;
    DWORD m_uiThread = 0;
    size_t m_sendQueueLimit = kDefaultSendQueueLimit;
};
