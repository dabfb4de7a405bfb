#include "platform/cliframe/SocketService.h"

#include <ws2tcpip.h>

#include <chrono>

#include "logicbase/interfaces/INetMsgCallBack.h"
#include "logicbase/interfaces/NetMessageHead.h"

namespace {

const wchar_t kWindowClass[] = L"zqCliPFrmSocketWindow";

// Reports posted to our own window, so that they arrive on the UI thread after the call that
// caused them has returned.
constexpr UINT kReportMessage = WM_APP + 1;       // wParam id, lParam ReportKind
// wParam id, lParam the socket's event message: a send on some thread hit an error. The event
// message tells the failed socket from a newer one that was handed the same id meanwhile.
constexpr UINT kSendFailedMessage = WM_APP + 2;
enum ReportKind : LPARAM { kConnectFailed = 1, kClosed = 2 };

// Each socket's events come with a message number of its own, drawn from this range in turn:
// a stale event of a closed socket can then never be taken for one of a newer socket that
// happens to get the same handle value.
constexpr UINT kFirstEventMessage = WM_APP + 0x100;
constexpr UINT kEventMessageCount = 0x3000;

}  // namespace

struct CSocketService::Record {
    int id = -1;
    UINT eventMessage = 0;
    std::atomic<bool> open{true};   // false once Shut: no more sends, no more deliveries

    // Send side, used from any thread.
    std::mutex sendLock;
    std::condition_variable queueShrank;
    SOCKET socket = INVALID_SOCKET;
    bool connected = false;
    bool writable = false;
    std::vector<uint8_t> queued;
    size_t queuedStart = 0;

    // Receive side, UI thread only.
    CPacketStream stream;
    bool delivering = false;
    bool readPaused = false;   // the stream was full: reading waits until Deliver drains it
    bool closeSeen = false;    // FD_CLOSE came: read to the end instead of waiting for FD_READ
    bool peerClosed = false;   // nothing more comes from the socket
};

CSocketService::~CSocketService() { Destroy(); }

bool CSocketService::Create(HINSTANCE instance, INetMsgCallBack* sink, Logger log) {
    if (m_hwnd) return false;
    m_sink = sink;
    m_log = std::move(log);
    m_uiThread = GetCurrentThreadId();
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        Log("socket service: WSAStartup failed");
        return false;
    }
    m_winsock = true;

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CSocketService::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);   // fails harmlessly when a second service registered it already
    m_hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                             nullptr);
    if (!m_hwnd) {
        Log("socket service: cannot create its window");
        return false;
    }
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_receiveBuffer.resize(kReceiveChunk);
    return true;
}

void CSocketService::Destroy() {
    std::vector<RecordPtr> all;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& entry : m_byId) all.push_back(entry.second);
    }
    for (auto& rec : all) Shut(rec);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_reservedIds.clear();
    }
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    if (m_winsock) {
        WSACleanup();
        m_winsock = false;
    }
}

void CSocketService::Log(const std::string& line) const {
    if (m_log) m_log(line);
}

std::string CSocketService::PacketKey() const {
    std::lock_guard<std::mutex> lock(m_keyLock);
    return m_packetKey;
}

void CSocketService::SetPacketKey(const char* keyText) {
    std::lock_guard<std::mutex> lock(m_keyLock);
    m_packetKey = keyText ? keyText : "";
}

int CSocketService::AllocateId() {
    for (int id = kFirstSocketId; id < kSocketIdLimit; id += kSocketIdStep) {
        if (!m_byId.count(id) && !m_reservedIds.count(id)) return id;
    }
    return -1;
}

UINT CSocketService::AllocateEventMessage() {
    for (UINT tries = 0; tries < kEventMessageCount; ++tries) {
        const UINT message = kFirstEventMessage + m_nextMessageIndex;
        m_nextMessageIndex = (m_nextMessageIndex + 1) % kEventMessageCount;
        if (!m_byMessage.count(message)) return message;
    }
    return 0;
}

CSocketService::RecordPtr CSocketService::Find(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

int CSocketService::Connect(const char* ip, int port) {
    in_addr address = {};
    if (!ip || inet_pton(AF_INET, ip, &address) != 1) {
        Log(std::string("socket service: not a dotted IPv4 address: ") + (ip ? ip : "(null)"));
        return -1;
    }
    return ConnectAddress(address.s_addr, port);
}

int CSocketService::ConnectAddress(uint32_t address, int port) {
    if (!m_hwnd || port <= 0 || port > 65535) return -1;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        Log("socket service: socket() failed");
        return -1;
    }
    auto rec = std::make_shared<Record>();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        rec->id = AllocateId();
        rec->eventMessage = rec->id < 0 ? 0 : AllocateEventMessage();
        if (rec->id < 0 || rec->eventMessage == 0) {
            closesocket(s);
            Log("socket service: no free socket id");
            return -1;
        }
        rec->socket = s;
        m_byId[rec->id] = rec;
        m_byMessage[rec->eventMessage] = rec;
    }
    if (WSAAsyncSelect(s, m_hwnd, rec->eventMessage, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
        Shut(rec);
        ReleaseId(rec->id);
        return -1;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = address;
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR &&
        WSAGetLastError() != WSAEWOULDBLOCK) {
        // Reported like any other failed connect: later, on the UI thread, and only once.
        Shut(rec);
        PostMessageW(m_hwnd, kReportMessage, static_cast<WPARAM>(rec->id), kConnectFailed);
    }
    return rec->id;
}

int CSocketService::Send(int socket, const void* bytes, int length) {
    if (length < 0 || (length > 0 && !bytes)) return -1;
    RecordPtr rec = Find(socket);
    if (!rec) return -1;
    std::unique_lock<std::mutex> lock(rec->sendLock);
    if (!rec->open) return -1;
    if (length == 0) return 0;
    auto fits = [&] {
        const size_t queued = rec->queued.size() - rec->queuedStart;
        return !rec->open || queued == 0 || queued + size_t(length) <= m_sendQueueLimit;
    };
    if (!fits()) {
        const bool waited = GetCurrentThreadId() != m_uiThread &&
                            rec->queueShrank.wait_for(lock, std::chrono::milliseconds(kSendWaitMs), fits);
        if (!waited) {
            Log("socket service: send queue of socket " + std::to_string(socket) + " is full");
            return -1;
        }
        if (!rec->open) return -1;
    }
    // The whole message goes into the queue under the lock, so two senders never interleave
    // and nothing is lost when the kernel's buffer is full: FD_WRITE sends the rest.
    if (rec->queuedStart > 0 && rec->queuedStart >= rec->queued.size() / 2) {
        rec->queued.erase(rec->queued.begin(), rec->queued.begin() + static_cast<std::ptrdiff_t>(rec->queuedStart));
        rec->queuedStart = 0;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    rec->queued.insert(rec->queued.end(), p, p + length);
    if (rec->writable && !Flush(*rec)) return -1;
    return length;
}

bool CSocketService::Flush(Record& rec) {
    bool moved = false, ok = true;
    while (rec.queuedStart < rec.queued.size()) {
        const size_t left = rec.queued.size() - rec.queuedStart;
        const int chunk = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
        const int sent = send(rec.socket, reinterpret_cast<const char*>(rec.queued.data() + rec.queuedStart),
                              chunk, 0);
        if (sent == SOCKET_ERROR) {
            rec.writable = false;
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                rec.queued.clear();
                rec.queuedStart = 0;
                PostMessageW(m_hwnd, kSendFailedMessage, static_cast<WPARAM>(rec.id),
                             static_cast<LPARAM>(rec.eventMessage));
                ok = false;
            }
            break;
        }
        rec.queuedStart += static_cast<size_t>(sent);
        moved = true;
    }
    if (rec.queuedStart == rec.queued.size()) {
        rec.queued.clear();
        rec.queuedStart = 0;
    }
    if (moved || !ok) rec.queueShrank.notify_all();
    return ok;
}

void CSocketService::Shut(const RecordPtr& rec) {
    SOCKET s = INVALID_SOCKET;
    {
        std::lock_guard<std::mutex> lock(rec->sendLock);
        if (!rec->open) return;
        rec->open = false;
        // What the kernel takes now still leaves after closesocket.
        if (rec->writable) Flush(*rec);
        s = rec->socket;
        rec->socket = INVALID_SOCKET;
        rec->writable = false;
        rec->queued.clear();
        rec->queuedStart = 0;
    }
    rec->queueShrank.notify_all();   // waiting senders give up: the socket is gone
    if (s != INVALID_SOCKET) closesocket(s);
    std::lock_guard<std::mutex> lock(m_lock);
    m_byId.erase(rec->id);
    m_byMessage.erase(rec->eventMessage);
    m_reservedIds.insert(rec->id);
}

void CSocketService::ReleaseId(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reservedIds.erase(id);
}

void CSocketService::Close(int socket, bool notify) {
    RecordPtr rec = Find(socket);
    if (!rec) return;
    Shut(rec);
    if (notify) {
        PostMessageW(m_hwnd, kReportMessage, static_cast<WPARAM>(socket), kClosed);
    } else {
        ReleaseId(socket);
    }
}

void CSocketService::CloseAndReport(const RecordPtr& rec, const char* why) {
    if (!rec->open) return;
    if (why) Log("socket service: socket " + std::to_string(rec->id) + " closed: " + why);
    Shut(rec);
    if (m_sink) m_sink->OnSocketClose(rec->id);
    ReleaseId(rec->id);
}

LRESULT CALLBACK CSocketService::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CSocketService*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) return self->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CSocketService::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= kFirstEventMessage && message < kFirstEventMessage + kEventMessageCount) {
        RecordPtr rec;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_byMessage.find(message);
            if (it != m_byMessage.end()) rec = it->second;
        }
        if (rec && rec->open && rec->socket == static_cast<SOCKET>(wParam)) {
            OnSocketEvent(rec, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
        }
        return 0;
    }
    if (message == kReportMessage) {
        const int id = static_cast<int>(wParam);
        if (m_sink) {
            if (lParam == kConnectFailed) m_sink->OnSocketConnect(id, false);
            else if (lParam == kClosed) m_sink->OnSocketClose(id);
        }
        ReleaseId(id);
        return 0;
    }
    if (message == kSendFailedMessage) {
        RecordPtr rec = Find(static_cast<int>(wParam));
        if (rec && rec->eventMessage == static_cast<UINT>(lParam)) {
            // Whatever already arrived is still handed on before the close.
            Receive(rec);
            rec->peerClosed = true;
            Deliver(rec);
        }
        return 0;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void CSocketService::OnSocketEvent(const RecordPtr& rec, WORD event, WORD error) {
    switch (event) {
    case FD_CONNECT: {
        bool wasConnecting;
        {
            std::lock_guard<std::mutex> lock(rec->sendLock);
            wasConnecting = !rec->connected;
            if (wasConnecting && error == 0) {
                rec->connected = true;
                rec->writable = true;
                Flush(*rec);
            }
        }
        if (!wasConnecting) return;
        if (error != 0) {
            // A failed connect is reported as such, never also as a close.
            Shut(rec);
            if (m_sink) m_sink->OnSocketConnect(rec->id, false);
            ReleaseId(rec->id);
            return;
        }
        if (m_sink) m_sink->OnSocketConnect(rec->id, true);
        return;
    }
    case FD_WRITE: {
        std::lock_guard<std::mutex> lock(rec->sendLock);
        if (rec->open && rec->connected) {
            rec->writable = true;
            Flush(*rec);
        }
        return;
    }
    case FD_READ:
        Receive(rec);
        Deliver(rec);
        return;
    case FD_CLOSE:
        // Take in what is still buffered before the close is reported.
        rec->closeSeen = true;
        Receive(rec);
        Deliver(rec);
        return;
    default:
        return;
    }
}

// One read, or after the peer's close every read up to the end. A handler that runs a nested
// loop keeps the outer Deliver from taking messages out while events still come in, so no read
// is made while the stream holds a whole message of the largest size: the socket's data then
// waits in the kernel and TCP holds the peer back. Deliver reads on once it has drained the
// stream (a recv also lets the next FD_READ come).
void CSocketService::Receive(const RecordPtr& rec) {
    do {
        if (!rec->open || rec->peerClosed || rec->stream.Failed()) return;
        if (rec->stream.Full()) {
            rec->readPaused = true;
            return;
        }
        const int got = recv(rec->socket, m_receiveBuffer.data(), static_cast<int>(m_receiveBuffer.size()), 0);
        if (got > 0) {
            rec->stream.Append(m_receiveBuffer.data(), static_cast<size_t>(got));
        } else if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK || rec->closeSeen) {
            rec->peerClosed = true;
        } else {
            return;
        }
    } while (rec->closeSeen);
}

size_t CSocketService::HeldBytes(int socket) {
    RecordPtr rec = Find(socket);
    return rec ? rec->stream.Held() : 0;
}

void CSocketService::Deliver(const RecordPtr& rec) {
    // A handler may run a modal loop that takes in more of this socket's events: those only
    // append to the stream, and this outer call goes on delivering them in order.
    if (rec->delivering) return;
    rec->delivering = true;
    std::vector<uint8_t> message;
    const char* fault = nullptr;
    for (;;) {
        while (rec->open) {
            const CPacketStream::Result r = rec->stream.Next(PacketKey(), message, &fault);
            if (r != CPacketStream::kMessage) break;
            if (m_sink) m_sink->OnSocketMessage(rec->id, reinterpret_cast<NetMessageHead*>(message.data()), 0);
        }
        // Drained: reading goes on where a full stream stopped it.
        if (!rec->open || fault || !rec->readPaused) break;
        rec->readPaused = false;
        Receive(rec);
    }
    rec->delivering = false;
    if (fault) {
        CloseAndReport(rec, fault);
    } else if (rec->peerClosed) {
        CloseAndReport(rec, nullptr);
    }
}
