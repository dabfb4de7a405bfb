/*
 * Scans the face table in index order for the first entry matching an id or a number, and reads
 * the system clock as epoch seconds or local time of day.
 */
#include "family/markup/MarkupContext.h"

#include <ctime>

namespace markup {

bool FindFaceById(const IFaceLookup& faces, int id, FaceEntry& out) {
    if (id < 0) return false;
    // Entries are read into a local, so out keeps its old value when nothing matches.
    FaceEntry f;
    for (size_t i = 0; i < faces.FaceCount(); ++i)
        if (faces.FaceAt(i, f) && f.id == id) {
            out = f;
            return true;
        }
    return false;
}

bool FindFaceByNumber(const IFaceLookup& faces, int number, FaceEntry& out) {
    if (number < 0) return false;
    FaceEntry f;
    for (size_t i = 0; i < faces.FaceCount(); ++i)
        if (faces.FaceAt(i, f) && f.number == number) {
            if (f.id < 0) return false;   // the first face of that number cannot be shown
            out = f;
            return true;
        }
    return false;
}

int64_t SystemClock::NowSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

LocalTime SystemClock::LocalNow() const {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    // The Windows call takes the result first, the POSIX one the time first; both fill this
    // function's own tm.
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    return LocalTime{tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace markup
