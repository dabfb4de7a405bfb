// The socket service the client frame makes and hands to the module manager. Slot order fixed:
// the main module calls it across library boundaries by position.
//
// Socket ids are handed out from 1024 upward in steps of 32, and id + 20 stays below 0xF000, so
// an id, id + 10 and id + 20 can serve as timer ids of the main window without meeting its own
// timers or the window toolkit's control timers (0xF000 to 0xFFFF). Every
// event reaches the manager's INetMsgCallBack on the UI thread.
#pragma once

#include <cstdint>

struct ISocketService {
    // Connects to an IPv4 address given in network byte order; returns the socket id at once
    // (-1 when no connect could even be started) and reports the result with OnSocketConnect.
    virtual int ConnectAddress(uint32_t address, int port) = 0;
    // The same with the address as dotted text ("127.0.0.1"); names are not resolved.
    virtual int Connect(const char* ip, int port) = 0;
    // Queues the bytes unchanged and whole behind what is already queued; callable from any
    // thread. Returns length, or -1 when the socket is unknown, closed or its queue is full.
    virtual int Send(int socket, const void* bytes, int length) = 0;
    // Ends the socket. notify true: OnSocketClose follows (posted, never from inside Close).
    virtual void Close(int socket, bool notify) = 0;
    // The packet key text for deciphering incoming frames (null counts as empty).
    virtual void SetPacketKey(const char* keyText) = 0;

protected:
    ~ISocketService() = default;
};
