// The chat window's handling of sub 24 (FAMILY_SUB_FILE): the receive rule of RouteFileChunk,
// then the chunk into the receive manager.
#pragma once

#include <cstdint>

#include "family/transfer/FileChunk.h"

class zqRecvFileManager;

// True when the chunk was written; a dropped chunk changes nothing.
bool ReceiveFamilyFileChunk(const NetMessageHead& head, const void* body, uint32_t ownUserId,
                            zqRecvFileManager& manager);
