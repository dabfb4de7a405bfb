// What the module's tests, its peer program and its benchmark share: an owner window that routes
// WM_COPYDATA and the notify to the module, a sink that records, and a message pump with a limit.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ipc/IpcModule.h"
#include "logicbase/interfaces/IIpcSink.h"

namespace ipctest {

// A hidden top-level window of class `className` whose procedure finds `self` in GWLP_USERDATA.
HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, void* self);

// The owner window as the client frame runs it: WM_COPYDATA to OnCopyData with wParam as the
// sender, WM_IPC_NOTIFY to Dispatch. Other WM_COPYDATA (dwData other than 1 with a `bypass`
// set) go to the bypass, so a bare copy-data loop can run through the same window.
class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    HWND hwnd() const { return m_hwnd; }
    // The caller's module pointer, read at each message: DestroyIpcModule clears it, and a
    // notify still queued then reaches nobody.
    XIpcBase** base = nullptr;
    std::function<void(HWND sender, const COPYDATASTRUCT*)> bypass;
    ULONG_PTR bypassId = 7;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
};

struct SinkEvent {
    enum Kind { Connect, Message, Close } kind;
    int port;
    std::vector<std::uint8_t> bytes;   // the message, head included (Message only)
    const IPC_Head_t* head;            // the lent buffer (Message only)
};

class RecordingSink : public IIpcSink {
public:
    int OnIPCConnect(int port) override;
    int OnIPCMessage(int port, IPC_Head_t* head, int size) override;
    int OnIPCClose(int port) override;
    std::vector<SinkEvent> events;
    std::function<void(const SinkEvent&)> onEvent;   // runs inside the sink call
};

// Pumps this thread's messages until `done` holds or `timeoutMs` passed; returns `done`().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
void PumpPending();

// A message of `size` bytes: the head {size, mainId, subId, handle, 1} and a counting body.
std::vector<std::uint8_t> Message(int size, int mainId, int subId, int handleCode = 0);
std::vector<std::uint8_t> ConnectMessage(std::uint8_t port);
std::vector<std::uint8_t> CloseMessage();

}  // namespace ipctest
