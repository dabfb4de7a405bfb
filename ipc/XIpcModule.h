// The one message module of a process.
#pragma once
#include <atomic>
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

private:
    static DWORD WINAPI SendThreadMain(void* self);
    void SendLoop();
    void StartSendThread();
    void StopSendThread();
    int FreePort() const;
    void Accept(int port, const void* data, int size);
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
