// `sa run WIN_SALESCHART`: the sales chart in batch prints its figures, of
// the company or of the customer or product its options name, and a
// customer that is not there fails the run.
#include <gtest/gtest.h>

#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;
using sa::test::writeFile;

// Builds a tiny company from CSV files and compares the chart's whole printed output with an
// expected table, so an extra or missing line fails too. SetUp imports the files into a new
// database before each test. The tests then call chart(), which runs the window with its options
// and checks the exit status, and table(), which lays out the text to expect.
class SalesChartCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // A year from April; each customer's and the product's first and last months.
        writeFile(dir_.file("in/CONTROL.csv"), "CONAME,YEARSTART\nChart Co,2026-04-01\n");
        // The company's figures are sums over the customers: 10.50 + 0.50 = 11.00 and 8.00 + 2.00
        // = 10.00 for the first month, -3.00 + 3.00 = 0.00 and 1.25 + 0 = 1.25 for the last.
        writeFile(dir_.file("in/CUSTOMER.csv"),
                  "CUSNO,NAME,AMT_P01,AMT_P12,LY_AMT_P01,LY_AMT_P12\n"
                  "7,Acme Ltd,10.50,-3.00,8.00,1.25\n"
                  "8,Bolt Co,0.50,3.00,2.00,0\n");
        writeFile(dir_.file("in/PRODUCT.csv"),
                  "PROCODE,DESC,SALES_AMT_P01,LY_SALES_AMT_P12\nANVIL,Anvil,99.99,12.34\n");
        auto imported = runSa({"--db", db_, "import", dir_.file("in")});
        ASSERT_EQ(imported.status, 0) << imported.err;
    }
    std::string chart(std::vector<std::string> sets, int status) {
        std::vector<std::string> args = {"--db", db_, "run", "WIN_SALESCHART"};
        for (const auto& set : sets) {
            args.push_back("--set");
            args.push_back(set);
        }
        auto r = runSa(args, dir_.path());
        EXPECT_EQ(r.status, status) << r.err;
        // Kept for the test to look at after the call; the next chart() overwrites it.
        err_ = r.err;
        return r.out;
    }
    // `first` and `last` each hold two figures parted by a tab. The ten months between are zero
    // because the CSV files give only the first and last periods.
    static std::string table(const std::string& title, const std::string& first,
                             const std::string& last) {
        std::string out = title + "\n\tThis Year\tLast Year\nApr\t" + first + "\n";
        for (const char* month :
             {"May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb"})
            out += std::string(month) + "\t0.00\t0.00\n";
        return out + "Mar\t" + last + "\n";
    }
    TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    std::string db_ = dir_.file("c.db");
    std::string err_;
};

TEST_F(SalesChartCli, PrintsTheFiguresOfWhatItIsAskedFor) {
    EXPECT_EQ(chart({}, 0), table("Chart Co", "11.00\t10.00", "0.00\t1.25"));
    EXPECT_EQ(chart({"LOC:ChartOf=Customer", "LOC:ChartCustomer=7"}, 0),
              table("000007 Acme Ltd", "10.50\t8.00", "-3.00\t1.25"));
    EXPECT_EQ(chart({"LOC:ChartOf=Product", "LOC:ChartProduct=ANVIL"}, 0),
              table("ANVIL Anvil", "99.99\t0.00", "0.00\t12.34"));
}

TEST_F(SalesChartCli, ACustomerThatIsNotThereFailsTheRun) {
    // A failed run prints no part of a table.
    EXPECT_EQ(chart({"LOC:ChartOf=Customer", "LOC:ChartCustomer=99"}, 1), "");
    EXPECT_NE(err_.find("Sales Chart: Customer NOT Found (customer 000099)"), std::string::npos)
        << err_;
}

}  // namespace
