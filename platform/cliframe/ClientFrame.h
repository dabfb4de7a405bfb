// Our client frame: loads the logic base, makes the module manager, the socket service and the
// inter-process module, starts the manager, and routes the owner window's messages.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "platform/cliframe/IClientFrame.h"
#include "platform/cliframe/SocketService.h"

struct INetMsgCallBack;
struct XIpcBase;
struct IIpcModule;

class CClientFrame final : public IClientFrame {
public:
    static CClientFrame& Inst();

    bool PreTranslateMessage(MSG* msg) override;
    int Initialize(HINSTANCE instance, const wchar_t* logicBaseFile, const wchar_t* resourceFolder,
                   int reserved) override;
    LRESULT OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT FrameCall(UINT code, WPARAM wParam, LPARAM lParam) override;

    // Initialize's results other than 0.
    enum Failure {
        kAlreadyInitialized = 1,
        kNoLogicBase,
        kNoModuleManager,
        kNoOwnerWindow,
        kNoSocketService,
        kNoIpcModule,
        kManagerInitFailed,
    };

    // The frame's own failures go to "<program folder>\Log\CliPFrmError.txt" when that folder
    // exists (the log line of the whole system; nothing creates the folder).
    void Log(const std::string& text) const;

private:
    CClientFrame() = default;

    static LRESULT CALLBACK OwnerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateOwnerWindow(HINSTANCE instance);
    std::wstring LibraryPath(const wchar_t* file) const;

    bool m_initialized = false;
    std::wstring m_folder;   // folder of this library, the program folder
    HWND m_owner = nullptr;  // owner window of the inter-process module
    HMODULE m_logicBase = nullptr;
    HMODULE m_ipcLibrary = nullptr;
    INetMsgCallBack* m_manager = nullptr;
    void* m_ipcSink = nullptr;
    XIpcBase* m_ipcBase = nullptr;
    IIpcModule* m_ipcPorts = nullptr;
    CSocketService m_sockets;
};
