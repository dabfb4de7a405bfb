/*
 * Received bytes pile up in m_buffer behind the read offset m_start, and a call to Next takes one
 * whole message off the front, asks for more, or fails for good. The first four bytes pick the
 * form: the cipher marker, or else the size of a plain message. No lock guards this state, so
 * calls on one stream must not overlap.
 */
#include "platform/cliframe/PacketStream.h"

#include <cstring>

namespace {

constexpr size_t kHeadSize = 24;   // NetMessageHead

uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

void CPacketStream::Append(const void* data, size_t size) {
    if (m_failure || size == 0) return;
    // Messages already taken out leave first, so what is held is what waits plus this read.
    if (m_start > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

// Keeps the pointer rather than a copy, so `why` must outlive the stream, as string literals do.
CPacketStream::Result CPacketStream::Fail(const char* why, const char** reason) {
    m_failure = why;
    m_buffer.clear();
    m_start = 0;
    if (reason) *reason = why;
    return kMalformed;
}

// Erases only once more than half is spent, to save on shifting: of 100 bytes, taking 40 just
// moves the offset, and taking 20 more erases 60 and shifts 40.
void CPacketStream::Consume(size_t size) {
    m_start += size;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
}

CPacketStream::Result CPacketStream::Next(const std::string& keyText, std::vector<uint8_t>& message,
                                          const char** reason) {
    if (m_failure) {
        if (reason) *reason = m_failure;
        return kMalformed;
    }
    const size_t avail = Buffered();
    if (avail < 4) return kNeedMore;
    const uint8_t* p = m_buffer.data() + m_start;
    const uint32_t first = LoadLE32(p);

    if (first != static_cast<uint32_t>(kCipherFrameMarker)) {
        // The size counts the head, so 24 means no body. A zero let through would consume nothing
        // and yield empty messages forever.
        if (first < kHeadSize) return Fail("message size below its head", reason);
        if (first > kMaxMessageSize) return Fail("message size above the limit", reason);
        if (avail < first) return kNeedMore;
        message.assign(p, p + first);
        Consume(first);
        return kMessage;
    }

    if (avail < 8) return kNeedMore;
    const uint32_t length = LoadLE32(p + 4);
    if (length == 0) return Fail("empty cipher frame", reason);
    // Whole blocks, at least one, also guarantee the four bytes read as the size after
    // deciphering.
    if (length % 8 != 0) return Fail("cipher length not a whole number of blocks", reason);
    if (length > kMaxMessageSize) return Fail("cipher frame above the limit", reason);
    if (avail < kCipherFrameHeadSize + length) return kNeedMore;

    uint32_t headLength = 0;
    char salt[kCipherSaltLength];
    ReadCipherFrameHead(p, &headLength, salt);
    message.assign(p + kCipherFrameHeadSize, p + kCipherFrameHeadSize + length);
    uint8_t key[8];
    BuildFrameKey(keyText.data(), keyText.size(), salt, key);
    DecryptEcb(message.data(), message.size(), key);
    const uint32_t size = LoadLE32(message.data());
    if (size < kHeadSize || size > length) {
        message.clear();
        return Fail("deciphered message size does not fit its frame", reason);
    }
    // Drops the filler of the last block: 29 message bytes in a 32-byte frame lose 3. Consume
    // still takes all 32, or the next call would start inside this frame.
    message.resize(size);
    Consume(kCipherFrameHeadSize + length);
    return kMessage;
}
