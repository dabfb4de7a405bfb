// Inter-process events into the module manager. The message library calls it from its dispatch
// on the owner's thread; it needs nothing else of the logic base.
#pragma once

struct IPC_Head_t;   // the inter-process head, defined by the message library

struct IIpcSink {
    virtual int OnIPCConnect(int port) = 0;
    virtual int OnIPCMessage(int port, IPC_Head_t* head, int size) = 0;
    virtual int OnIPCClose(int port) = 0;

protected:
    ~IIpcSink() = default;
};
