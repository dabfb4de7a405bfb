// zqTime: a date and time as a signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC,
// with its broken-down local time kept beside it. Unlike the C library's tm, the kept fields
// hold the full year (2014, not 114) and the month 1 to 12. A value the C library cannot break
// down (before 1970 or after 3000 on Windows) leaves every field 0.
#pragma once
#include <ctime>

#ifdef _WIN32
#include "logicbase/LogicBaseApi.h"
#endif
#ifndef ZQ_LOGICBASE_API
#define ZQ_LOGICBASE_API   // the native tree links these classes into its tests directly
#endif

// The 64-bit values are long long, which is what __int64 and __time64_t are on Windows.
class ZQ_LOGICBASE_API zqTime {
public:
    zqTime();   // the epoch
    // Local calendar fields, full year and month 1 to 12; fields out of range are normalised
    // (month 13 is January of the next year). Daylight saving is the C library's choice.
    zqTime(int year, int month, int day, int hour, int minute, int second);
    zqTime(long long value);
    zqTime(const zqTime& other);
    ~zqTime();

    zqTime& operator=(long long value);
    zqTime& operator=(zqTime& other);
    zqTime& operator=(const zqTime& other);
    void ReSetTm(int year, int month, int day, int hour, int minute, int second);

    // Moves the value by ((days * 24 + hours) * 60 + minutes) * 60 + seconds, summed in 64 bits;
    // negative parts go back. A move past the 64-bit range leaves the value as it was.
    zqTime& Span(int days, int hours, int minutes, int seconds);

    static zqTime GetNowTime();

    bool operator==(zqTime& other);
    bool operator!=(zqTime& other);
    bool operator<(zqTime& other);
    bool operator>(zqTime& other);
    bool operator<=(zqTime& other);
    bool operator>=(zqTime& other);

    long long GetTime() const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;   // 0 = Sunday
    // The value of 00:00:00 local time on this value's calendar day.
    long long GetDate() const;
    // Whether value lies in the local calendar day holding this value + days * 86400 seconds,
    // from its 00:00:00 to its 23:59:59.
    bool IsDay(int days, long long value);

protected:
    // The broken-down local time of the value (full year, month 1 to 12): 0, or 1 for a null
    // out or a value the C library cannot break down (then out holds zeros).
    int GetLoclTime(tm* out) const;

private:
    void Derive();

    long long m_time;
    tm m_tm;
};
