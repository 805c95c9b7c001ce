// The grouped reports' CSV tables as `sa report` writes them on the posted
// small sample company: every line carries its group's keys, every group
// closes with its total row under the same keys, and a total stands under
// the figure it adds up.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/report_cli.h"
#include "platform/core/decimal.h"
#include "report/table_reader.h"

namespace {

using sa::Decimal;
using sa::report::testing::readCsv;
using sa::report::testing::TableRow;
using sa::test::ReportCli;

// The company is made and posted once for the suite, and the base class removes its folder at the
// end.
class SaReportTables : public ReportCli {
  protected:
    static void SetUpTestSuite() { makeCompany(true); }
};

// Finds a figure by its heading, so the test does not depend on column order. A missing heading
// fails the test but still returns 0, an index the caller can use.
std::size_t column(const TableRow& headings, const std::string& heading) {
    for (std::size_t i = 0; i < headings.size(); ++i) {
        if (headings[i] == heading)
            return i;
    }
    ADD_FAILURE() << "no column " << heading;
    return 0;
}

// An empty cell counts as zero and is never handed to the parser.
Decimal number(const std::string& cell) {
    return cell.empty() ? Decimal() : Decimal::parse(cell);
}

// Walks each table once, keeping the open group's keys and a running sum. A row is a line, the
// group's total or something outside the groups, told apart by its first cell.
TEST_F(SaReportTables, EveryLineCarriesItsGroupAndEveryGroupClosesWithItsTotal) {
    struct Case {
        const char* report;
        std::vector<std::string> options;
        std::vector<std::string> keys;
        const char* totalLine;
        const char* summed;  // a figure the group's total row adds up
    };
    const Case cases[] = {
        {"customer-summary", {}, {"Group", "Group Name"}, "Group Total", "YTD Amount"},
        {"product-customer-monthly",
         {"--choice", "both"},
         {"Product", "Product Name", "Product Alpha"},
         "Product Total",
         "Quantity YTD"},
        {"supplier-product-monthly",
         {},
         {"Supplier", "Supplier Name", "Supplier Alpha"},
         "Supplier Total",
         "Amount YTD"},
        {"customer-product-monthly",
         {"--choice", "quantity"},
         {"Customer", "Customer Name", "Customer Alpha"},
         "Customer Total",
         "Quantity YTD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        std::vector<std::string> args = {c.report, "--format", "csv", "--out",
                                         dir_->file(std::string(c.report) + ".csv")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<TableRow> table = readCsv(readAll(dir_->file(std::string(c.report) + ".csv")));
        ASSERT_GT(table.size(), 1u);
        const TableRow& headings = table[0];
        // Makes headings[k + 1] valid for every key, the first column being Line.
        ASSERT_GT(headings.size(), c.keys.size());
        EXPECT_EQ(headings[0], "Line");
        for (std::size_t k = 0; k < c.keys.size(); ++k)
            EXPECT_EQ(headings[k + 1], c.keys[k]);
        const std::size_t summed = column(headings, c.summed);

        // Has a value only between a group's first line and its total row.
        std::optional<TableRow> open;  // the keys of the group being printed
        Decimal sum;
        int lines = 0, totals = 0;
        for (std::size_t i = 1; i < table.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            const TableRow& row = table[i];
            ASSERT_EQ(row.size(), headings.size());
            // Skips the Line cell: with two keys these are cells 1 and 2. The size check above
            // keeps the range inside the row.
            TableRow keys(row.begin() + 1, row.begin() + 1 + c.keys.size());
            // An empty first cell marks an ordinary line.
            if (row[0].empty()) {
                for (const std::string& key : keys)
                    EXPECT_FALSE(key.empty());
                // Different keys are accepted only when no group is open, that is, after a total
                // row or at the start.
                EXPECT_TRUE(!open || *open == keys) << "a group ended without its total";
                open = keys;
                sum += number(row[summed]);
                ++lines;
            } else if (row[0] == c.totalLine) {
                ASSERT_TRUE(open.has_value()) << "a total without lines";
                EXPECT_EQ(keys, *open);
                // Lines of 10.00 and 5.50 need a total of 15.50 in the same column.
                EXPECT_EQ(number(row[summed]), sum);
                // Closes the group and clears the sum, so the next group starts from zero and may
                // have other keys.
                open.reset();
                sum = Decimal();
                ++totals;
            } else {
                // Any other labelled row must stand between groups and carry no keys.
                EXPECT_FALSE(open.has_value()) << row[0] << " inside a group";
                for (const std::string& key : keys)
                    EXPECT_TRUE(key.empty()) << row[0];
            }
        }
        // The last group too must have had its total.
        EXPECT_FALSE(open.has_value());
        // Each total already needs one line before it, so more lines than totals means at least
        // one group really adds up several.
        EXPECT_GT(lines, totals);
        // At least two groups, so the change from one to the next is exercised.
        EXPECT_GT(totals, 1);
    }
}

}  // namespace
