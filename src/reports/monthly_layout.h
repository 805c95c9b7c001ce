#pragma once
// What the four monthly reports share: twelve period columns 15 units apart
// from 80 and the total column at 270, the period headings by month from
// the financial year's start, and the page header (run date, company,
// title, page, current year, the heading row).
#include <array>
#include <string>

#include "platform/core/date.h"
#include "platform/report/model.h"

namespace sa::reports::layout {

inline constexpr double kFirstPeriod = 80, kPeriodWidth = 15, kTotalColumn = 270;

inline double periodLeft(int k) {
    return kFirstPeriod + kPeriodWidth * (k - 1);
}

// "StrPeriod1" .. "StrPeriod12": the heading fields a run fills.
std::string periodHeadingField(int k);

// The twelve period headings of a year starting on `yearStart`: "Jul",
// "Aug", ... for a July start; "Period1".."Period12" for a blank start
// (month 0, never the December of day 0) or any other month.
std::array<std::string, 12> periodHeadings(DayNumber yearStart);

// The page header; with `analysisPeriod` also "Analysis Period:" and
// ANALYSISPERIOD. The heading row starts with `firstHeading`.
report::Band monthlyPageHeader(const std::string& title, const std::string& firstHeading,
                               bool analysisPeriod);

}  // namespace sa::reports::layout
