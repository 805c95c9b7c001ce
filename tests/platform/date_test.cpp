/*
 * Checks the conversion between calendar dates and day numbers, where day 4 is 1 January 1801 and
 * the last day is 31 December 9999. Fixed pairs anchor the scale, and a walk over the whole range
 * then shows that both directions agree and that no day is skipped or repeated. Refused dates, the
 * strict ISO text form and the replaceable current day are tested apart from that. The current day
 * is shared state, so the test that sets it also puts the clock back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/date.h"

namespace sa {
namespace {

TEST(Date, KnownDayNumbers) {
    // Counted independently: days since 1 January 1801, plus 4.
    struct Case {
        YearMonthDay date;
        DayNumber day;
    };
    // The pairs sit at the edges. 28 February 1900 is 36221 and 1 March is 36222, one apart,
    // because 1900 has no 29 February. In 2024, 29 February is 81512 and 31 December is 81818, 306
    // days later.
    for (const auto& c : std::vector<Case>{{{1801, 1, 1}, 4},
                                           {{1801, 1, 2}, 5},
                                           {{1900, 2, 28}, 36221},
                                           {{1900, 3, 1}, 36222},
                                           {{1970, 1, 1}, 61730},
                                           {{2000, 2, 29}, 72746},
                                           {{2024, 2, 29}, 81512},
                                           {{2024, 12, 31}, 81818},
                                           {{9999, 12, 31}, 2994626}}) {
        SCOPED_TRACE(isoDate(c.day));
        EXPECT_EQ(dayNumber(c.date), c.day);
        EXPECT_EQ(civilDate(c.day), c.date);
        EXPECT_EQ(yearOf(c.day), c.date.year);
        EXPECT_EQ(monthOf(c.day), c.date.month);
        EXPECT_EQ(dayOf(c.day), c.date.day);
    }
}

TEST(Date, LeapYearsAndMonthLengths) {
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_FALSE(isLeapYear(2025));
    // Years divisible by 100 are leap years only when 400 divides them too, so 2100 and 1900 are
    // not while 2000 is.
    EXPECT_FALSE(isLeapYear(2100));
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2024, 4), 30);
    EXPECT_EQ(daysInMonth(2024, 12), 31);
    // A month out of range gives length 0 here, whereas dayNumber throws for the same month.
    EXPECT_EQ(daysInMonth(2024, 13), 0);
    EXPECT_TRUE(isValidDate(2024, 2, 29));
    EXPECT_FALSE(isValidDate(2023, 2, 29));
    EXPECT_FALSE(isValidDate(1900, 2, 29));
}

TEST(Date, ImpossibleDatesAreRefused) {
    struct Case {
        const char* name;
        YearMonthDay date;
    };
    for (const auto& c : std::vector<Case>{{"30 February", {2024, 2, 30}},
                                           {"29 February of 1900", {1900, 2, 29}},
                                           {"31 April", {2024, 4, 31}},
                                           {"month 13", {2024, 13, 1}},
                                           {"month 0", {2024, 0, 1}},
                                           {"day 0", {2024, 1, 0}},
                                           {"before the first year", {1800, 12, 31}},
                                           {"after the last year", {10000, 1, 1}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(dayNumber(c.date), DateError);
    }
    // 1 and 3 lie below the first day, 4, and 2994627 is one past 31 December 9999.
    for (DayNumber day : {kNoDate, 1, 3, -1, 2994627}) {
        SCOPED_TRACE(day);
        EXPECT_THROW(civilDate(day), DateError);
    }
}

TEST(Date, EveryDayRoundTrips) {
    YearMonthDay previous = civilDate(4);
    EXPECT_EQ(previous, (YearMonthDay{1801, 1, 1}));
    const DayNumber last = dayNumber(kLastYear, 12, 31);
    for (DayNumber day = 5; day <= last; ++day) {
        YearMonthDay date = civilDate(day);
        // Each day follows the one before it.
        bool nextDay = date.year == previous.year && date.month == previous.month &&
                       date.day == previous.day + 1;
        bool nextMonth = date.year == previous.year && date.month == previous.month + 1 &&
                         date.day == 1 &&
                         previous.day == daysInMonth(previous.year, previous.month);
        bool nextYear = date.year == previous.year + 1 && date.month == 1 && date.day == 1 &&
                        previous.month == 12 && previous.day == 31;
        // FAIL returns from the test, so the walk stops at the first wrong day instead of
        // reporting it again for the days that follow.
        if (!(nextDay || nextMonth || nextYear)) {
            FAIL() << "day " << day << " is " << isoDate(day);
        }
        if (dayNumber(date) != day)
            FAIL() << "day " << day << " does not round trip";
        previous = date;
    }
    EXPECT_EQ(previous, (YearMonthDay{9999, 12, 31}));
}

TEST(Date, IsoText) {
    EXPECT_EQ(parseIsoDate("1801-01-01"), DayNumber{4});
    EXPECT_EQ(parseIsoDate("2024-02-29"), DayNumber{81512});
    EXPECT_EQ(parseIsoDate("9999-12-31"), DayNumber{2994626});
    // The form is exactly four, two and two digits joined by hyphens. "+024-02-29" has the right
    // length but a sign where a digit belongs, and "2025-02-29" has the right shape but names no
    // real day.
    for (const char* bad :
         {"2025-02-30", "2025-02-29", "1900-02-29",  "2024-04-31",  "2024-13-01",
          "2024-00-10", "2024-01-00", "1800-12-31",  "2024-2-29",   "2024-02-9",
          "24-02-29",   "2024/02/29", "2024-02-29 ", " 2024-02-29", "20240229",
          "",           "abcd-ef-gh", "+024-02-29",  "2024-0a-29",  "2024-02-29T00"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseIsoDate(bad).has_value());
    }
    EXPECT_EQ(isoDate(4), "1801-01-01");
    EXPECT_EQ(isoDate(81818), "2024-12-31");
    // kNoDate becomes empty text, while other numbers below 4 throw. The reverse does not hold:
    // parsing empty text gives no value at all, not kNoDate.
    EXPECT_EQ(isoDate(kNoDate), "");
    EXPECT_THROW(isoDate(2), DateError);
}

TEST(Date, FixedToday) {
    DayNumber fixed = dayNumber(2025, 6, 30);
    setToday(fixed);
    EXPECT_EQ(today(), fixed);
    setToday(dayNumber(2024, 2, 29));
    EXPECT_EQ(isoDate(today()), "2024-02-29");
    // An empty optional removes the fixed day; without this, later tests in the same process would
    // still see 29 February 2024.
    setToday(std::nullopt);
    // Back to the clock: some real date, whatever it is.
    EXPECT_NO_THROW(civilDate(today()));
}

}  // namespace
}  // namespace sa
