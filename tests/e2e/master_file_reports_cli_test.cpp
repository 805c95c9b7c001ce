// `sa report` with the customer summary, item sales summary and customer
// monthly reports on the small sample company: every format, the selection
// options, the product range, and the options a report does not have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "e2e/report_cli.h"

namespace {

using sa::test::ReportCli;
using sa::test::SaResult;

// Texts come in document order, which the order tests rely on. The pattern allows no "<" inside,
// so an element with children does not match, and entities stay as written.
std::vector<std::string> elementTexts(const std::string& xml, const std::string& tag) {
    std::vector<std::string> texts;
    std::regex element("<" + tag + ">([^<]*)</" + tag + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element);
         it != std::sregex_iterator(); ++it)
        texts.push_back((*it)[1]);
    return texts;
}

class SaMasterFileReports : public ReportCli {
  protected:
    // Runs once before the first test, so the tests share one company and none may change it.
    static void SetUpTestSuite() { makeCompany(false); }
};

TEST_F(SaMasterFileReports, EveryReportInEveryFormat) {
    for (const char* name : {"customer-summary", "item-sales-summary", "customer-monthly"})
        writesEveryFormat(name);
}

TEST_F(SaMasterFileReports, TheSelectionOptionsChooseAndOrderTheCustomers) {
    for (const char* name : {"customer-summary", "customer-monthly"}) {
        SCOPED_TRACE(name);
        // Each run writes under its own file name, so a result cannot be mistaken for that of an
        // earlier run.
        std::string all = xml({name}, std::string(name) + "-all.xml");
        // Giving A for both options must list the same customers in the same order as giving
        // neither.
        std::string defaults =
            xml({name, "--columns", "A", "--order", "A"}, std::string(name) + "-aa.xml");
        EXPECT_EQ(elementTexts(all, "CUS:CUSNO"), elementTexts(defaults, "CUS:CUSNO"));
        std::vector<std::string> everyone = elementTexts(all, "CUS:CUSNO");
        // With fewer customers, the comparisons of order and of selection below would prove
        // little.
        ASSERT_GE(everyone.size(), 3u);

        std::vector<std::string> byNumber =
            elementTexts(xml({name, "--order", "C"}, std::string(name) + "-c.xml"), "CUS:CUSNO");
        std::vector<std::string> sortedAll = everyone;
        std::sort(sortedAll.begin(), sortedAll.end());
        std::vector<std::string> sortedByNumber = byNumber;
        std::sort(sortedByNumber.begin(), sortedByNumber.end());
        // Compared as sorted copies: --order C may move customers but not lose, add or repeat any.
        EXPECT_EQ(sortedByNumber, sortedAll);
        EXPECT_NE(byNumber, everyone);  // the sample's alpha order is not its number order

        std::vector<std::string> month = elementTexts(
            xml({name, "--columns", "M", "--order", "C"}, std::string(name) + "-m.xml"),
            "CUS:CUSNO");
        // Strictly fewer, so M must leave someone out; the loop below checks that whoever remains
        // is also in the full list.
        EXPECT_LT(month.size(), everyone.size());
        EXPECT_TRUE(std::is_sorted(month.begin(), month.end()));
        for (const auto& number : month)
            EXPECT_NE(std::find(everyone.begin(), everyone.end(), number), everyone.end());
    }
    // Customer summary: grouped first, then by number inside each group.
    std::string grouped = xml({"customer-summary", "--order", "C"}, "grouped.xml");
    // At least two footers show that ordering by number does not do away with the grouping.
    std::regex group(R"(<GroupFooter>)");
    EXPECT_GE(std::distance(std::sregex_iterator(grouped.begin(), grouped.end(), group),
                            std::sregex_iterator()),
              2);
}

TEST_F(SaMasterFileReports, FromAndToAreProductCodesComparedAsText) {
    std::vector<std::string> codes =
        elementTexts(xml({"item-sales-summary"}, "items.xml"), "PRO:PROCODE");
    ASSERT_GE(codes.size(), 3u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // The range runs from the second code to the last but one and includes both ends. With codes
    // A, B, C and D it must give B and C; with three codes both limits are the same and one
    // product remains.
    std::vector<std::string> middle = elementTexts(
        xml({"item-sales-summary", "--from", codes[1], "--to", codes[codes.size() - 2]},
            "middle.xml"),
        "PRO:PROCODE");
    EXPECT_EQ(middle, std::vector<std::string>(codes.begin() + 1, codes.end() - 1));
}

TEST_F(SaMasterFileReports, AnOptionTheReportDoesNotHaveIsRefused) {
    // Mixes unknown values, a lower-case "a" where "A" is accepted, and options that belong to
    // other reports.
    const std::vector<std::vector<std::string>> refused = {
        {"customer-summary", "--columns", "X"},     {"customer-monthly", "--order", "Z"},
        {"customer-summary", "--columns", "a"},     {"customer-summary", "--year", "202606"},
        {"customer-monthly", "--from", "1"},        {"item-sales-summary", "--columns", "A"},
        {"item-sales-summary", "--year", "202606"}, {"customer-analysis", "--order", "C"},
    };
    // Taken by value because the output options are appended to it.
    for (auto args : refused) {
        std::string out = dir_->file("refused.xml");
        args.insert(args.end(), {"--format", "xml", "--out", out});
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        SaResult r = report(args);
        // Status 2 marks a refused command line, as against 1 for the print attempt that fails in
        // the test below.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(args[1]), std::string::npos) << r.err;
        // All cases share one output path, so this also relies on no earlier case having left a
        // file there.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(SaMasterFileReports, PrintToSendsThePagesWithoutPreview) {
    // No print server answers on this port: the attempt shows as its message.
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    SaResult r = report({"customer-monthly", "--print-to", "nowhere"});
    unsetenv("CUPS_SERVER");
    EXPECT_EQ(r.status, 1);
    // This message shows that the run got as far as printing; the two checks after it show that no
    // preview or e-mail question came up on the way.
    EXPECT_NE(r.err.find("Cannot print"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Print Preview"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Email this Report?"), std::string::npos) << r.err;
}

}  // namespace
