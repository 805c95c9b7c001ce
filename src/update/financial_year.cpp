/*
 * Turns the day numbers of a financial year's start and end into the texts, flags and periods the
 * posting uses. Both ends go through one helper that yields nothing for an unusable day, which the
 * free functions pass on as an empty text, 0 or clear flags instead of an error.
 * FinancialYear::fromControl is the gate: it builds a year only when both ends convert and lie
 * eleven months apart, so classify and period rely on the stored values without repeating those
 * tests.
 */
#include "update/financial_year.h"

#include <fmt/format.h>

#include "update/check.h"

namespace sa::update {
namespace {

// Year and month of a day number, or nothing for a blank or out-of-range day.
std::optional<YearMonthDay> civil(DayNumber day) {
    if (day == kNoDate)
        return std::nullopt;
    try {
        return civilDate(day);
    } catch (const DateError&) {
        return std::nullopt;
    }
}

std::string yearMonthText(int year, int month) {
    return fmt::format("{:04d}{:02d}", year, month);
}

}  // namespace

std::string analysisYearText(DayNumber yearEnd) {
    auto end = civil(yearEnd);
    return end ? yearMonthText(end->year, end->month) : std::string();
}

std::string eoyField(std::string_view text) {
    std::string field(text.substr(0, kEoyFieldWidth));
    field.resize(kEoyFieldWidth, ' ');
    return field;
}

int startMonth(DayNumber yearStart) {
    auto start = civil(yearStart);
    return start ? start->month : 0;
}

std::array<std::uint8_t, kPeriods> startMonthFlags(DayNumber yearStart) {
    std::array<std::uint8_t, kPeriods> flags{};
    // Month 0 (no start month) would index flags[-1], so it leaves the array clear.
    if (int month = startMonth(yearStart); month >= 1 && month <= kPeriods)
        flags[month - 1] = 1;
    return flags;
}

int periodOfMonth(int month, int start) {
    SA_UPDATE_CHECK(month >= 1 && month <= 12, "calendar month outside 1..12");
    SA_UPDATE_CHECK(start >= 1 && start <= 12, "start month outside 1..12");
    // Adding 12 keeps the dividend from going negative: March in a year starting in July gives (3
    // - 7 + 12) % 12 + 1 = 9.
    return (month - start + 12) % 12 + 1;
}

std::string periodCode(int period) {
    SA_UPDATE_CHECK(period >= 0 && period <= kPeriods, "period outside 0..12");
    return period == 0 ? std::string() : fmt::format("P{:02d}", period);
}

std::string postingYearText(DayNumber yearStart, DayNumber yearEnd) {
    auto start = civil(yearStart);
    if (!start)
        return {};
    if (start->month == 1)
        return yearMonthText(start->year, 12);
    auto end = civil(yearEnd);
    if (!end)
        return {};
    // The start month is at least 2 here, so the subtraction cannot give month 0: July 2024 to
    // June 2025 gives "202506".
    return yearMonthText(end->year, start->month - 1);
}

std::optional<FinancialYear> FinancialYear::fromControl(DayNumber YEARSTART, DayNumber YEAREND) {
    auto start = civil(YEARSTART);
    auto end = civil(YEAREND);
    if (!start || !end)
        return std::nullopt;
    // Counting months on one scale lets the distance cross a calendar year: July 2024 is 24294 and
    // June 2025 is 24305, 11 apart. The day within the month plays no part.
    int startIndex = start->year * 12 + (start->month - 1);
    int endIndex = end->year * 12 + (end->month - 1);
    if (endIndex - startIndex != kPeriods - 1)
        return std::nullopt;
    // Both rules of the analysis year agree here; keep them honest.
    std::string eoy = analysisYearText(YEAREND);
    SA_UPDATE_CHECK(eoy == postingYearText(YEARSTART, YEAREND), "analysis year rules disagree");
    return FinancialYear(YEARSTART, YEAREND, start->month, std::move(eoy));
}

HeaderDate FinancialYear::classify(DayNumber date) const {
    if (date < yearStart_)
        return HeaderDate::BeforeYear;
    if (date > yearEnd_)
        return HeaderDate::AfterYear;
    return HeaderDate::InYear;
}

int FinancialYear::period(DayNumber date) const {
    SA_UPDATE_CHECK(classify(date) == HeaderDate::InYear, "period of a date outside the year");
    return periodOfMonth(monthOf(date), startMonth_);
}

}  // namespace sa::update
