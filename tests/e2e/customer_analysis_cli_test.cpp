// `sa report customer-analysis` on the posted small sample company: the
// XML's lines and totals against the analysis and control records, the
// default path in the document folder, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "platform/core/decimal.h"
#include "platform/core/picture.h"
#include "support/csv.h"
#include "support/files.h"
#include "support/xml.h"

namespace {

using sa::Decimal;
using sa::test::exportTable;
using sa::test::runSa;
using sa::test::TempDir;

using ::sa::test::readFile;

using ::sa::test::elementTexts;

// The rows of an exported table as name -> value maps.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
    std::vector<std::map<std::string, std::string>> rows;
    std::vector<std::vector<std::string>> table = sa::test::readCsv(text);
    // The loop starts at 1 because row 0 holds the column names. An empty text gives an empty
    // table, so the body never runs and table[0] is not touched.
    for (std::size_t r = 1; r < table.size(); ++r) {
        std::map<std::string, std::string> row;
        // A row shorter than the header leaves its last columns out of the map, and at() then
        // throws for them. Cells beyond the header are dropped.
        for (std::size_t i = 0; i < table[0].size() && i < table[r].size(); ++i)
            row[table[0][i]] = table[r][i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// One posted company, its folder and its SA.INI are built once and shared by the tests here. Files
// written by one test are still there for the next, so each output needs a name of its own.
class SaCustomerAnalysis : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        db_ = sa::test::makePostedCompany(dir_->path(), "c.db", "small");
        std::filesystem::create_directories(dir_->file("docs"));
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // SA.INI before a run reads it.
        std::ofstream(dir_->file("SA.INI"))
            << "[Global]\nPathDocument=" << dir_->file("docs") << "\n";
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Puts the shared options before the word report and the caller's arguments after it. The
    // fixed --today makes default file names predictable.
    sa::test::SaResult report(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--db",    db_,          "--ini", dir_->file("SA.INI"),
                                         "--today", "2024-03-07", "report"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runSa(args);
    }
    // Static because SetUpTestSuite runs before a fixture object exists, and a pointer so that the
    // folder is made in the suite's setup and not during static initialisation.
    static TempDir* dir_;
    static std::string db_;
};

TempDir* SaCustomerAnalysis::dir_ = nullptr;
std::string SaCustomerAnalysis::db_;

TEST_F(SaCustomerAnalysis, XmlLinesAndTotalsMatchTheAnalysis) {
    auto r = report({"customer-analysis", "--format", "xml", "--out", dir_->file("ca.xml")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Customer Analysis Report: Written to " + dir_->file("ca.xml")),
              std::string::npos)
        << r.err;
    std::string xml = readFile(dir_->file("ca.xml"));
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<Tessera_60_XML_Document>\r\n"), std::string::npos);

    // Every sales analysis row of the latest year is one line; the year's
    // net from the analysis is the control record's and the report's total.
    auto periods = csvRows(exportTable(db_, "ANPERIOD"));
    // Without a period, latest would stay empty and the row filter below would have nothing to
    // select by.
    ASSERT_FALSE(periods.empty());
    std::string latest;
    for (const auto& p : periods)
        latest = std::max(latest, p.at("EOY").substr(0, 6));
    long lines = 0;
    Decimal net;
    for (const auto& row : csvRows(exportTable(db_, "ANALYSIS"))) {
        // Only rows of type C in the latest period count. Rows of other types or earlier periods
        // would inflate both the line count and the net that are compared with the report.
        if (row.at("TYPE") != "C" || row.at("EOY").substr(0, 6) != latest)
            continue;
        ++lines;
        for (int p = 1; p <= 12; ++p) {
            char name[16];
            // The two-digit padding gives NET_P01 to NET_P12, the column names of the export.
            // Seven characters and the terminator fit easily in the buffer.
            std::snprintf(name, sizeof name, "NET_P%02d", p);
            net += Decimal::parse(row.at(name));
        }
    }
    // Without this check, a filter that matched nothing would let the next comparison pass as 0
    // equals 0.
    EXPECT_GT(lines, 0);
    EXPECT_EQ(static_cast<long>(elementTexts(xml, "MtdQty").size()), lines);
    auto totals = elementTexts(xml, "YtdNet:2");
    ASSERT_EQ(totals.size(), 1u);
    std::string expected = sa::formatPicture(net, "N$-12B");
    // The formatted text can begin with padding blanks that the XML element does not have, so they
    // are cut off first. A text of blanks alone would make substr throw.
    EXPECT_EQ(totals[0], expected.substr(expected.find_first_not_of(' ')));
    auto control = csvRows(exportTable(db_, "CONTROL"));
    ASSERT_EQ(control.size(), 1u);
    // The same sum is checked against the control record too, so the analysis, the report and the
    // control record must all agree.
    EXPECT_EQ(Decimal::parse(control[0].at("TY_SALES_NET")), net);
}

// Without --out the report goes to the PathDocument folder from SA.INI. The test expects exactly
// one file there, so no other test of this fixture may leave a report in that folder.
TEST_F(SaCustomerAnalysis, ProcedureNameAndRangeAndDefaultPath) {
    auto r = report({"RPT_CUSTOMERANALYSIS", "--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The folder, a separator, the stem and the date that --today gave.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->file("docs")))
        written.push_back(entry.path().filename().string());
    ASSERT_EQ(written.size(), 1u) << r.err;
    EXPECT_EQ(written[0], "SA_CustomerAnalysis2024_03_07.pdf");
    std::string pdf = dir_->file("docs") + "/" + written[0];
    EXPECT_NE(r.err.find("Written to " + pdf), std::string::npos) << r.err;
    EXPECT_EQ(readFile(pdf).rfind("%PDF", 0), 0u);

    // A range that holds no customers is not an error: the run exits with 0 and still writes the
    // file, but without lines.
    auto ranged = report({"customer-analysis", "--format", "xml", "--from", "999998", "--to",
                          "999999", "--out", dir_->file("none.xml")});
    ASSERT_EQ(ranged.status, 0) << ranged.err;
    EXPECT_EQ(elementTexts(readFile(dir_->file("none.xml")), "MtdQty").size(), 0u);
}

TEST_F(SaCustomerAnalysis, Refusals) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"unknown report", {"no-such-report", "--format", "xml"}, 2, "no report named"},
        {"unknown format", {"customer-analysis", "--format", "doc"}, 2, "--format must be"},
        {"an --out whose extension names another format",
         {"customer-analysis", "--format", "pdf", "--out", dir_->file("x.csv")},
         2,
         "--out " + dir_->file("x.csv") + " is a csv file, but --format is pdf"},
        {"an --out whose extension names no format, and no --format",
         {"customer-analysis", "--out", dir_->file("x.report")},
         2,
         "--format must be"},
        {"a range value that is no number",
         {"customer-analysis", "--format", "xml", "--from", "abc", "--out", dir_->file("x.xml")},
         2,
         "The From: value \"abc\" is not a customer number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = report(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A refusal must come before the output is created. Each of these names is used by one refused
    // case only, so an existing file could only come from that case.
    EXPECT_FALSE(std::filesystem::exists(dir_->file("x.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir_->file("x.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir_->file("x.report")));
}

// No case in the table passes --format, so the name given to --out alone decides it. The first
// bytes of the written file prove which format was used. The upper case .XLSX shows that case does
// not matter, and PK is how a zip container, and so a workbook, begins. HTML differs from the
// rest: the given name becomes a folder with index.html inside.
TEST_F(SaCustomerAnalysis, TheFormatComesFromTheOutExtension) {
    struct Case {
        const char* out;
        const char* written;  // the file that must be there
        const char* starts;   // what it starts with
    };
    const Case cases[] = {
        {"by-ext.pdf", "by-ext.pdf", "%PDF-"},
        {"by-ext.csv", "by-ext.csv", "Line,Customer,Name,Product,Description,"},
        {"by-ext.txt", "by-ext.txt", "Customer Analysis Report"},
        {"by-ext.xml", "by-ext.xml", "<?xml"},
        {"by-ext.XLSX", "by-ext.XLSX", "PK"},
        {"by-ext.html", "by-ext.html/index.html", "<!DOCTYPE html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        auto r = report({"customer-analysis", "--to", "1010", "--out", dir_->file(c.out)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(dir_->file(c.written)).rfind(c.starts, 0), 0u);
    }
    // The same extension with the same --format is no mismatch.
    auto same = report(
        {"customer-analysis", "--to", "1010", "--format", "text", "--out", dir_->file("same.txt")});
    EXPECT_EQ(same.status, 0) << same.err;
}

}  // namespace
