// The settings of the packet cipher that are shared with the servers: the fixed key text and the
// salt alphabet. The encoder, the socket service's decoder and the test peers all read them from
// here, so one build setting (packet_key.conf, or the file named by ZQ_PACKET_KEY_FILE) decides
// them for everybody. Never log, show or send either text.
#pragma once

#include <cstddef>

struct PacketKeySettings {
    const char* fixedKey;        // kFixedKeyLength characters, no terminator relied upon
    const char* saltAlphabet;    // kSaltAlphabetLength characters
};

constexpr size_t kFixedKeyLength = 105;
constexpr size_t kSaltAlphabetLength = 80;

const PacketKeySettings& GetPacketKeySettings();
