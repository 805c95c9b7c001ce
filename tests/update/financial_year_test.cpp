/*
 * Checks how a start and an end date become a financial year, and how dates are placed in it.
 * FinancialYear::fromControl yields a year only for dates that span twelve calendar months, and
 * classify then tells whether a date lies before, in or after it. The period may be asked only for
 * a date in the year. Free functions give the year texts, period numbers, period codes and
 * start-month flags from the same month arithmetic.
 */
#include "update/financial_year.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sa::update {
namespace {

DayNumber date(int year, int month, int day) {
    return dayNumber(year, month, day);
}

TEST(FinancialYear, AnalysisYearAndPeriods) {
    struct Period {
        DayNumber date;
        int period;
    };
    struct Case {
        const char* name;
        DayNumber start;
        DayNumber end;
        const char* eoy;
        int startMonth;
        std::vector<Period> periods;
    };
    // The year is named after the year and month of its end, so July 2024 to June 2025 is 202506.
    // Periods count months from the start month: with a December start, December is 1 and January
    // is 2. The February cases show that a year may end on the 28th or the 29th, and that 29
    // February belongs to its month's period like other days.
    const std::vector<Case> cases = {
        {"January start",
         date(2024, 1, 1),
         date(2024, 12, 31),
         "202412",
         1,
         {{date(2024, 1, 1), 1}, {date(2024, 2, 29), 2}, {date(2024, 12, 31), 12}}},
        {"July start",
         date(2024, 7, 1),
         date(2025, 6, 30),
         "202506",
         7,
         {{date(2024, 7, 1), 1},
          {date(2024, 12, 31), 6},
          {date(2025, 1, 15), 7},
          {date(2025, 6, 30), 12}}},
        {"February start, leap day in period 1",
         date(2024, 2, 1),
         date(2025, 1, 31),
         "202501",
         2,
         {{date(2024, 2, 29), 1}, {date(2024, 12, 1), 11}, {date(2025, 1, 31), 12}}},
        {"March start, year ends on a leap day",
         date(2023, 3, 1),
         date(2024, 2, 29),
         "202402",
         3,
         {{date(2023, 3, 1), 1}, {date(2024, 1, 31), 11}, {date(2024, 2, 29), 12}}},
        {"March start, year ends on 28 February",
         date(2024, 3, 1),
         date(2025, 2, 28),
         "202502",
         3,
         {{date(2024, 3, 31), 1}, {date(2025, 2, 28), 12}}},
        {"December start",
         date(2023, 12, 1),
         date(2024, 11, 30),
         "202411",
         12,
         {{date(2023, 12, 1), 1}, {date(2024, 1, 1), 2}, {date(2024, 11, 30), 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto year = FinancialYear::fromControl(c.start, c.end);
        ASSERT_TRUE(year.has_value());
        // For a valid year the three routes to the year text must agree: the year object, the end
        // date alone, and the start and end together.
        EXPECT_EQ(year->eoy(), c.eoy);
        EXPECT_EQ(analysisYearText(c.end), c.eoy);
        EXPECT_EQ(postingYearText(c.start, c.end), c.eoy);
        EXPECT_EQ(year->startMonth(), c.startMonth);
        for (const Period& p : c.periods) {
            SCOPED_TRACE(isoDate(p.date));
            EXPECT_EQ(year->classify(p.date), HeaderDate::InYear);
            EXPECT_EQ(year->period(p.date), p.period);
        }
    }
}

// Whole dates decide here, not months. 15 July 2025 shares its month with the start and would be
// period 1 by month alone, so classify has to rule it out first. A blank date counts as before the
// year.
TEST(FinancialYear, DatesAroundTheYear) {
    auto year = FinancialYear::fromControl(date(2024, 7, 1), date(2025, 6, 30));
    ASSERT_TRUE(year.has_value());
    struct Case {
        const char* name;
        DayNumber date;
        HeaderDate where;
    };
    for (const Case& c : std::vector<Case>{
             {"blank date", kNoDate, HeaderDate::BeforeYear},
             {"day before the start", date(2024, 6, 30), HeaderDate::BeforeYear},
             {"first day", date(2024, 7, 1), HeaderDate::InYear},
             {"last day", date(2025, 6, 30), HeaderDate::InYear},
             {"day after the end", date(2025, 7, 1), HeaderDate::AfterYear},
             {"a year later, same month as the start", date(2025, 7, 15), HeaderDate::AfterYear},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(year->classify(c.date), c.where);
    }
}

TEST(FinancialYear, YearsThatCannotBePosted) {
    struct Case {
        const char* name;
        DayNumber start;
        DayNumber end;
    };
    // Matching months are not enough: June is the month before July, yet an end of 30 June 2024 is
    // refused for a start of 1 July 2024 because it comes earlier.
    for (const Case& c : std::vector<Case>{
             {"blank start", kNoDate, date(2025, 6, 30)},
             {"blank end", date(2024, 7, 1), kNoDate},
             {"both blank", kNoDate, kNoDate},
             {"end not in the month before the start", date(2024, 7, 1), date(2025, 7, 31)},
             {"end a year too late (two analysis years)", date(2024, 1, 1), date(2025, 12, 31)},
             {"end before the start", date(2024, 7, 1), date(2024, 6, 30)},
             {"six months", date(2024, 1, 1), date(2024, 6, 30)},
             {"day number outside the date range", -5, date(2025, 6, 30)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FinancialYear::fromControl(c.start, c.end).has_value());
    }
    // The case that made two analysis years: the window's text and the
    // posting's text differ, so it is refused rather than posted.
    EXPECT_EQ(analysisYearText(date(2025, 12, 31)), "202512");
    // With a January start the posting text takes December of the start's own year and ignores the
    // end, giving 202412, whereas the window's text follows the end date and gives 202512.
    EXPECT_EQ(postingYearText(date(2024, 1, 1), date(2025, 12, 31)), "202412");
}

TEST(FinancialYear, StartNotOnTheFirstIsStillAYear) {
    // Only the months matter; days before the start are passed over.
    auto year = FinancialYear::fromControl(date(2024, 7, 15), date(2025, 6, 30));
    ASSERT_TRUE(year.has_value());
    // 14 July shares period 1's month but precedes the start date, so it is still before the year.
    EXPECT_EQ(year->classify(date(2024, 7, 14)), HeaderDate::BeforeYear);
    EXPECT_EQ(year->period(date(2024, 7, 15)), 1);
}

TEST(FinancialYear, PeriodOfMonthForEveryStart) {
    // Indexed by calendar month less one. Months before the start wrap round: January with a July
    // start is (1 - 7 + 12) % 12 + 1 = 7.
    const int julyStart[12] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        EXPECT_EQ(periodOfMonth(month, 7), julyStart[month - 1]);
        EXPECT_EQ(periodOfMonth(month, 1), month);
        EXPECT_EQ(periodOfMonth(month, month), 1);
        // The month just before the start is the last period; for a January start that means
        // wrapping back to December.
        EXPECT_EQ(periodOfMonth(month == 1 ? 12 : month - 1, month), 12);
    }
}

TEST(FinancialYear, PeriodCodes) {
    EXPECT_EQ(periodCode(1), "P01");
    EXPECT_EQ(periodCode(3), "P03");
    EXPECT_EQ(periodCode(12), "P12");
    // Period 0 is a legal input that gives an empty code, while 13 aborts in the death test below.
    EXPECT_EQ(periodCode(0), "");
}

TEST(FinancialYear, StartMonthFlags) {
    // The flags are indexed from zero, so July, month 7, sets index 6.
    auto july = startMonthFlags(date(2024, 7, 1));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(july[k], k == 6 ? 1 : 0) << k;
    auto none = startMonthFlags(kNoDate);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(none[k], 0) << k;
    // A blank start gives month 0, which periodOfMonth does not accept as a start month, so
    // callers must deal with blank dates before asking for a period.
    EXPECT_EQ(startMonth(kNoDate), 0);
}

TEST(FinancialYear, TextsOfBlankDatesAreEmpty) {
    EXPECT_EQ(analysisYearText(kNoDate), "");
    EXPECT_EQ(postingYearText(kNoDate, date(2025, 6, 30)), "");
    // A July start needs the end date for its year text, so a blank end leaves the text empty.
    EXPECT_EQ(postingYearText(date(2024, 7, 1), kNoDate), "");
    // A January start needs only the start date.
    EXPECT_EQ(postingYearText(date(2024, 1, 1), kNoDate), "202412");
}

// The field is eight characters wide: six characters of year text gain two blanks, an empty text
// becomes eight blanks, and longer input is cut after the eighth character.
TEST(FinancialYear, EoyFieldIsBlankPadded) {
    EXPECT_EQ(eoyField("202412"), "202412  ");
    EXPECT_EQ(eoyField(""), "        ");
    EXPECT_EQ(eoyField("202412  xx"), "202412  ");
}

// These inputs abort with a message instead of returning an error value, so the ranges are the
// caller's duty: a date inside the year for period, months 1 to 12 for periodOfMonth, and at most
// 12 for periodCode.
TEST(FinancialYearDeathTest, OutOfRangeInputsAreOurMistakes) {
    auto year = FinancialYear::fromControl(date(2024, 7, 1), date(2025, 6, 30));
    ASSERT_TRUE(year.has_value());
    EXPECT_DEATH(year->period(date(2025, 7, 1)), "outside the year");
    EXPECT_DEATH(periodOfMonth(13, 1), "calendar month");
    EXPECT_DEATH(periodOfMonth(1, 0), "start month");
    EXPECT_DEATH(periodCode(13), "period outside");
}

}  // namespace
}  // namespace sa::update
