// zqTime in the zone "CST-8" (eight hours east of UTC, no daylight saving), pinned in the
// process: msvcrt cannot read the IANA name that the Wine runner sets in TZ.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>

#include "logicbase/time/zqTime.h"

namespace {

// The zone is set once, before the first test of the suite, and is not put back afterwards. The
// expected hours and dates below hold only in this zone.
class ZqTime : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef _WIN32
        // In TZ the sign counts westward, so "-8" means eight hours ahead of UTC. The library
        // reads the variable again when _tzset is called.
        _putenv("TZ=CST-8");
        _tzset();
#else
        setenv("TZ", "CST-8", 1);
        tzset();
#endif
    }
};

// The year is written in full, months start at 1 and dayOfWeek counts from 0 for Sunday.
struct Fields {
    int year, month, day, hour, minute, second, dayOfWeek;
};

void ExpectFields(const zqTime& t, const Fields& f) {
    EXPECT_EQ(t.GetYear(), f.year);
    EXPECT_EQ(t.GetMonth(), f.month);
    EXPECT_EQ(t.GetDay(), f.day);
    EXPECT_EQ(t.GetHour(), f.hour);
    EXPECT_EQ(t.GetMinute(), f.minute);
    EXPECT_EQ(t.GetSecond(), f.second);
    EXPECT_EQ(t.GetDayOfWeek(), f.dayOfWeek);
}

// 2014-05-14 00:00:00 local, a Wednesday.
constexpr long long kMay14 = 1399996800;

TEST_F(ZqTime, ConstructorsBreakTheValueDownInLocalTime) {
    {
        SCOPED_TRACE("epoch");
        // Second 0 is midnight UTC, which is 08:00 in this zone, on a Thursday.
        zqTime t;
        EXPECT_EQ(t.GetTime(), 0);
        ExpectFields(t, {1970, 1, 1, 8, 0, 0, 4});
    }
    {
        SCOPED_TRACE("a value");
        // The value is 3,200 seconds after local midnight of 14 May, which gives 53 minutes and 20
        // seconds.
        zqTime t(1400000000LL);
        ExpectFields(t, {2014, 5, 14, 0, 53, 20, 3});
    }
    {
        SCOPED_TRACE("six fields");
        zqTime t(2014, 5, 14, 0, 53, 20);
        EXPECT_EQ(t.GetTime(), 1400000000);
        ExpectFields(t, {2014, 5, 14, 0, 53, 20, 3});
    }
}

TEST_F(ZqTime, FieldsOutOfRangeAreNormalised) {
    struct Case {
        int year, month, day, hour, minute, second;
        Fields expected;
    } cases[] = {
        {2014, 13, 1, 0, 0, 0, {2015, 1, 1, 0, 0, 0, 4}},
        {2014, 2, 30, 0, 0, 0, {2014, 3, 2, 0, 0, 0, 0}},
        {2014, 5, 13, 24, 0, 0, {2014, 5, 14, 0, 0, 0, 3}},
        {2014, 5, 14, 0, 0, -1, {2014, 5, 13, 23, 59, 59, 2}},
        {2016, 2, 29, 12, 0, 0, {2016, 2, 29, 12, 0, 0, 1}},
        // Month ends and leap years: day 0 is the last day of the month before.
        {2015, 2, 29, 0, 0, 0, {2015, 3, 1, 0, 0, 0, 0}},
        {2016, 3, 0, 0, 0, 0, {2016, 2, 29, 0, 0, 0, 1}},
        {2100, 2, 29, 0, 0, 0, {2100, 3, 1, 0, 0, 0, 1}},
        {2000, 2, 29, 0, 0, 0, {2000, 2, 29, 0, 0, 0, 2}},
        {2014, 4, 31, 0, 0, 0, {2014, 5, 1, 0, 0, 0, 4}},
        {2014, 0, 1, 0, 0, 0, {2013, 12, 1, 0, 0, 0, 0}},
        {2014, 12, 31, 23, 59, 60, {2015, 1, 1, 0, 0, 0, 4}},
    };
    // Excess is carried into the next larger field: 30 February 2014 is two days past the 28th and
    // becomes 2 March, and second -1 goes back to 23:59:59 of the day before. The weekday is
    // derived from the corrected date.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":"
                                        << c.minute << ":" << c.second);
        zqTime t(c.year, c.month, c.day, c.hour, c.minute, c.second);
        ExpectFields(t, c.expected);
        // The object starts from an unrelated value, so the comparison shows that ReSetTm replaces
        // the value and the fields completely, just as the constructor sets them.
        zqTime reset(5LL);
        reset.ReSetTm(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(reset.GetTime(), t.GetTime());
        ExpectFields(reset, c.expected);
    }
}

TEST_F(ZqTime, SpanMovesInSixtyFourBits) {
    struct Case {
        int days, hours, minutes, seconds;
        long long moved;
    } cases[] = {
        {0, 0, 0, -1, -1},
        {1, 0, 0, 0, 86400},
        {0, 1, 1, 1, 3661},
        {-1, 23, 59, 60, 0},
        // Past 2^31 seconds: a 32-bit sum would have wrapped to a date before 1970.
        {30000, 0, 0, 0, 30000LL * 86400},
        {-15000, 0, 0, 0, -15000LL * 86400},
    };
    // The four parts are added with their signs: -1 day, 23 hours, 59 minutes and 60 seconds come
    // to -86,400 + 82,800 + 3,540 + 60 = 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days << "d " << c.hours << "h " << c.minutes << "m " << c.seconds << "s");
        zqTime t(1400000000LL);
        zqTime& same = t.Span(c.days, c.hours, c.minutes, c.seconds);
        // Span changes the object and returns a reference to it, not a moved copy.
        EXPECT_EQ(&same, &t);
        EXPECT_EQ(t.GetTime(), 1400000000LL + c.moved);
        // A second object built from the moved value gives the expected fields, so fields left
        // over from before the move would be noticed.
        zqTime fresh(t.GetTime());
        ExpectFields(t, {fresh.GetYear(), fresh.GetMonth(), fresh.GetDay(), fresh.GetHour(), fresh.GetMinute(),
                         fresh.GetSecond(), fresh.GetDayOfWeek()});
    }
    // A move past the 64-bit range keeps the value.
    const struct {
        long long value;
        int seconds;
    } limits[] = {{LLONG_MAX, 1}, {LLONG_MAX - 5, 6}, {LLONG_MIN, -1}, {LLONG_MIN + 5, -6}};
    // Each move goes exactly one second past an end of the range: LLONG_MAX - 5 plus 6, for
    // example. Only the value is compared, because the year of such a time does not fit the
    // library's record.
    for (const auto& l : limits) {
        zqTime t(l.value);
        t.Span(0, 0, 0, l.seconds);
        EXPECT_EQ(t.GetTime(), l.value);
    }
    // The largest value itself can still be reached; only a step beyond it is dropped.
    zqTime top(LLONG_MAX - 86400);
    top.Span(1, 0, 0, 0);
    EXPECT_EQ(top.GetTime(), LLONG_MAX);
    zqTime widest(0LL);
    // Each part is at the int limit, yet the sum is about 1.9 * 10^14 and fits easily. It comes
    // out right only if the parts are widened before they are multiplied.
    widest.Span(INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    EXPECT_EQ(widest.GetTime(), ((static_cast<long long>(INT_MAX) * 24 + INT_MAX) * 60 + INT_MAX) * 60 + INT_MAX);
    zqTime far(1400000000LL);
    far.Span(30000, 0, 0, 0);
    ExpectFields(far, {2096, 7, 2, 0, 53, 20, 1});
}

// Local midnight in this zone is 16:00 UTC, so rounding the value down to a multiple of 86,400
// would give the wrong start of the day. The checks one second before and after each edge rely on
// this.
TEST_F(ZqTime, GetDateAndIsDayFollowTheLocalCalendarDay) {
    zqTime midnight(kMay14);
    EXPECT_EQ(midnight.GetDate(), kMay14);
    EXPECT_EQ(zqTime(kMay14 + 86399).GetDate(), kMay14);
    EXPECT_EQ(zqTime(kMay14 - 1).GetDate(), kMay14 - 86400);

    // IsDay counts from the start of the object's day, not from its hour. From noon, one day ahead
    // begins 12 hours later, at kMay14 + 86,400; the first second belongs to the day and the next
    // midnight does not.
    zqTime noon(kMay14 + 12 * 3600);
    struct Case {
        int days;
        long long value;
        bool inDay;
    } cases[] = {
        {0, kMay14, true},
        {0, kMay14 + 86399, true},
        {0, kMay14 + 86400, false},
        {0, kMay14 - 1, false},
        {1, kMay14 + 86400, true},
        {1, kMay14 + 2 * 86400 - 1, true},
        {1, kMay14 + 86399, false},
        {-1, kMay14 - 86400, true},
        {-1, kMay14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "days " << c.days << ", value " << c.value);
        EXPECT_EQ(noon.IsDay(c.days, c.value), c.inDay);
    }

    // The day after the last of a month and of a leap February.
    const long long dec31 = zqTime(2014, 12, 31, 18, 0, 0).GetTime();
    zqTime newYearsEve(dec31);
    EXPECT_TRUE(newYearsEve.IsDay(1, zqTime(2015, 1, 1, 23, 59, 59).GetTime()));
    EXPECT_FALSE(newYearsEve.IsDay(1, zqTime(2015, 1, 2, 0, 0, 0).GetTime()));
    EXPECT_EQ(newYearsEve.GetDate(), zqTime(2014, 12, 31, 0, 0, 0).GetTime());
    // The start is 28 February, so one day ahead is the 29th and two days ahead is 1 March.
    zqTime leapDay(2016, 2, 28, 12, 0, 0);
    EXPECT_TRUE(leapDay.IsDay(1, zqTime(2016, 2, 29, 0, 0, 0).GetTime()));
    EXPECT_FALSE(leapDay.IsDay(1, zqTime(2016, 3, 1, 0, 0, 0).GetTime()));
    EXPECT_TRUE(leapDay.IsDay(2, zqTime(2016, 3, 1, 0, 0, 0).GetTime()));
}

TEST_F(ZqTime, AssignmentsCopyTheValueAndRederive) {
    zqTime a(1400000000LL);
    zqTime b;
    // The source is a plain object here and a const one further down; both must copy the value and
    // bring the fields along.
    b = a;
    ExpectFields(b, {2014, 5, 14, 0, 53, 20, 3});
    b.Span(1, 0, 0, 0);
    EXPECT_EQ(a.GetTime(), 1400000000) << "copies are independent";
    const zqTime c(kMay14);
    b = c;
    EXPECT_EQ(b.GetTime(), kMay14);
    b = 0LL;
    ExpectFields(b, {1970, 1, 1, 8, 0, 0, 4});
    zqTime copied(a);
    EXPECT_EQ(copied.GetTime(), a.GetTime());
    EXPECT_EQ(copied.GetMinute(), 53);
}

// Compared as unsigned, -5 would be the largest of these values, and 2^40 is too large for 32
// bits.
TEST_F(ZqTime, ComparisonsAreSignedSixtyFourBit) {
    zqTime low(-5LL), mid(1LL << 40), high((1LL << 40) + 1), same(1LL << 40);
    EXPECT_TRUE(low < mid);
    EXPECT_TRUE(mid > low);
    EXPECT_TRUE(mid < high);
    EXPECT_TRUE(mid == same);
    EXPECT_FALSE(mid != same);
    EXPECT_TRUE(mid != high);
    EXPECT_TRUE(mid <= same);
    EXPECT_TRUE(mid >= same);
    EXPECT_FALSE(high <= mid);
    EXPECT_FALSE(low >= mid);
}

// The clock is read before and after, and the result must lie between the two. Equal values are
// allowed, because the three readings usually fall in the same second.
TEST_F(ZqTime, NowIsTheCurrentTimeBrokenDown) {
    const long long before = static_cast<long long>(std::time(nullptr));
    zqTime now = zqTime::GetNowTime();
    const long long after = static_cast<long long>(std::time(nullptr));
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);
    EXPECT_GE(now.GetMonth(), 1);
    EXPECT_LE(now.GetMonth(), 12);
    // A year still counted from 1900 would be a little over 100 and fail here.
    EXPECT_GE(now.GetYear(), 2024);
}

// The second using-declaration makes GetLoclTime public in this type, so a test can call it; the
// first takes over the constructors.
struct Exposed : zqTime {
    using zqTime::zqTime;
    using zqTime::GetLoclTime;
};

// The return value is 0 for success and 1 for a null record.
TEST_F(ZqTime, GetLoclTimeFillsTheCallersRecord) {
    Exposed t(1400000000LL);
    EXPECT_EQ(t.GetLoclTime(nullptr), 1);
    tm out{};
    EXPECT_EQ(t.GetLoclTime(&out), 0);
    // The year and month are in zqTime's convention, not the library's, which would give 114 and
    // 4. So the record can't be handed to a C library function as it is.
    EXPECT_EQ(out.tm_year, 2014);
    EXPECT_EQ(out.tm_mon, 5);
    EXPECT_EQ(out.tm_mday, 14);
    // The day of the year keeps the library's count from 0: 31 + 28 + 31 + 30 + 14 is 134, less
    // one.
    EXPECT_EQ(out.tm_yday, 133);
    EXPECT_EQ(out.tm_isdst, 0);
}

}  // namespace
