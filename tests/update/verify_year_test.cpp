/*
 * Runs financialYearOf over a table of year-end texts, each paired with the first and last day
 * expected or with no value. Six digits ending in a month from 01 to 12 give the twelve months
 * that close with that month; other lengths, months 00 and 13, a letter and a sign give no year.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/core/date.h"
#include "update/verify.h"

namespace sa::update {
namespace {

TEST(VerifyYear, TheFinancialYearOfAnAnalysisYear) {
    struct Case {
        const char* eoy;
        std::optional<std::pair<DayNumber, DayNumber>> year;
    };
    for (const Case& c : std::vector<Case>{
             {"202606", {{dayNumber(2025, 7, 1), dayNumber(2026, 6, 30)}}},
             {"202612", {{dayNumber(2026, 1, 1), dayNumber(2026, 12, 31)}}},
             {"202401", {{dayNumber(2023, 2, 1), dayNumber(2024, 1, 31)}}},
             {"202402", {{dayNumber(2023, 3, 1), dayNumber(2024, 2, 29)}}},
             {"2026", std::nullopt},
             {"2026061", std::nullopt},
             {"202600", std::nullopt},
             {"202613", std::nullopt},
             {"20260a", std::nullopt},
             {"-20606", std::nullopt},
             {"", std::nullopt},
         }) {
        SCOPED_TRACE(c.eoy);
        std::optional<FinancialYear> year = financialYearOf(c.eoy);
        // An ASSERT, because the checks below read c.year, which must hold a value whenever year
        // does.
        ASSERT_EQ(year.has_value(), c.year.has_value());
        if (year) {
            EXPECT_EQ(year->yearStart(), c.year->first);
            EXPECT_EQ(year->yearEnd(), c.year->second);
            EXPECT_EQ(year->eoy(), c.eoy);
        }
    }
}

}  // namespace
}  // namespace sa::update
