// The socket service's reassembly of received bytes: whatever arrives, every message handed on
// is whole and sized as its head says, the result does not depend on how TCP cut the bytes, and
// a malformed stream stays malformed.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/cliframe/PacketStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
    std::vector<Bytes> messages;
    CPacketStream::Result last = CPacketStream::kNeedMore;
};

void CheckMessage(const Bytes& m) {
    FUZZ_CHECK(m.size() >= 24 && m.size() <= CPacketStream::kMaxMessageSize);
    uint32_t size;
    std::memcpy(&size, m.data(), 4);
    FUZZ_CHECK(size == m.size());
}

Outcome Feed(const uint8_t* data, size_t size, size_t piece, const std::string& key) {
    CPacketStream s;
    Outcome out;
    for (size_t at = 0; at < size && out.last != CPacketStream::kMalformed; at += piece) {
        s.Append(data + at, std::min(piece, size - at));
        Bytes m;
        while ((out.last = s.Next(key, m)) == CPacketStream::kMessage) {
            CheckMessage(m);
            out.messages.push_back(m);
        }
        FUZZ_CHECK(s.Buffered() <= size);
    }
    if (out.last == CPacketStream::kMalformed) {
        const char* reason = nullptr;
        s.Append(data, size);   // ignored: the connection is to be closed
        Bytes m;
        FUZZ_CHECK(s.Next(key, m, &reason) == CPacketStream::kMalformed && reason && *reason);
        FUZZ_CHECK(s.Buffered() == 0);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t piece = 1 + data[0];
    // The packet key text the seeds were made with, a short one, or none (the fixed text).
    static const std::string keys[] = {"enSeriText", "k", ""};
    const std::string& key = keys[data[1] % 3];
    data += 2;
    size -= 2;
    const Outcome whole = Feed(data, size, size ? size : 1, key);
    const Outcome cut = Feed(data, size, piece, key);
    FUZZ_CHECK(whole.last == cut.last);
    FUZZ_CHECK(whole.messages == cut.messages);
    return 0;
}
