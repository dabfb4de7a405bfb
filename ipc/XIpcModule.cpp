#include "ipc/XIpcModule.h"

#include <cstring>

#include "ipc/IpcLog.h"
#include "logicbase/interfaces/IIpcSink.h"

namespace {

bool ValidPort(int port) { return port >= 0 && port < IPC_PORT_COUNT; }

IPC_Head_t MakeHead(int size, int mainId, int subId) {
    IPC_Head_t head{};
    head.wDataSize = size;
    head.wMainID = mainId;
    head.wSubID = subId;
    head.wHandleCode = 0;
    head.wFlag = 1;
    return head;
}

int HandleValue(HWND hwnd) { return static_cast<int>(reinterpret_cast<std::intptr_t>(hwnd)); }

}  // namespace

XIpcModule::XIpcModule(HWND owner) : m_owner(owner) {}

XIpcModule::~XIpcModule() {
    StopSendThread();
    for (int port = 0; port < IPC_PORT_COUNT; ++port)
        if (m_ports[port].flags.load() & kInUse) Close(port);
    for (IpcRecvBuffer* b : m_free) delete b;
    for (IpcChannel& ch : m_ports)
        for (IpcRecvBuffer* b : ch.queue) delete b;
}

// ---------------------------------------------------------------- the owner's side

int XIpcModule::Init(IIpcSink* sink) {
    if (!sink) {
        ipc::LogError("IPC模块初始化时，消息回调接口指针为空");
        return -1;
    }
    m_sink = sink;
    StartSendThread();
    return 0;
}

int XIpcModule::OnCopyData(HWND sender, COPYDATASTRUCT* cds) {
    if (!cds || cds->dwData != IPC_COPYDATA_ID || cds->cbData < static_cast<DWORD>(IPC_HEAD_SIZE) ||
        !cds->lpData) {
        ipc::LogError("不是合法的IPC数据dwData=[%d], cbData=[%d], 包头大小[%d]",
                      cds ? static_cast<int>(cds->dwData) : 0, cds ? static_cast<int>(cds->cbData) : 0,
                      IPC_HEAD_SIZE);
        return -1;
    }
    IPC_Head_t head;
    std::memcpy(&head, cds->lpData, sizeof head);
    if (head.wDataSize < 0 || static_cast<DWORD>(head.wDataSize) != cds->cbData) {
        ipc::LogError("IPC数据内容大小不符wDataSize=[%d], cbData=[%d]", head.wDataSize,
                      static_cast<int>(cds->cbData));
        return -1;
    }
    const int size = head.wDataSize;
    if (size > IPC_MAX_MESSAGE) {
        ipc::LogError("IPC数据超过最大长度cbData=[%d], 最大[%d]", size, IPC_MAX_MESSAGE);
        return -1;
    }
    // A bound port takes everything its peer sends. A null sender never matches: ports that
    // have no peer hold a null one.
    if (sender) {
        for (int port = 0; port < IPC_PORT_COUNT; ++port) {
            if (m_ports[port].peer.load() == sender) return Accept(port, cds->lpData, size) ? 0 : -1;
        }
    }
    if (head.wMainID != IPC_MAIN_CONTROL || head.wSubID != IPC_SUB_CONNECT || size != IPC_CONNECT_SIZE) {
        ipc::LogError("未连接的非法IPC消息");
        return -1;
    }
    const int port = static_cast<const std::uint8_t*>(cds->lpData)[IPC_HEAD_SIZE];
    if (port >= IPC_PORT_COUNT) {
        ipc::LogError("IPC连接消息后带参数[%d]错误或越界", port);
        return -1;
    }
    IpcChannel& ch = m_ports[port];
    const std::uint8_t flags = ch.flags.load();
    if (!(flags & kInUse) || ch.peer.load() || (flags & kConnected)) {
        ipc::LogError("[%d]非法IPC连接消息[占用%d][句柄%d][连接%d]", port, flags & kInUse ? 1 : 0,
                      HandleValue(ch.peer.load()), flags & kConnected ? 1 : 0);
        return -1;
    }
    if (!IsWindow(sender)) {
        ipc::LogError("IPC连接消息的发送者[句柄%d]不是窗口", HandleValue(sender));
        return -1;
    }
    ch.peer.store(sender);
    ch.flags.store(flags | kConnected);
    if (!Accept(port, cds->lpData, size)) {
        // A refused connect leaves the port waiting, as it was.
        ch.peer.store(nullptr);
        ch.flags.store(flags);
        return -1;
    }
    return 0;
}

bool XIpcModule::Accept(int port, const void* data, int size) {
    std::deque<IpcRecvBuffer*>& queue = m_ports[port].queue;
    // A peer's close gets one slot beyond the cap: refused, it would be lost for good (the peer
    // sends it once and forgets the port), and the port would stay bound to a window that is
    // gone, so no peer could connect to it again. Its dispatch empties the queue anyway.
    IPC_Head_t head;
    std::memcpy(&head, data, sizeof head);
    const bool close = head.wMainID == IPC_MAIN_CONTROL && head.wSubID == IPC_SUB_CLOSE;
    if (queue.size() >= kMaxQueuedPerPort + (close ? 1 : 0)) {
        ipc::LogError("第[%d]号IPC端口待处理消息已达上限[%d]，消息被丢弃", port,
                      static_cast<int>(kMaxQueuedPerPort));
        return false;
    }
    IpcRecvBuffer* buffer;
    if (!m_free.empty()) {
        buffer = m_free.front();
        m_free.pop_front();
    } else {
        buffer = new IpcRecvBuffer();   // zeroed
    }
    std::memcpy(buffer->data, data, static_cast<std::size_t>(size));
    buffer->size = size;
    queue.push_back(buffer);
    // Without its notify the message would wait in the queue until some later notify, or for
    // ever: it is refused instead, and the peer's SendMessageW learns so.
    const HWND owner = m_owner.load();
    if (!PostMessageW(owner, WM_IPC_NOTIFY, static_cast<WPARAM>(port), 0)) {
        const DWORD error = GetLastError();
        queue.pop_back();
        Recycle(buffer);
        ipc::LogError("第[%d]号IPC端口的通知消息无法投递到[窗口句柄%d]，错误码[%d]，消息被丢弃", port,
                      HandleValue(owner), static_cast<int>(error));
        return false;
    }
    return true;
}

void XIpcModule::Recycle(IpcRecvBuffer* buffer) {
    m_free.push_back(buffer);
}

int XIpcModule::Dispatch(int port) {
    if (!ValidPort(port) || m_ports[port].queue.empty()) return -1;
    // The message leaves the queue before the sink sees it, and its buffer goes back to the free
    // list only when the sink is done with it. So a sink that pumps messages (a modal loop) gets
    // the next message from a nested notify, not this one again, and a sink that resets the port
    // or lets a new message in meanwhile never makes another message go in its place.
    IpcRecvBuffer* buffer = m_ports[port].queue.front();
    m_ports[port].queue.pop_front();
    IPC_Head_t* head = reinterpret_cast<IPC_Head_t*>(buffer->data);
    if (head->wMainID != IPC_MAIN_CONTROL) {
        if (m_sink) m_sink->OnIPCMessage(port, head, buffer->size);
    } else if (head->wSubID == IPC_SUB_CONNECT || head->wSubID == IPC_SUB_CONNECT_ALT) {
        if (m_sink) m_sink->OnIPCConnect(port);
    } else if (head->wSubID == IPC_SUB_CLOSE) {
        if (m_sink) m_sink->OnIPCClose(port);
        // What the peer sent after its close (a new connect, say: sent messages are handled
        // before posted notifies, so it is often here already) is taken as if it came now,
        // after the reset, instead of going out with the port's queue while the peer believes
        // itself connected.
        const HWND peer = m_ports[port].peer.load();
        std::deque<IpcRecvBuffer*> later;
        later.swap(m_ports[port].queue);
        ResetServer(port);
        for (IpcRecvBuffer* b : later) {
            COPYDATASTRUCT cds{IPC_COPYDATA_ID, static_cast<DWORD>(b->size), b->data};
            if (peer) OnCopyData(peer, &cds);
            Recycle(b);
        }
    } else {
        if (m_sink) m_sink->OnIPCMessage(port, head, buffer->size);
    }
    Recycle(buffer);
    return 0;
}

// ---------------------------------------------------------------- the ports

int XIpcModule::FreePort() const {
    for (int port = 0; port < IPC_PORT_COUNT; ++port)
        if (!m_ports[port].peer.load() && m_ports[port].flags.load() == 0) return port;
    return -1;
}

int XIpcModule::CreateServer() {
    int port = FreePort();
    if (port < 0) {
        ipc::LogError("无可用频道，无法建立IPC服务器");
        return -1;
    }
    m_ports[port].flags.store(kInUse);
    return port;
}

int XIpcModule::SendIpcData(int port, const void* data, int size) {
    if (!ValidPort(port)) {
        ipc::LogError("企图向第[%d]号IPC端口发消息SendIpcData，最大只能是[%d]", port, IPC_PORT_COUNT);
        return -1;
    }
    IpcChannel& ch = m_ports[port];
    HWND peer = ch.peer.load();
    const std::uint8_t flags = ch.flags.load();
    if (!IsWindow(peer) || !(flags & kInUse)) {
        ipc::LogError("通过第[%d]号IPC端口[占用%d]发消息到[窗口句柄%d]失败", port, flags & kInUse ? 1 : 0,
                      HandleValue(peer));
        return -1;
    }
    if (!data) {
        ipc::LogError("通过第[%d]号IPC端口发送的消息数据为空", port);
        return -1;
    }
    if (size < IPC_HEAD_SIZE || size > IPC_MAX_MESSAGE) {
        ipc::LogError("通过第[%d]号IPC端口发送的消息大小[%d]不在[%d]到[%d]之间", port, size, IPC_HEAD_SIZE,
                      IPC_MAX_MESSAGE);
        return -1;
    }
    m_sendQueue.Push(port, data, size);
    return size;
}

int XIpcModule::Connect(HWND server, std::uint8_t serverPort) {
    if (!IsWindow(server)) {
        ipc::LogError("指定窗口句柄不是窗口句柄");
        return -1;
    }
    int port = FreePort();
    if (port < 0) return -1;
    m_ports[port].peer.store(server);
    m_ports[port].flags.store(kInUse | kConnected);
    std::uint8_t message[IPC_CONNECT_SIZE];
    IPC_Head_t head = MakeHead(IPC_CONNECT_SIZE, IPC_MAIN_CONTROL, IPC_SUB_CONNECT);
    std::memcpy(message, &head, sizeof head);
    message[IPC_HEAD_SIZE] = serverPort;
    m_sendQueue.Push(port, message, IPC_CONNECT_SIZE);
    return port;
}

int XIpcModule::Close(int port) {
    if (!ValidPort(port)) {
        ipc::LogError("试图关闭第[%d]号IPC端口，最大只能是[%d]", port, IPC_PORT_COUNT);
        return -1;
    }
    IpcChannel& ch = m_ports[port];
    if (!(ch.flags.load() & kInUse)) {
        ipc::LogError("Close时序号为[%d]的IPC服务器并不在使用中", port);
        return -1;
    }
    HWND peer = ch.peer.load();
    if (IsWindow(peer)) {
        IPC_Head_t close = MakeHead(IPC_HEAD_SIZE, IPC_MAIN_CONTROL, IPC_SUB_CLOSE);
        COPYDATASTRUCT cds{IPC_COPYDATA_ID, IPC_HEAD_SIZE, &close};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(m_owner.load()),
                            reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL | SMTO_ABORTIFHUNG, kCloseTimeoutMs,
                            &ignored);
    }
    ResetServer(port);
    ch.flags.store(0);
    return 0;
}

int XIpcModule::ResetServer(int port) {
    if (!ValidPort(port)) {
        ipc::LogError("试图重置第[%d]号IPC端口，最大只能是[%d]", port, IPC_PORT_COUNT);
        return -1;
    }
    IpcChannel& ch = m_ports[port];
    const std::uint8_t flags = ch.flags.load();
    if (!(flags & kInUse)) {
        ipc::LogError("ResetServer时序号为[%d]的IPC服务器并不在使用中", port);
        return -1;
    }
    ch.flags.store(flags & ~kConnected);
    ch.peer.store(nullptr);
    for (IpcRecvBuffer* b : ch.queue) Recycle(b);
    ch.queue.clear();
    m_sendQueue.RemovePort(port);
    return 0;
}

void XIpcModule::SetOwner(HWND owner) {
    m_owner.store(owner);
}

// ---------------------------------------------------------------- the send thread

void XIpcModule::StartSendThread() {
    if (m_thread) StopSendThread();
    if (!m_exitEvent) m_exitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ResetEvent(m_exitEvent);
    m_stop.store(false);
    m_thread = CreateThread(nullptr, 0, SendThreadMain, this, 0, nullptr);
}

void XIpcModule::StopSendThread() {
    if (m_thread) {
        m_stop.store(true);
        WaitForSingleObject(m_exitEvent, 1000);
        // A peer that hangs inside its window procedure holds the thread in SendMessageW.
        if (WaitForSingleObject(m_thread, 2000) == WAIT_TIMEOUT) TerminateThread(m_thread, 1);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_exitEvent) {
        CloseHandle(m_exitEvent);
        m_exitEvent = nullptr;
    }
    m_sendQueue.Clear();
}

DWORD WINAPI XIpcModule::SendThreadMain(void* self) {
    static_cast<XIpcModule*>(self)->SendLoop();
    return 0;
}

void XIpcModule::SendLoop() {
    while (!m_stop.load()) {
        std::list<IpcSendItem> taken = m_sendQueue.Pop(200);
        if (taken.empty()) continue;
        IpcSendItem& item = taken.front();
        if (!ValidPort(item.port)) continue;
        const IpcChannel& ch = m_ports[item.port];
        HWND peer = ch.peer.load();
        const std::uint8_t flags = ch.flags.load();
        if (!peer || (flags & (kInUse | kConnected)) != (kInUse | kConnected) || !IsWindow(peer)) continue;
        COPYDATASTRUCT cds{IPC_COPYDATA_ID, static_cast<DWORD>(item.size), item.data};
        SendMessageW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(m_owner.load()), reinterpret_cast<LPARAM>(&cds));
    }
    SetEvent(m_exitEvent);
}
