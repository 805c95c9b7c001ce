// A report run from the command line refuses criteria that would give a
// report of nothing looking like one, and says how much it printed.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

// Each refusal is checked by its exit status, its message and the missing output file; an accepted
// run at the end shows that the same report does write when its period exists.
TEST(ReportCriteria, AYearOrRangeThatSelectsNothingIsRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string posted = sa::test::makePostedCompany(dir.path(), "posted.db", "small");
    const std::string unposted = sa::test::makeSampleCompany(dir.path(), "unposted.db", "small");
    struct Case {
        const char* name;
        std::string db;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Criteria that cannot be right end with status 2, while a company with nothing posted ends
    // with 1. The year 2026 is refused because periods are year and month together, as in 202606,
    // and the message lists the ones that exist.
    const Case cases[] = {
        {"a year, not a year and month",
         posted,
         {"customer-analysis", "--year", "2026"},
         2,
         "The analysis year \"2026\" is not one of the analysis periods (202606)"},
        {"from after to",
         posted,
         {"customer-analysis", "--from", "2000", "--to", "1000"},
         2,
         "The From: value \"2000\" is after the To: value \"1000\""},
        {"product codes from after to",
         posted,
         {"product-sales-analysis", "--from", "Z", "--to", "A"},
         2,
         "is after the To: value"},
        {"nothing posted yet",
         unposted,
         {"customer-analysis"},
         1,
         "No analysis period has been posted yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--db", c.db, "--today", "2026-06-30", "report"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // All cases name the same r.csv, so a file written by one of them would also fail those
        // after it.
        args.insert(args.end(), {"--format", "csv", "--out", dir.file("r.csv")});
        auto r = runSa(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("r.csv")));
    }

    // Uses the very period that the first refusal offered, 202606, on the same posted company.
    auto written = runSa({"--db", posted, "--today", "2026-06-30", "report", "customer-analysis",
                          "--year", "202606", "--format", "csv", "--out", dir.file("ok.csv")});
    ASSERT_EQ(written.status, 0) << written.err;
    // The note goes to standard error. It is matched in two pieces, up to the bracket and after
    // the number, so the test does not depend on how many lines the sample gives.
    EXPECT_NE(written.err.find("Written to " + dir.file("ok.csv") + " ("), std::string::npos)
        << written.err;
    EXPECT_NE(written.err.find(" lines printed)"), std::string::npos) << written.err;
}

}  // namespace
