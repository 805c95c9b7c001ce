// `sa demo` makes, imports and works a whole company in one folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/run_sa.h"

namespace {

// The date is fixed so that the run does not depend on the day it is made. Progress messages are
// read from standard error.
TEST(Demo, MakesPostsAndReportsASampleCompany) {
    sa::test::TempDir dir;
    auto result = sa::test::runSa(
        {"--today", "2026-06-30", "demo", "--dir", dir.path(), "--size", "small"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("sa.db")));
    EXPECT_NE(result.err.find("records into INLINE"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Demo: done"), std::string::npos);
    for (const char* report : {"customer-analysis.pdf", "supplier-analysis.xml",
                               "product-sales-summary.xlsx", "product-purchase-analysis.txt"}) {
        SCOPED_TRACE(report);
        // file_size throws when the file is missing, so an absent report fails the test just as an
        // empty one does.
        EXPECT_GT(std::filesystem::file_size(dir.file(std::string("reports/") + report)), 0u);
    }
    // The HTML report is a folder, so it is checked apart from the single-file reports.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("reports/customer-analysis.html")));
}

TEST(Demo, RefusesAnUnknownSize) {
    sa::test::TempDir dir;
    auto result = sa::test::runSa({"demo", "--dir", dir.path(), "--size", "huge"});
    EXPECT_EQ(result.status, 2);
}

}  // namespace
