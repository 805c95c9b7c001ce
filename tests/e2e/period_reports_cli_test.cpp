// `sa report` with the supplier and product reports on the posted small
// sample company: every short name and procedure name, and --from / --to
// as supplier numbers or product codes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "support/files.h"
#include "support/xml.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

using ::sa::test::readFile;

// The set drops repeats and sorts by character value. The tests rely on both: they compare whole
// sets and take the first and last element as the ends of the range.
std::set<std::string> elementTexts(const std::string& xml, const std::string& tag) {
    std::vector<std::string> texts = ::sa::test::elementTexts(xml, tag);
    return {texts.begin(), texts.end()};
}

// The tests read one posted company and write their reports into its folder, so each output name
// must be distinct where two results are to be kept apart.
class SaPeriodReports : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        db_ = sa::test::makePostedCompany(dir_->path(), "c.db", "small");
        std::ofstream(dir_->file("SA.INI")) << "[Global]\n";  // --ini names a file that exists
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The extra arguments start with the report's name, since they follow "report" directly. The
    // fixed --today keeps the clock out of the output, so two runs can be compared byte for byte.
    // A failed run is recorded by EXPECT only, and the caller goes on with whatever the file
    // holds.
    std::string report(const std::vector<std::string>& extra, const std::string& out) {
        std::vector<std::string> args = {"--db",    db_,          "--ini", dir_->file("SA.INI"),
                                         "--today", "2024-03-07", "report"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--format", "xml", "--out", dir_->file(out)});
        auto r = runSa(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readFile(dir_->file(out));
    }
    static TempDir* dir_;
    static std::string db_;
};

TempDir* SaPeriodReports::dir_ = nullptr;
std::string SaPeriodReports::db_;

// Each report is made twice, by its short name and by its procedure name, into files named after
// them, and the two must be identical.
TEST_F(SaPeriodReports, EveryNameWritesItsReport) {
    struct Case {
        const char* shortName;
        const char* procedure;
        const char* title;
    };
    const Case cases[] = {
        {"supplier-analysis", "RPT_SUPPLIERANALYSIS", "Supplier Analysis Report"},
        {"product-sales-analysis", "RPT_PRODUCTSALESANALYSIS", "Product Sales Analysis"},
        {"product-purchase-analysis", "RPT_PRODUCTPURCHASESANALYSIS", "Product Purchases Analysis"},
        {"product-sales-summary", "RPT_PRODUCTSALESSUMMARY", "Product Sales Summary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName);
        std::string byShort = report({c.shortName}, std::string(c.shortName) + ".xml");
        std::string byProcedure = report({c.procedure}, std::string(c.procedure) + ".xml");
        EXPECT_NE(byShort.find("<STRING1>" + std::string(c.title) + "</STRING1>"),
                  std::string::npos);
        // Two reports without any rows would also be equal, so at least one detail row is
        // required.
        EXPECT_NE(byShort.find("<Detail>"), std::string::npos);
        EXPECT_EQ(byShort, byProcedure);
    }
}

TEST_F(SaPeriodReports, FromAndToAreSupplierNumbersOrProductCodes) {
    std::string all = report({"supplier-analysis"}, "suppliers.xml");
    std::set<std::string> headings = elementTexts(all, "Supplier");
    // With a single supplier, a range that was ignored would give the same result as one that was
    // applied.
    ASSERT_GE(headings.size(), 2u);
    // The first supplier alone, by its plain number.
    std::string first = *headings.begin();
    // The heading starts with the number, followed by a space: "12 Some Name" would give "12".
    // Without a space, find returns npos and substr keeps the whole text.
    std::string number = first.substr(0, first.find(' '));
    std::string one = report({"supplier-analysis", "--from", number, "--to", number}, "one.xml");
    EXPECT_EQ(elementTexts(one, "Supplier"), std::set<std::string>{first});

    std::string products = report({"product-sales-analysis"}, "products.xml");
    std::set<std::string> codes = elementTexts(products, "ANS:PROCODE");
    ASSERT_GE(codes.size(), 2u);
    // Lower-case codes sort after the upper-case ones and are inside the default range.
    const std::string& last = *codes.rbegin();
    // In character order 'a' (97) comes after 'Z' (90), so the last code is a lower-case one if
    // there are any. Finding it in a report made without --from and --to shows that the default
    // range reaches that far.
    EXPECT_TRUE(last[0] >= 'a' && last[0] <= 'z') << last;
    // Only the lower end is given, so the upper end keeps its default. A code starting with an
    // upper-case letter or a digit sorts before "a" and must be gone.
    std::string lower = report({"product-sales-analysis", "--from", "a"}, "lower.xml");
    for (const auto& code : elementTexts(lower, "ANS:PROCODE"))
        EXPECT_TRUE(code[0] >= 'a' && code[0] <= 'z') << code;
    // The code comes from the sales analysis but limits the sales summary, so both reports must
    // name products alike and treat the two ends as part of the range.
    std::string firstCode = *codes.begin();
    std::string single =
        report({"product-sales-summary", "--from", firstCode, "--to", firstCode}, "single.xml");
    EXPECT_EQ(elementTexts(single, "ANS:PROCODE"), std::set<std::string>{firstCode});
}

}  // namespace
