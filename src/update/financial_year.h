#pragma once
// The financial year of the control record and the rules that place an
// invoice in it: the analysis year text, the start month, the period of a
// date. All functions are pure; dates are day numbers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date.h"

namespace sa::update {

inline constexpr int kPeriods = 12;
// `ANS:EOY` and `ANP:EOY` are 8 characters; the analysis year text fills 6.
inline constexpr std::size_t kEoyTextWidth = 6;
inline constexpr std::size_t kEoyFieldWidth = 8;

// The analysis year text of a year end: its four-digit year and two-digit
// month ("202406" for any day of June 2024). Empty for kNoDate or a day
// number outside the date range.
std::string analysisYearText(DayNumber yearEnd);

// The text as the 8-character field holds it, blank-padded ("202406  ").
// Longer texts are cut to 8.
std::string eoyField(std::string_view text);

// The month (1..12) of the year start; 0 for kNoDate or an out-of-range day.
int startMonth(DayNumber yearStart);

// Twelve flags, flag k-1 set for start month k; all clear without a start month.
std::array<std::uint8_t, kPeriods> startMonthFlags(DayNumber yearStart);

// The period (1..12) of calendar month `month` in a year starting in month
// `start`: ((month - start + 12) mod 12) + 1. Both must be 1..12 (checked).
int periodOfMonth(int month, int start);

// "P01".."P12"; empty for 0 (no start month). Other values are checked.
std::string periodCode(int period);

// The analysis year text the posting computes for each line: for a January
// start the year of `yearStart` followed by "12", for a start in month s of
// 2..12 the year of `yearEnd` followed by s - 1 as two digits. Empty when the
// start month is not 1..12 (the text of analysisYearText stands then). For a
// year that FinancialYear accepts this equals analysisYearText(yearEnd).
std::string postingYearText(DayNumber yearStart, DayNumber yearEnd);

// Where an invoice date lies against the year. A blank date is before it.
enum class HeaderDate { BeforeYear, InYear, AfterYear };

// A financial year that can be posted: both dates set, and the year end in
// the twelfth month counted from the start month (the month before the start
// month, one year on; December of the same year for a January start). For
// such a year every date from start to end maps to one period, all of them
// into the same analysis year.
class FinancialYear {
  public:
    // std::nullopt when the year cannot be posted (blank or out-of-range
    // dates, a year end in any other month): the caller shows
    // text::kFinancialYearNotValid and posts nothing.
    static std::optional<FinancialYear> fromControl(DayNumber YEARSTART, DayNumber YEAREND);

    DayNumber yearStart() const { return yearStart_; }
    DayNumber yearEnd() const { return yearEnd_; }
    int startMonth() const { return startMonth_; }
    // The analysis year text (6 characters) every posting of the year uses.
    const std::string& eoy() const { return eoy_; }

    HeaderDate classify(DayNumber date) const;
    // The period (1..12) of a date inside the year (checked).
    int period(DayNumber date) const;

  private:
    FinancialYear(DayNumber start, DayNumber end, int month, std::string eoy)
        : yearStart_(start), yearEnd_(end), startMonth_(month), eoy_(std::move(eoy)) {}

    DayNumber yearStart_;
    DayNumber yearEnd_;
    int startMonth_;
    std::string eoy_;
};

}  // namespace sa::update
