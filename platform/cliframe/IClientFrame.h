// The client frame: made once per process by CreateCliPFrm, which hands out the same object on
// every call (the logic base calls it again whenever it forwards something to the frame). The
// object is never released. Slot order fixed.
#pragma once

#include <windows.h>

struct IClientFrame {
    // Offers a message of the host's loop to the window toolkit's pre-message filters;
    // true when one of them consumed it.
    virtual bool PreTranslateMessage(MSG* msg) = 0;
    // Loads the logic base, makes the module manager, the socket service and the inter-process
    // module, and starts the manager. 0 on success.
    virtual int Initialize(HINSTANCE instance, const wchar_t* logicBaseFile,
                           const wchar_t* resourceFolder, int reserved) = 0;
    // A main-window message the main module did not use itself; the result is not used.
    virtual LRESULT OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The manager's FrameCall, passed on unchanged.
    virtual LRESULT FrameCall(UINT code, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IClientFrame() = default;
};

#if defined(ZQ_CLIFRAME_EXPORTS)
#define ZQ_CLIFRAME_API extern "C" __declspec(dllexport)
#else
#define ZQ_CLIFRAME_API extern "C" __declspec(dllimport)
#endif

ZQ_CLIFRAME_API IClientFrame* CreateCliPFrm();
