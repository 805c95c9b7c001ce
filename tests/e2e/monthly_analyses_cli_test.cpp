// `sa report` with the three monthly analyses on the posted small sample
// company: every format, --year, --choice, text ranges and their limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::makeSampleCompany;
using sa::test::runSa;
using sa::test::SaResult;
using sa::test::TempDir;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long count(const std::string& xml, const std::string& element) {
    std::regex open("<" + element + ">");
    return std::distance(std::sregex_iterator(xml.begin(), xml.end(), open),
                         std::sregex_iterator());
}

class SaMonthlyAnalyses : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        db_ = makeSampleCompany(dir_->path(), "c.db", "small");
        auto posted = runSa({"--db", db_, "update", "--yes"});
        ASSERT_EQ(posted.status, 0) << posted.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    SaResult report(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--db",    db_,          "--ini", dir_->file("SA.INI"),
                                         "--today", "2024-03-07", "report"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runSa(args);
    }
    std::string xml(std::vector<std::string> extra, const std::string& out) {
        extra.insert(extra.end(), {"--format", "xml", "--out", dir_->file(out)});
        SaResult r = report(extra);
        EXPECT_EQ(r.status, 0) << r.err;
        return readAll(dir_->file(out));
    }
    static TempDir* dir_;
    static std::string db_;
};

TempDir* SaMonthlyAnalyses::dir_ = nullptr;
std::string SaMonthlyAnalyses::db_;

const char* const kReports[] = {"product-customer-monthly", "supplier-product-monthly",
                                "customer-product-monthly"};

TEST_F(SaMonthlyAnalyses, EveryReportInEveryFormat) {
    const std::pair<const char*, const char*> formats[] = {
        {"pdf", ".pdf"}, {"xml", ".xml"},   {"text", ".txt"}, {"xlsx", ".xlsx"},
        {"csv", ".csv"}, {"html", "_HTML"}, {"png", "_PNG"},
    };
    for (const char* name : kReports) {
        for (const auto& [format, extension] : formats) {
            SCOPED_TRACE(std::string(name) + " " + format);
            std::string out = dir_->file(std::string(name) + extension);
            SaResult r = report({name, "--format", format, "--out", out});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(std::filesystem::exists(out));
        }
    }
}

TEST_F(SaMonthlyAnalyses, TheChoicePicksTheBandsAndTheYearTheRows) {
    for (const char* name : kReports) {
        SCOPED_TRACE(name);
        std::string amount = xml({name}, std::string(name) + "-amount.xml");
        std::string quantity = xml({name, "--choice", "quantity"}, std::string(name) + "-q.xml");
        std::string both =
            xml({name, "--choice", "both", "--year", "202606"}, std::string(name) + "-both.xml");
        long rows = count(amount, "AmountDetail");
        ASSERT_GT(rows, 0);
        EXPECT_EQ(count(amount, "QuantityDetail") + count(amount, "Detail"), 0);
        EXPECT_EQ(count(quantity, "QuantityDetail"), rows);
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
        if (alphas.empty() || alphas.back() != (*it)[1])
            alphas.push_back((*it)[1]);
    }
    ASSERT_GE(alphas.size(), 2u);
    std::string one =
        xml({"customer-product-monthly", "--from", alphas[0], "--to", alphas[0]}, "one.xml");
    EXPECT_GT(count(one, "GroupFooter"), 0);
    EXPECT_LT(count(one, "GroupFooter"), count(all, "GroupFooter"));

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
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
