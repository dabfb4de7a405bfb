/*
 * Routes a received chunk and, if it is accepted, writes it before returning, since the routed
 * data still points into the caller's body.
 */
#include "family/transfer/FileChunkReceive.h"

#include "family/transfer/RecvFileManager.h"

bool ReceiveFamilyFileChunk(const NetMessageHead& head, const void* body, uint32_t ownUserId,
                            zqRecvFileManager& manager) {
    FileChunkRoute r;
    if (!RouteFileChunk(head, static_cast<const uint8_t*>(body), ownUserId, r)) return false;
    return manager.WriteChunk(r.chatId, int(r.senderId), int(ownUserId), r.idLow, r.idHigh, r.data, r.length,
                              r.continuation, r.last);
}
