// `sa report` with the three monthly analyses on the posted small sample
// company: every format, --year, --choice, text ranges and their limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "e2e/report_cli.h"

namespace {

using sa::test::ReportCli;
using sa::test::SaResult;

// Counts opening tags by their exact name: the "<" in the pattern keeps "Detail" from matching
// inside "<AmountDetail>".
long count(const std::string& xml, const std::string& element) {
    std::regex open("<" + element + ">");
    return std::distance(std::sregex_iterator(xml.begin(), xml.end(), open),
                         std::sregex_iterator());
}

class SaMonthlyAnalyses : public ReportCli {
  protected:
    static void SetUpTestSuite() {
        // The company comes first because the import below needs its path and directory.
        makeCompany(true);
        // An older analysis year that holds no records.
        std::ofstream(dir_->file("older.csv")) << "EOY\n199906\n";
        // The stream above was a temporary, closed at the end of its statement, so the file is
        // complete when the import reads it. ASSERT because the test of an empty year depends on
        // this record.
        ASSERT_EQ(
            sa::test::runSa({"--db", db_, "import", "ANPERIOD", dir_->file("older.csv")}).status,
            0);
    }
};

const char* const kReports[] = {"product-customer-monthly", "supplier-product-monthly",
                                "customer-product-monthly"};

TEST_F(SaMonthlyAnalyses, EveryReportInEveryFormat) {
    for (const char* name : kReports)
        writesEveryFormat(name);
}

TEST_F(SaMonthlyAnalyses, TheChoicePicksTheBandsAndTheYearTheRows) {
    for (const char* name : kReports) {
        SCOPED_TRACE(name);
        // No --choice here: the default must print the amount bands.
        std::string amount = xml({name}, std::string(name) + "-amount.xml");
        std::string quantity = xml({name, "--choice", "quantity"}, std::string(name) + "-q.xml");
        std::string both =
            xml({name, "--choice", "both", "--year", "202606"}, std::string(name) + "-both.xml");
        long rows = count(amount, "AmountDetail");
        // Without rows the equal counts below would hold trivially.
        ASSERT_GT(rows, 0);
        // The sum is zero only when both other bands are absent.
        EXPECT_EQ(count(amount, "QuantityDetail") + count(amount, "Detail"), 0);
        EXPECT_EQ(count(quantity, "QuantityDetail"), rows);
        // Also shows that naming the year 202606 gives as many rows as leaving it out.
        EXPECT_EQ(count(both, "Detail"), rows);
        EXPECT_EQ(count(amount, "TY_QTY01"), 0);  // the footer's other half is hidden
        EXPECT_GT(count(both, "TY_QTY01"), 0);
        // A year with no analysis rows prints no group.
        EXPECT_EQ(
            count(xml({name, "--year", "199906"}, std::string(name) + "-1999.xml"), "GroupFooter"),
            0);
    }
}

TEST_F(SaMonthlyAnalyses, RangesAreTextWithinTheirWidth) {
    std::string all = xml({"customer-product-monthly"}, "all.xml");
    std::regex alpha(R"(<CUS:ALPHA>([^<]*)</CUS:ALPHA>)");
    std::vector<std::string> alphas;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), alpha);
         it != std::sregex_iterator(); ++it) {
        // Drops a repeat only when it directly follows its equal, so a customer printed several
        // times in a row counts once.
        if (alphas.empty() || alphas.back() != (*it)[1])
            alphas.push_back((*it)[1]);
    }
    // Two different values are needed, or narrowing to the first could not make the report
    // shorter.
    ASSERT_GE(alphas.size(), 2u);
    // Equal limits must still print that one customer, so both ends belong to the range.
    std::string one =
        xml({"customer-product-monthly", "--from", alphas[0], "--to", alphas[0]}, "one.xml");
    EXPECT_GT(count(one, "GroupFooter"), 0);
    EXPECT_LT(count(one, "GroupFooter"), count(all, "GroupFooter"));

    // The first three give range texts of six, seven and eleven characters, each too long for its
    // report. The rest are an unknown choice and options the named report does not have.
    const std::vector<std::vector<std::string>> refused = {
        {"customer-product-monthly", "--from", "ABCDEF"},
        {"supplier-product-monthly", "--to", "TOOLONG"},
        {"product-customer-monthly", "--from", "ABCDEFGHIJK"},
        {"product-customer-monthly", "--choice", "neither"},
        {"product-customer-monthly", "--columns", "A"},
        {"customer-summary", "--choice", "both"},
    };
    for (auto args : refused) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        std::string out = dir_->file("refused.xml");
        args.insert(args.end(), {"--format", "xml", "--out", out});
        SaResult r = report(args);
        EXPECT_EQ(r.status, 2) << r.err;
        // The refusal must come before the output file is created.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
