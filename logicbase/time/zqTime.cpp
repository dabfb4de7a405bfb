/*
 * Converts between local calendar fields and a count of seconds, keeping both forms in the object.
 * The count leads: code that changes it calls Derive afterwards, which refills the kept fields
 * through GetLoclTime, so the getters only read them. Comparisons look at the count alone.
 * FromCalendar goes the other way, taking a full year and month 1 to 12 and removing the offsets
 * the C library expects.
 */
#include "logicbase/time/zqTime.h"

#include <climits>
#include <cstring>

#include "logicbase/time/TimeShim.h"

namespace {

// Local calendar fields in our convention to a value; -1 when the library refuses them.
long long FromCalendar(long long year, long long month, int day, int hour, int minute, int second) {
    // Done in 64 bits, so a year near INT_MIN cannot overflow when 1900 is taken off; the range
    // test then guards the casts back to int.
    const long long libYear = year - 1900, libMonth = month - 1;
    if (libYear < INT_MIN || libYear > INT_MAX || libMonth < INT_MIN) return -1;
    std::tm fields{};
    fields.tm_year = static_cast<int>(libYear);
    fields.tm_mon = static_cast<int>(libMonth);
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets the library decide whether daylight saving applies on that date; 0
    // would declare standard time and shift summer times by an hour.
    fields.tm_isdst = -1;
    return zq_time::FromLocal(&fields);
}

}  // namespace

zqTime::zqTime() : m_time(0) { Derive(); }

zqTime::zqTime(int year, int month, int day, int hour, int minute, int second)
    : m_time(FromCalendar(year, month, day, hour, minute, second)) {
    Derive();
}

zqTime::zqTime(long long value) : m_time(value) { Derive(); }

zqTime::zqTime(const zqTime& other) : m_time(other.m_time), m_tm(other.m_tm) {}

zqTime::~zqTime() {}

zqTime& zqTime::operator=(long long value) {
    m_time = value;
    Derive();
    return *this;
}

// The cast selects the const overload; without it the call would resolve to this same operator and
// recurse without end.
zqTime& zqTime::operator=(zqTime& other) { return *this = static_cast<const zqTime&>(other); }

zqTime& zqTime::operator=(const zqTime& other) {
    m_time = other.m_time;
    Derive();
    return *this;
}

void zqTime::ReSetTm(int year, int month, int day, int hour, int minute, int second) {
    m_time = FromCalendar(year, month, day, hour, minute, second);
    Derive();
}

zqTime& zqTime::Span(int days, int hours, int minutes, int seconds) {
    // Widening days first keeps the whole sum in 64 bits. Span(1, -2, 0, 30) gives (24 - 2) * 3600
    // + 30 = 79230 seconds.
    const long long span = ((static_cast<long long>(days) * 24 + hours) * 60 + minutes) * 60 + seconds;
    long long moved;
    if (!__builtin_add_overflow(m_time, span, &moved)) m_time = moved;
    Derive();
    return *this;
}

zqTime zqTime::GetNowTime() { return zqTime(zq_time::Now()); }

bool zqTime::operator==(zqTime& other) { return m_time == other.m_time; }
bool zqTime::operator!=(zqTime& other) { return m_time != other.m_time; }
bool zqTime::operator<(zqTime& other) { return m_time < other.m_time; }
bool zqTime::operator>(zqTime& other) { return m_time > other.m_time; }
bool zqTime::operator<=(zqTime& other) { return m_time <= other.m_time; }
bool zqTime::operator>=(zqTime& other) { return m_time >= other.m_time; }

long long zqTime::GetTime() const { return m_time; }
int zqTime::GetYear() const { return m_tm.tm_year; }
int zqTime::GetMonth() const { return m_tm.tm_mon; }
int zqTime::GetDay() const { return m_tm.tm_mday; }
int zqTime::GetHour() const { return m_tm.tm_hour; }
int zqTime::GetMinute() const { return m_tm.tm_min; }
int zqTime::GetSecond() const { return m_tm.tm_sec; }
int zqTime::GetDayOfWeek() const { return m_tm.tm_wday; }

long long zqTime::GetDate() const {
    return FromCalendar(m_tm.tm_year, m_tm.tm_mon, m_tm.tm_mday, 0, 0, 0);
}

bool zqTime::IsDay(int days, long long value) {
    long long shifted;
    if (__builtin_add_overflow(m_time, static_cast<long long>(days) * 86400, &shifted)) return false;
    std::tm day;
    if (!zq_time::ToLocal(shifted, &day)) return false;
    // The next day's midnight, not start + 86400: a day with a daylight-saving change is
    // 23 or 25 hours long.
    const long long start = FromCalendar(day.tm_year + 1900LL, day.tm_mon + 1LL, day.tm_mday, 0, 0, 0);
    // Day 32 of January is normalised to 1 February, so month and year ends need no case of their
    // own.
    const long long next = FromCalendar(day.tm_year + 1900LL, day.tm_mon + 1LL, day.tm_mday + 1, 0, 0, 0);
    return value >= start && value < next;
}

int zqTime::GetLoclTime(tm* out) const {
    if (!out) return 1;
    if (!zq_time::ToLocal(m_time, out)) {
        std::memset(out, 0, sizeof *out);
        return 1;
    }
    out->tm_year += 1900;
    out->tm_mon += 1;
    return 0;
}

void zqTime::Derive() { GetLoclTime(&m_tm); }
