/*
 * Drives the module from one thread: windows receive its traffic, a sink stores what it reports,
 * and builders make the raw messages. Incoming copy-data goes to OnCopyData, and a later notify
 * has Dispatch hand one message to the sink. That second step needs a running pump.
 */
#include "ipc/tests/IpcTestSupport.h"

#include <cstring>

namespace ipctest {

HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, void* self) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    // The result is ignored because a second window of the same class finds it already registered.
    // The first procedure then stays in force, so each class name must keep to one procedure.
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, className, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
    // Set only after creation, so messages sent during CreateWindowExW find a null self and fall
    // through to DefWindowProcW.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return hwnd;
}

OwnerWindow::OwnerWindow() {
    m_hwnd = CreateTestWindow(L"ZqIpcTestOwner", Proc, this);
}

OwnerWindow::~OwnerWindow() {
    DestroyWindow(m_hwnd);
}

LRESULT CALLBACK OwnerWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        if (self->bypass && cds && cds->dwData == self->bypassId) {
            self->bypass(reinterpret_cast<HWND>(wParam), cds);
            return TRUE;
        }
        // The sender sees TRUE only if the module took the message; with no module it sees FALSE.
        return self->base && *self->base &&
               (*self->base)->OnCopyData(reinterpret_cast<HWND>(wParam), cds) == 0;
    }
    if (self && msg == WM_IPC_NOTIFY) {
        if (self->base && *self->base) (*self->base)->Dispatch(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int RecordingSink::OnIPCConnect(int port) {
    events.push_back({SinkEvent::Connect, port, {}, nullptr});
    if (onEvent) onEvent(events.back());
    return 0;
}

int RecordingSink::OnIPCMessage(int port, IPC_Head_t* head, int size) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(head);
    // The bytes are copied because the lent buffer may be reused after this call; the stored
    // pointer serves only to compare buffers.
    events.push_back({SinkEvent::Message, port, std::vector<std::uint8_t>(p, p + size), head});
    if (onEvent) onEvent(events.back());
    return 0;
}

int RecordingSink::OnIPCClose(int port) {
    events.push_back({SinkEvent::Close, port, {}, nullptr});
    if (onEvent) onEvent(events.back());
    return 0;
}

void PumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        PumpPending();
        if (done()) return true;
        ULONGLONG now = GetTickCount64();
        // Checked before the subtraction below, which would otherwise wrap. With 50 ms left the
        // wait is at most 20, with 7 left at most 7, so a condition changed without a message is
        // still noticed.
        if (now >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now < 20 ? end - now : 20),
                                  QS_ALLINPUT);
    }
}

std::vector<std::uint8_t> Message(int size, int mainId, int subId, int handleCode) {
    // A size of -1 still gets room for the head, which keeps claiming -1.
    std::vector<std::uint8_t> m(static_cast<std::size_t>(size < IPC_HEAD_SIZE ? IPC_HEAD_SIZE : size));
    IPC_Head_t head{size, mainId, subId, handleCode, 1};
    std::memcpy(m.data(), &head, sizeof head);
    for (std::size_t i = IPC_HEAD_SIZE; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 7);
    return m;
}

std::vector<std::uint8_t> ConnectMessage(std::uint8_t port) {
    auto m = Message(IPC_CONNECT_SIZE, IPC_MAIN_CONTROL, IPC_SUB_CONNECT);
    m[IPC_HEAD_SIZE] = port;
    return m;
}

std::vector<std::uint8_t> CloseMessage() {
    return Message(IPC_HEAD_SIZE, IPC_MAIN_CONTROL, IPC_SUB_CLOSE);
}

}  // namespace ipctest
