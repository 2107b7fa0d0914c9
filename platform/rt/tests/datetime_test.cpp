/*
 * Checks the date and time helpers against fixed inputs. Dates are serial numbers counted in days
 * from 30 December 1899, with the time of day as the fraction. The tests cover splitting a serial
 * into parts, text output, interval differences and parsing. Each test starts with TZ forced to
 * UTC so local-time results do not depend on the machine. A test that freezes the clock through
 * SetClockForTesting has it emptied again in TearDown.
 */
#include "rt/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "rt/Convert.h"
#include "rt/DateTimeTestHooks.h"
#include "rt/Error.h"

namespace {

class DateTime : public ::testing::Test {
  protected:
    void SetUp() override {
        // tzset must follow setenv, because the C library reads TZ only when told to; without it
        // local times would keep the previous zone.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { rt::SetClockForTesting({}); }
};

TEST_F(DateTime, ClockGivesLocalOleDates) {
    // 2026-12-14 16:05:09.25 UTC
    auto at = std::chrono::system_clock::from_time_t(1797264309) + std::chrono::milliseconds(250);
    rt::SetClockForTesting([at] { return at; });
    // Date drops the time of day, so the frozen instant compares equal to the midnight serial; the
    // 250 ms also vanish from the text below, which shows whole seconds.
    EXPECT_DOUBLE_EQ(rt::Date(), rt::DateSerial(2026, 12, 14));
    EXPECT_EQ(rt::DateText(rt::Now()), "12/14/2026 4:05:09 PM");
}

TEST_F(DateTime, AFileTimeStampReadsAsALocalDate) {
    struct Case {
        const char* tz;
        std::time_t when;
        const char* text;
    } const cases[] = {{"UTC", 1797264309, "12/14/2026 4:05:09 PM"},
                       {"CET-1", 1797264309, "12/14/2026 5:05:09 PM"},
                       {"UTC", 0, "1/1/1970"}};
    for (const Case& c : cases) {
        // POSIX "CET-1" is one hour east of UTC, so the same stamp reads 5 PM; stamp 0 lands on
        // midnight, where DateText prints the date alone.
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(rt::DateText(rt::LocalTime(c.when)), c.text) << c.tz << " " << c.when;
    }
}

TEST_F(DateTime, SerialsAndParts) {
    EXPECT_DOUBLE_EQ(rt::DateSerial(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(rt::DateSerial(1900, 1, 1), 2);
    // Out-of-range parts roll over rather than fail: month 13 becomes January of the next year,
    // and day 0 is the last day of the month before, the 29th in leap year 2024.
    EXPECT_DOUBLE_EQ(rt::DateSerial(2000, 13, 1), rt::DateSerial(2001, 1, 1));
    EXPECT_DOUBLE_EQ(rt::DateSerial(2024, 3, 0), rt::DateSerial(2024, 2, 29));
    // Years below 100 are windowed, 99 to 1999 and 5 to 2005, while year 100 further down is taken
    // literally.
    EXPECT_DOUBLE_EQ(rt::DateSerial(99, 1, 1), rt::DateSerial(1999, 1, 1));
    EXPECT_DOUBLE_EQ(rt::DateSerial(5, 1, 1), rt::DateSerial(2005, 1, 1));
    double d = rt::DateSerial(2026, 12, 14) + rt::TimeSerial(23, 59, 59);
    EXPECT_EQ(rt::Year(d), 2026);
    EXPECT_EQ(rt::Month(d), 12);
    EXPECT_EQ(rt::Day(d), 14);
    EXPECT_EQ(rt::Hour(d), 23);
    EXPECT_EQ(rt::Minute(d), 59);
    EXPECT_EQ(rt::Second(d), 59);
    // With Sunday as the default first day, Monday is 2; passing 2 makes Monday the first day, so
    // it reads 1.
    EXPECT_EQ(rt::Weekday(d), 2);  // Monday
    EXPECT_EQ(rt::Weekday(d, 2), 1);
    EXPECT_EQ(rt::Weekday(0), 7);  // 30 December 1899 was a Saturday
    // Negative dates keep the time as a positive fraction.
    EXPECT_EQ(rt::DateText(-1.25), "12/29/1899 6:00:00 AM");
    EXPECT_EQ(rt::DateText(-1 - rt::TimeSerial(23, 59, 0)), "12/29/1899 11:59:00 PM");
    EXPECT_EQ(rt::DateText(rt::DateSerial(2024, 2, 1) + rt::TimeSerial(1, 0, 0)), "2/1/2024 1:00:00 AM");
    EXPECT_EQ(rt::DateText(rt::DateSerial(100, 1, 1)), "1/1/100");
    EXPECT_THROW(rt::DateSerial(10000, 1, 1), rt::Error);
}

TEST_F(DateTime, Differences) {
    EXPECT_THROW(rt::DateDiff("x", 1, 0), rt::Error);
    double jan31 = rt::DateSerial(2024, 1, 31);
    EXPECT_EQ(rt::DateDiff("d", jan31, rt::DateSerial(2024, 3, 1)), 30);
    // Months and years count calendar boundaries crossed, not whole spans: 31 January to 1
    // February is one month, and 31 December to 1 January is one year.
    EXPECT_EQ(rt::DateDiff("m", rt::DateSerial(2024, 1, 31), rt::DateSerial(2024, 2, 1)), 1);
    EXPECT_EQ(rt::DateDiff("yyyy", rt::DateSerial(2024, 12, 31), rt::DateSerial(2025, 1, 1)), 1);
    EXPECT_EQ(rt::DateDiff("s", jan31, jan31 + rt::TimeSerial(1, 0, 1)), 3601);
    EXPECT_EQ(rt::DateDiff("ww", rt::DateSerial(2026, 12, 12), rt::DateSerial(2026, 12, 13)),
              1);  // Sat -> Sun
    EXPECT_EQ(rt::DateDiff("w", rt::DateSerial(2026, 12, 12), rt::DateSerial(2026, 12, 13)), 0);
}

TEST_F(DateTime, ParsingAndNames) {
    struct Case {
        const char* text;
        double date;
    } cases[] = {
        {"12/14/2026", rt::DateSerial(2026, 12, 14)},
        {"2026-12-14", rt::DateSerial(2026, 12, 14)},
        {"December 14, 2026", rt::DateSerial(2026, 12, 14)},
        {"Monday, December 14, 2026", rt::DateSerial(2026, 12, 14)},
        {"14 Dec 2026", rt::DateSerial(2026, 12, 14)},
        {"12/14/2026 4:05:09 PM", rt::DateSerial(2026, 12, 14) + rt::TimeSerial(16, 5, 9)},
        {"16:05", rt::TimeSerial(16, 5, 0)},
        {"1/2/99", rt::DateSerial(1999, 1, 2)},
    };
    for (const Case& c : cases) {
        double d = 0;
        EXPECT_TRUE(rt::ParseDate(c.text, d)) << c.text;
        EXPECT_NEAR(d, c.date, 1e-9) << c.text;
    }
    double ignored;
    // Unlike DateSerial, parsing rejects out-of-range parts such as 30 February, month 13 or hour
    // 25 instead of rolling them over, and it rejects a day and month given without a year.
    for (const char* bad : {"", "2/30/2020", "13/1/2020", "25:00", "hello", "1/2", "12/14/2026 x"})
        EXPECT_FALSE(rt::ParseDate(bad, ignored)) << bad;
    EXPECT_DOUBLE_EQ(rt::CDate(rt::Variant("2026-12-14")), rt::DateSerial(2026, 12, 14));
    EXPECT_TRUE(rt::IsDate(rt::Variant("12/14/2026")));
    EXPECT_EQ(rt::MonthName(2, true), "Feb");
    EXPECT_EQ(rt::WeekdayName(1), "Sunday");
    EXPECT_EQ(rt::WeekdayName(1, true, 2), "Mon");
}

}  // namespace
