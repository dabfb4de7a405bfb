/*
 * Forwards the three calls to the C library, choosing the *64 functions on Windows and the plain
 * ones elsewhere, where a compile-time check insists on a 64-bit time_t. No state is kept here
 * apart from the library's own time zone.
 */
#include "logicbase/time/TimeShim.h"

namespace zq_time {

#ifdef _WIN32
long long Now() { return _time64(nullptr); }

bool ToLocal(long long value, std::tm* out) {
    const __time64_t t = value;
    // This function takes the record first and returns an error number, while localtime_r takes
    // the value first and returns a pointer.
    return _localtime64_s(out, &t) == 0;
}

long long FromLocal(std::tm* fields) { return _mktime64(fields); }
#else
static_assert(sizeof(std::time_t) == 8, "the native tree needs a 64-bit time_t");

long long Now() { return static_cast<long long>(std::time(nullptr)); }

bool ToLocal(long long value, std::tm* out) {
    const std::time_t t = static_cast<std::time_t>(value);
    return localtime_r(&t, out) != nullptr;
}

long long FromLocal(std::tm* fields) { return static_cast<long long>(std::mktime(fields)); }
#endif

}  // namespace zq_time
