// Cuts a TCP byte stream into whole server messages. Two forms arrive: a plain NetMessageHead
// with its body, and a packet cipher frame, which is deciphered here so that every message handed
// on is plain. Sizes are checked before anything is waited for or copied: a malformed size means
// the stream can no longer be trusted, and the connection must be closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mainlogic/PacketCipher.h"

class CPacketStream {
public:
    // The family list of an area comes in one message of 32 + 332 bytes per family, not in
    // parts (10,000 families are 3.3 MB), so the cap leaves room for far more than any area
    // holds; it only stops a size that no peer sends from making us buffer without end.
    static constexpr size_t kMaxMessageSize = 8 * 1024 * 1024;
    // The longest piece of stream that Next cuts: a cipher frame of the largest length with its
    // head. Once this much is buffered a whole message waits in it, so a reader that stops
    // reading there never waits for bytes it has not read.
    static constexpr size_t kMaxUnitSize = kCipherFrameHeadSize + kMaxMessageSize;

    enum Result { kMessage, kNeedMore, kMalformed };

    void Append(const void* data, size_t size);

    // Takes the next whole message (head and body) out into `message`. `keyText` is the packet key
    // text for cipher frames. After kMalformed every further call gives kMalformed; `reason` then
    // names the fault (no secret in it).
    Result Next(const std::string& keyText, std::vector<uint8_t>& message,
                const char** reason = nullptr);

    size_t Buffered() const { return m_buffer.size() - m_start; }
    // Bytes the buffer holds, taken-out messages included until the next Append moves them out.
    size_t Held() const { return m_buffer.size(); }
    bool Full() const { return Buffered() >= kMaxUnitSize; }
    bool Failed() const { return m_failure != nullptr; }

private:
    Result Fail(const char* why, const char** reason);
    void Consume(size_t size);

    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    const char* m_failure = nullptr;
};
