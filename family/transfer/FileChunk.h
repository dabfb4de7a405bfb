// The file chunk of sub 24 as the transfers build and read it: the 21-byte head of
// FamilyFileChunkHead (family/protocol/FamilyProtocol.h, with its static_asserts), then at most
// 1,799 data bytes; the whole message is n + 45 bytes. No Windows headers: the stand-in family
// server, the native tests and the fuzz target use the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "family/protocol/FamilyProtocol.h"

constexpr size_t kFileChunkHeadSize = sizeof(FamilyFileChunkHead);                    // 21
constexpr size_t kFileChunkMessageExtra = sizeof(NetMessageHead) + kFileChunkHeadSize;  // 45
static_assert(kFileChunkHeadSize == 21, "chunk head");
static_assert(kFileChunkMessageExtra == 45, "a chunk message is n + 45 bytes");
// The zeroed buffer a chunk body is built in.
constexpr size_t kFileChunkBuffer = 2044;
static_assert(kFileChunkHeadSize + kMaxFileChunkData <= kFileChunkBuffer, "a chunk fits its buffer");

// The body of one chunk (head and data); n must not exceed kMaxFileChunkData.
std::vector<uint8_t> BuildFileChunkBody(uint32_t sender, uint32_t to, uint8_t kind, uint64_t pictureId,
                                        uint8_t continuation, uint8_t last, const uint8_t* data, size_t n);

// A received chunk routed by the chat window's rule: which chat it belongs to and what it holds.
// `data` points into the message it was read from.
struct FileChunkRoute {
    int chatId = 0;            // 0 the family chat, else the sender (a private chat)
    uint32_t senderId = 0;
    uint32_t idLow = 0, idHigh = 0;
    uint8_t continuation = 0, last = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;         // n as the head gives it (the receive manager drops n > 1,799)
};

// The chat window's rule for sub 24: the message must be n + 45 bytes; a family chunk (kind
// nonzero) sent by the signed-in user is its own coming back and is dropped; a private chunk is
// taken only when it is addressed to the signed-in user. False when the chunk is dropped.
// `body` holds head.uMessageSize - 24 bytes.
bool RouteFileChunk(const NetMessageHead& head, const uint8_t* body, uint32_t ownUserId, FileChunkRoute& out);

// A name a caller gives the receive manager for a picture: a bare file name directly inside the
// receive folder. Refused: empty, "." or "..", a separator ("\" or "/": another folder), a
// drive or stream colon (absolute), a device name (CON, NUL, COM1.jpg ...), a character
// Windows refuses in names, or a trailing dot or blank. The text is UTF-16, never ANSI: in code
// page 936 the byte 0x5C may be a trail byte, not a separator.
bool IsPlainReceiveFileName(const std::u16string& name);
