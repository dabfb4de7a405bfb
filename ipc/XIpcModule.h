// The one message module of a process.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "ipc/IpcModule.h"
#include "ipc/IpcSendQueue.h"

struct IpcRecvBuffer {
    std::int32_t size;
    std::uint8_t data[IPC_MAX_MESSAGE];
};

// The send thread reads peer and flags while the owner's thread writes them: atomic words.
struct IpcChannel {
    std::atomic<HWND> peer{nullptr};
    std::atomic<std::uint8_t> flags{0};
    std::deque<IpcRecvBuffer*> queue;   // received, not yet dispatched; owner's thread only
};

class XIpcModule : public XIpcBase, public IIpcModule {
public:
    explicit XIpcModule(HWND owner);
    ~XIpcModule() override;

    int Init(IIpcSink* sink) override;
    int OnCopyData(HWND sender, COPYDATASTRUCT* cds) override;
    int Dispatch(int port) override;

    int CreateServer() override;
    int SendIpcData(int port, const void* data, int size) override;
    int Connect(HWND server, std::uint8_t serverPort) override;
    int Close(int port) override;
    int ResetServer(int port) override;
    void SetOwner(HWND owner) override;

    static constexpr std::uint8_t kInUse = 1;
    static constexpr std::uint8_t kConnected = 2;
    // A peer that stops answering must not hold the owner's thread when a port is closed.
    static constexpr UINT kCloseTimeoutMs = 1000;
    // Received messages waiting for their notify, per port. Each waiting message has one
    // WM_IPC_NOTIFY in the owner thread's posted-message queue, which the system caps at 10,000:
    // all ports full together must leave that queue room for everything else the thread gets,
    // and a peer that floods faster than the owner dispatches must not grow memory without end.
    static constexpr std::size_t kMaxQueuedPerPort = IPC_MAX_QUEUED_PER_PORT;
    // (A peer's close may take one more, see Accept.)
    static_assert((kMaxQueuedPerPort + 1) * IPC_PORT_COUNT <= 6000, "the ports leave the posted queue room");

private:
    static DWORD WINAPI SendThreadMain(void* self);
    void SendLoop();
    void StartSendThread();
    void StopSendThread();
    int FreePort() const;
    bool Accept(int port, const void* data, int size);
    void Recycle(IpcRecvBuffer* buffer);

    std::atomic<HWND> m_owner;
    IIpcSink* m_sink = nullptr;
    std::deque<IpcRecvBuffer*> m_free;   // oldest first
    HANDLE m_thread = nullptr;
    IpcChannel m_ports[IPC_PORT_COUNT];
    IpcSendQueue m_sendQueue;
    HANDLE m_exitEvent = nullptr;
    std::atomic<bool> m_stop{false};
};
