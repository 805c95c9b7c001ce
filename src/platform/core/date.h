#pragma once
// The suite's dates: day numbers, day 4 being 1 January 1801 (counted from
// 28 December 1800). 0 is "no date" (a blank date field). Conversions refuse
// dates that do not exist; nothing rolls over into the next month.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sa {

class DateError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

struct YearMonthDay {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    friend bool operator==(const YearMonthDay&, const YearMonthDay&) = default;
};

using DayNumber = std::int32_t;

inline constexpr DayNumber kNoDate = 0;
// The range the suite's pictures print: 1 January 1801 .. 31 December 9999.
inline constexpr int kFirstYear = 1801;
inline constexpr int kLastYear = 9999;

bool isLeapYear(int year);
int daysInMonth(int year, int month);
bool isValidDate(int year, int month, int day);

// Throws DateError for a date that does not exist or lies outside the range.
DayNumber dayNumber(int year, int month, int day);
DayNumber dayNumber(const YearMonthDay& date);
// Throws DateError for kNoDate or a day number outside the range.
YearMonthDay civilDate(DayNumber day);

int yearOf(DayNumber day);
int monthOf(DayNumber day);
int dayOf(DayNumber day);

// "YYYY-MM-DD" exactly; std::nullopt for anything else or a date that does
// not exist ("2025-02-30").
std::optional<DayNumber> parseIsoDate(std::string_view text);
// "YYYY-MM-DD"; an empty string for kNoDate.
std::string isoDate(DayNumber day);

// Today: the date set with setToday (the --today option), else the clock.
DayNumber today();
void setToday(std::optional<DayNumber> fixed);

}  // namespace sa
