// The C library's 64-bit local-time functions behind one small interface, so that zqTime reads
// the same on Windows (the msvcrt *64 functions) and in the native tree (a 64-bit time_t).
#pragma once
#include <ctime>

namespace zq_time {

// Seconds since 1970-01-01 00:00:00 UTC, now.
long long Now();
// The library's broken-down local time of value (its own convention: years since 1900,
// months 0 to 11). False when the library cannot break the value down.
bool ToLocal(long long value, std::tm* out);
// The library's local conversion of fields, normalising those out of range (it rewrites
// fields); -1 when it fails.
long long FromLocal(std::tm* fields);

}  // namespace zq_time
