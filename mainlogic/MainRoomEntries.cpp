// Entry points of the game-room connection, which later work fills in:
// until then they give empty values and do nothing, so the timers and the dispatch that call
// them are already in place.
#include "mainlogic/XMainMode.h"

int XMainMode::ConnectGameRoom(int) { return 0; }
bool XMainMode::GetIsMRoomNetCut() { return false; }
bool XMainMode::IsInGameRoom() { return false; }

void XMainMode::OnLineTestConnected(int) {}
void XMainMode::OnRoomMessage(int, NetMessageHead*, void*) {}
void XMainMode::OnProxyTimeoutCheck(int) {}
void XMainMode::OnLineTestTimer() {}
void XMainMode::ReconMainSrv(bool) {}
void XMainMode::ReconGameSrv() {}
