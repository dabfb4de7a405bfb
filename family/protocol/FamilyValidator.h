// The one check that every received message of main ids 0x1000030 and 113 passes before any
// handler sees it. A message that breaks its row is dropped whole: handlers may then read every
// fixed field their row guarantees without checking sizes again.
#pragma once

#include <cstdint>
#include <string>

#include "family/protocol/FamilyProtocol.h"

// `body` holds head.uMessageSize - 24 bytes (what the socket service hands on). Main ids other
// than the family's and the VIP one, and subs without a row, pass: they have no effect anyway.
bool IsFamilyMessageValid(const NetMessageHead& head, const uint8_t* body);

// The "Family_" log line of a dropped message (sub and size; the family list keeps its own).
std::string FamilyDropLogLine(const NetMessageHead& head);
