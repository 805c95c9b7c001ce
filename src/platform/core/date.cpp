/*
 * Converts between calendar dates and the suite's day numbers, and supplies today's date. Both
 * directions go through days since 1970 and shift by kEpochOffset, with range checks at the public
 * functions because the inner arithmetic has none. The one piece of shared state is the atomic
 * fixedToday, which overrides the clock while it holds a date.
 */
#include "platform/core/date.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace sa {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
constexpr std::int64_t daysFromCivil(int y, int m, int d) {
    // January and February count towards the previous year, so the year starts in March and a leap
    // day falls at its very end.
    y -= m <= 2;
    // Shifts negative years first so that the division rounds down, not toward zero, and `yoe`
    // stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 0 for March, 31
    // for April, 61 for May.
    const unsigned doy =
        (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the distance from 1 March of year 0 to 1
    // January 1970.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

YearMonthDay civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the era's leap days before dividing by 365. The last term keeps the era's final day,
    // 146096, in year 399; without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    return {y, m, d};
}

// Day 0 is 28 December 1800, so that 1 January 1801 is day 4. Constant
// expressions: other files' static initialisers may convert dates.
constexpr std::int64_t kEpochOffset = daysFromCivil(1800, 12, 28);
constexpr DayNumber kLastDay =
    static_cast<DayNumber>(daysFromCivil(kLastYear, 12, 31) - kEpochOffset);
static_assert(daysFromCivil(1801, 1, 1) - kEpochOffset == 4);

// kNoDate here means that no day is fixed and the clock decides.
std::atomic<DayNumber> fixedToday{kNoDate};

}  // namespace

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

DayNumber dayNumber(int year, int month, int day) {
    if (!isValidDate(year, month, day)) {
        throw DateError("not a valid date: " + std::to_string(year) + "-" + std::to_string(month) +
                        "-" + std::to_string(day));
    }
    return static_cast<DayNumber>(daysFromCivil(year, month, day) - kEpochOffset);
}

DayNumber dayNumber(const YearMonthDay& date) {
    return dayNumber(date.year, date.month, date.day);
}

YearMonthDay civilDate(DayNumber day) {
    // Day 4 is 1 January 1801, so kNoDate and days 1 to 3, which still belong to 1800, are
    // refused.
    if (day < 4 || day > kLastDay)
        throw DateError("not a valid day number: " + std::to_string(day));
    return civilFromDays(static_cast<std::int64_t>(day) + kEpochOffset);
}

int yearOf(DayNumber day) {
    return civilDate(day).year;
}
int monthOf(DayNumber day) {
    return civilDate(day).month;
}
int dayOf(DayNumber day) {
    return civilDate(day).day;
}

std::optional<DayNumber> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // Gives -1 at the first character that is not a digit, so signs and blanks are refused as
    // well.
    auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (y < 0 || m < 0 || d < 0 || !isValidDate(y, m, d))
        return std::nullopt;
    return dayNumber(y, m, d);
}

std::string isoDate(DayNumber day) {
    if (day == kNoDate)
        return {};
    YearMonthDay ymd = civilDate(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", ymd.year, ymd.month, ymd.day);
    return buffer;
}

DayNumber today() {
    if (DayNumber fixed = fixedToday.load(); fixed != kNoDate)
        return fixed;
    // Uses the local time zone, so the day changes at local midnight.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void setToday(std::optional<DayNumber> fixed) {
    // Passing nullopt or kNoDate returns today() to the clock.
    fixedToday.store(fixed.value_or(kNoDate));
}

}  // namespace sa
