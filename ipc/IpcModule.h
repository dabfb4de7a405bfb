// The inter-process message module (zqBaseIpc.dll): ten ports over WM_COPYDATA, a send thread,
// and per-port receive queues handed to the owner's sink one message per notify. The library
// carries its own run-time library: only pointers, integers and plain bytes cross this header.
#pragma once
#include <windows.h>

#include <cstdint>

#include "ipc/IpcHead.h"

#if defined(ZQ_IPC_EXPORTS)
#define ZQ_IPC_API __declspec(dllexport)
#else
#define ZQ_IPC_API __declspec(dllimport)
#endif

struct IIpcSink;

// The owner's side: set the sink, feed it the owner window's WM_COPYDATA and WM_IPC_NOTIFY.
struct XIpcBase {
    virtual ~XIpcBase() {}
    virtual int Init(IIpcSink* sink) = 0;                          // 0, or -1 for a null sink
    virtual int OnCopyData(HWND sender, COPYDATASTRUCT* cds) = 0;  // 0 accepted, -1 refused
    virtual int Dispatch(int port) = 0;                            // 0, or -1: bad port, nothing queued
};

// The ports. Every refusal is logged to "Log\IPCError.txt" and answered with -1.
struct IIpcModule {
    virtual int CreateServer() = 0;                                // a port waiting for a peer
    virtual int SendIpcData(int port, const void* data, int size) = 0;   // queued; returns size
    virtual int Connect(HWND server, std::uint8_t serverPort) = 0;       // returns the local port
    virtual int Close(int port) = 0;
    virtual int ResetServer(int port) = 0;
    virtual void SetOwner(HWND owner) = 0;

protected:
    ~IIpcModule() = default;
};

extern "C" {
// One module per process: the first call creates it with this owner; every call hands out the
// same module through both out-parameters. True when both were set.
ZQ_IPC_API bool CreateIpcModule(XIpcBase** base, IIpcModule** ports, HWND owner);
// Destroys the module (stops the send thread, closes every port) and sets *base to null.
ZQ_IPC_API void DestroyIpcModule(XIpcBase** base);
}
