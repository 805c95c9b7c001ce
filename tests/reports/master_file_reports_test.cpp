// The customer summary, item sales summary and customer monthly reports on
// a small company imported from CSV: every printed figure, group footer and
// grand total against values worked out here from the records; the
// selection window's place in the start-up, "Print to", and the criteria
// fixed at "Proceed".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "data/csv_io.h"
#include "lookups/sales_chart_link.h"
#include "platform/core/picture.h"
#include "reports/fixture.h"
#include "reports/rpt_customer_analysis.h"
#include "reports/rpt_customer_monthly.h"
#include "reports/rpt_customer_product_monthly.h"
#include "reports/rpt_customer_summary.h"
#include "reports/rpt_item_sales_summary.h"
#include "reports/rpt_product_customer_monthly.h"

namespace sa::reports::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using window::Button;
using window::Script;
using window::ScriptedBackend;

using Element = XmlBand;

// Keeps the three band types the tests compare. Page headings are not among them, so the monthly
// test has to look for its headings in the raw XML.
std::vector<Element> bands(const std::string& xml) {
    return xmlBands(xml, "Detail|GroupFooter|ReportFooter");
}

std::vector<std::string> column(const std::vector<Element>& elements, const std::string& band,
                                const std::string& tag) {
    std::vector<std::string> values;
    for (const auto& e : elements) {
        if (e.name == band)
            values.push_back(e.values.count(tag) ? e.values.at(tag) : "<none>");
    }
    return values;
}

// Expected figures are formatted through the picture, so blanks for zero, minus signs and overflow
// follow one set of rules. The worked example tests compare with literal text instead, which does
// not depend on this helper.
std::string shown(const Decimal& value, const char* picture) {
    return shownText(value, picture);
}

// The fixture's customers. Net of period p: base * 10 + p + 0.25; gross:
// net + 5; last year's gross: gross - 3.
struct Customer {
    int number;
    const char* name;
    const char* alpha;
    const char* group;
    // These quantities decide the selection: columns "M" needs mtdQty above zero and "Y" needs
    // ytdQty above zero. They are also printed and summed in the customer summary.
    int mtdQty, ytdQty;
    // Zero here keeps the customer off the reports whatever the selection. The customer monthly
    // prints this figure, while the customer summary prints the sum of the twelve net buckets
    // instead.
    const char* ytdAmt;
    const char* lyrAmt;
    // May be negative to give a customer in credit: base -6 makes the net of period 1 equal to -60
    // + 1 + 0.25 = -58.75.
    int base;
    // For customer 101 in period 3 this is 250 + 3 + 0.25 = 253.25. The period in the last digits
    // makes neighbouring buckets differ, so a report that reads the wrong month fails.
    Decimal net(int p) const { return Decimal(base * 10 + p) + d("0.25"); }
    Decimal gross(int p) const { return net(p) + Decimal(5); }
    // For customer 101 in period 3: gross 258.25, last year 255.25.
    Decimal lastYear(int p) const { return gross(p) - Decimal(3); }
};

// The rows cover the edge cases of selection and grouping: no month quantity, no year quantity, a
// credit balance, a zero year amount and a blank group. Alpha order differs from number order, as
// 105 has the lowest alpha, so the two sort orders can be told apart.
const std::vector<Customer>& customers() {
    static const std::vector<Customer> list = {
        {101, "Alpha Hardware", "ALPHA", "A", 2, 10, "1200.00", "900.00", 25},
        {102, "Beta Build", "BETA", "B", 0, 4, "480.00", "0", 4},
        {103, "Cobalt Credit", "COBAL", "A", 1, 0, "-60.00", "-10.00", -6},
        {104, "Dormant Ltd", "DORM", "B", 5, 7, "0", "0", 9},  // YTDAMT 0: never printed
        {105, "Able Zinc", "AAZIN", "A", 3, 5, "300.00", "120.00", 12},
        {106, "Zed Cash", "ZED", "", 0, 0, "10.00", "0", 1},  // no group
    };
    return list;
}

// Holds no entry for the blank group of customer 106, so a caller must check count() before at(),
// which would throw.
const std::map<std::string, std::string>& groupNames() {
    static const std::map<std::string, std::string> names = {{"A", "Group Alpha"},
                                                             {"B", "Group Beta"}};
    return names;
}

// The fixture's products. Sales of period p: base + p.
struct Product {
    const char* code;
    const char* description;
    // The stored month and year figures are printed as they stand and give the piece prices. The
    // percentages come from sales() instead, so the two sets need not agree.
    const char* mtdQty;
    const char* mtdAmt;
    const char* ytdQty;
    const char* ytdAmt;
    int base;
    // BOLT in period 12 gives 100 + 12 = 112.
    Decimal sales(int p) const { return Decimal(base + p); }
};

// Listed in ascending byte order, upper case before lower case. The item sales test builds its
// expected rows in this order without sorting, so a new product must go in at its sorted place.
const std::vector<Product>& products() {
    static const std::vector<Product> list = {
        {"BOLT", "Bolt 10 mm", "4", "100.00", "12", "330.00", 100},
        {"NUT", "Nut 5 mm", "0", "0", "6", "45.00", 10},    // blank month price
        {"PIN", "Pin", "3", "10.00", "0", "0", 5},          // YTD quantity 0: never printed
        {"WASHER", "Washer", "3", "1.00", "7", "7.70", 1},  // 0.333.. a piece
        {"oil", "Oil, lower case", "1", "9.00", "2", "18.00", 50},
    };
    return list;
}

struct Company {
    // Values outside 1 to 12 are used on purpose: the tests then expect a month figure of zero,
    // while the year figure still sums all twelve buckets.
    int period = 3;
    const char* yearStart = "2025-07-01";
    // Writes zeros for the company's sales totals, so the percentages would have a zero divisor;
    // the tests expect a zero share then.
    bool zeroTotals = false;
};

// These must match the figures make() writes to CONTROL. Customer shares are taken of net plus
// discount, 1000 and 10000; item shares of net alone, 900 and 9000.
const Decimal kMonthNet = d("900.00"), kMonthDis = d("100.00"), kYearNet = d("9000.00"),
              kYearDis = d("1000.00");

// make() loads the company, run() plays a script against one report, and xmlRun() builds the usual
// script for an XML file and returns its bands. Tests with another target or an unusual course
// through the windows write their own script and call run() directly.
class MasterFileReports : public ReportCompany {
  protected:
    // Each table is written as CSV text and imported. The header line and the value lines are
    // built separately, so a column added to one must be added to the other at the same place.
    void make(const Company& company) {
        std::ostringstream ctl;
        // The year and month columns are not in the same order throughout: the quantities come
        // last, year before month, so 40 is the year's quantity and 6 the month's.
        ctl << "CONAME,PERIOD,SYSDATE,EOMDATE,YEARSTART,YEAREND,MTD_SALES_NET,MTD_SALES_DIS,"
               "TY_SALES_NET,TY_SALES_DIS,TY_SALES_AMT,MTD_SALES_AMT,TY_SALES_QTY,MTD_SALES_QTY\n";
        if (company.zeroTotals)
            ctl << "Fixture Hardware Ltd," << company.period << ",2026-03-31,2026-03-31,"
                << company.yearStart << ",2026-06-30,0,0,0,0,0,0,0,0\n";
        else
            ctl << "Fixture Hardware Ltd," << company.period << ",2026-03-31,2026-03-31,"
                << company.yearStart
                << ",2026-06-30,900.00,100.00,9000.00,1000.00,11000.00,1100.00,40,6\n";
        importText("CONTROL", ctl.str());
        importText("CUSGROUP", "CGRCODE,DESC\nA,Group Alpha\nB,Group Beta\n");
        std::ostringstream cus;
        cus << "CUSNO,NAME,ALPHA,CGRCODE,MTDQTY,YTDQTY,YTDAMT,LYRAMT";
        // Writes the bucket names measure by measure, twelve periods each. The three value loops
        // below must keep this order: net, gross, last year. With an empty prefix the bucket name
        // still begins with one extra character, which substr(1) removes.
        for (const char* measure : {"NET", "AMT", "LY_AMT"})
            for (int p = 1; p <= 12; ++p)
                cus << "," << bucketName("", measure, p).substr(1);
        cus << "\n";
        for (const Customer& c : customers()) {
            cus << c.number << ",\"" << c.name << "\"," << c.alpha << "," << c.group << ","
                << c.mtdQty << "," << c.ytdQty << "," << c.ytdAmt << "," << c.lyrAmt;
            for (int p = 1; p <= 12; ++p)
                cus << "," << c.net(p).toString(2);
            for (int p = 1; p <= 12; ++p)
                cus << "," << c.gross(p).toString(2);
            for (int p = 1; p <= 12; ++p)
                cus << "," << c.lastYear(p).toString(2);
            cus << "\n";
        }
        importText("CUSTOMER", cus.str());
        std::ostringstream pro;
        pro << "PROCODE,DESC,LONGDESC,MTDQTY_SALES,MTDAMT_SALES,YTDQTY_SALES,YTDAMT_SALES";
        for (int p = 1; p <= 12; ++p)
            pro << "," << bucketName("", "SALES_AMT", p).substr(1);
        pro << "\n";
        for (const Product& p : products()) {
            // The description fills both DESC and LONGDESC and is quoted, since "Oil, lower case"
            // holds a comma that would otherwise split the field.
            pro << p.code << ",\"" << p.description << "\",\"" << p.description << "\"," << p.mtdQty
                << "," << p.mtdAmt << "," << p.ytdQty << "," << p.ytdAmt;
            for (int k = 1; k <= 12; ++k)
                pro << "," << p.sales(k).toString(2);
            pro << "\n";
        }
        importText("PRODUCT", pro.str());
    }
    void importText(const char* table, const std::string& csv) {
        std::string path = folder_->file(std::string(table) + ".csv");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before importCsv() reads it.
        std::ofstream(path) << csv;
        data::importCsv(data::file(table), path);
    }

    // Takes a function or a lambda, so a test that needs its own FrameOptions can wrap the report
    // in a lambda that ignores the default ones passed here.
    template <class Run>
    RunSummary run(Run procedure, Script script) {
        ScriptedBackend face(std::move(script));
        // The backend is handed over by address and lives on this stack frame, so it has to be
        // unset again before the function returns.
        window::setBackend(&face);
        RunSummary summary = procedure(FrameOptions{});
        window::setBackend(nullptr);
        // Overwritten by each run, so a test must check both lists before it starts the next one.
        problems_ = face.problems();
        shown_ = face.shown();
        return summary;
    }
    // Selection, target, "Proceed", no mail: the XML's bands.
    template <class Run>
    std::vector<Element> xmlRun(Run procedure, const char* columns, const char* order) {
        std::string path = folder_->file("out.xml");
        std::filesystem::remove(path);  // a run never asks to replace it
        Script script;
        // A null columns argument means the report has no selection window, and order is then not
        // read. Otherwise the selection is answered before the target dialog.
        if (columns)
            script.set("RPT:COLUMNS", columns).set("RPT:ORDER", order).press("&OK");
        script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary summary = run(procedure, script);
        // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that
        // return void. The file is therefore read even after a failed check.
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        return bands(readFile(path));
    }

    std::vector<std::string> problems_, shown_;
};

// The customers a selection prints, in the report's order.
std::vector<Customer> printed(const char* columns, const char* order, bool byGroup) {
    // Works out the expected rows from the fixture alone. With "M", customers 101, 103, 104 and
    // 105 have a month quantity; 104 then drops out for its zero year amount, which leaves three.
    std::vector<Customer> list;
    for (const Customer& c : customers()) {
        bool chosen = std::string(columns) == "M"   ? c.mtdQty > 0
                      : std::string(columns) == "Y" ? c.ytdQty > 0
                                                    : true;
        // Compares as a decimal and not as text, so "0" and "0.00" would both count as zero.
        if (chosen && !d(c.ytdAmt).isZero())
            list.push_back(c);
    }
    bool alpha = std::string(order) == "A";
    // Sorts by group first when asked, then by alpha or number. The blank group sorts before "A",
    // so with "A", "A" and grouping the order is 106, then 105, 101, 103, then 102.
    std::stable_sort(list.begin(), list.end(), [&](const Customer& a, const Customer& b) {
        // Copied to strings so that the comparison is of text and not of pointers. Without
        // grouping both are empty and the group test never decides.
        std::string ga = byGroup ? a.group : "", gb = byGroup ? b.group : "";
        if (ga != gb)
            return ga < gb;
        return alpha ? std::string(a.alpha) < b.alpha : a.number < b.number;
    });
    return list;
}

TEST_F(MasterFileReports, CustomerSummaryFiguresGroupsAndTotals) {
    struct Case {
        int period;
        const char* columns;
        const char* order;
        bool zeroTotals;
    };
    // Covers an ordinary month, the last month, a period on either side of the year and zero
    // company totals, mixed with the three selections and both orders.
    const Case cases[] = {
        {3, "A", "A", false}, {3, "M", "C", false},  {3, "Y", "A", false}, {12, "A", "C", false},
        {0, "A", "A", false}, {13, "Y", "C", false}, {3, "A", "A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " " << c.columns << "/"
                                        << c.order << (c.zeroTotals ? " zero totals" : ""));
        // The framework has already called SetUp() for the test, so the loop first tears that
        // company down and then builds a fresh one for the case. The final TearDown() is left to
        // the framework.
        TearDown();
        SetUp();
        make({.period = c.period, .zeroTotals = c.zeroTotals});
        std::vector<Element> got = xmlRun(runCustomerSummary, c.columns, c.order);

        std::vector<Element> expected;
        Decimal grandMtdQty, grandMtd, grandYtdQty, grandYtd;
        std::vector<Customer> list = printed(c.columns, c.order, true);
        // Either 900 + 100 = 1000, or zero to reach the branch in share() that does not divide.
        Decimal monthBase = c.zeroTotals ? Decimal{} : kMonthNet + kMonthDis;
        Decimal yearBase = c.zeroTotals ? Decimal{} : kYearNet + kYearDis;
        // A percentage rounded to four decimals, or zero for a zero whole: 253.25 * 100 / 1000 =
        // 25.3250.
        auto share = [](const Decimal& part, const Decimal& whole) {
            return whole.isZero() ? Decimal{} : (part * Decimal(100) / whole).rounded(4);
        };
        // Totals of the current group. They are declared outside the loop because a group spans
        // several rows, and are cleared after each footer.
        Decimal gMtdQty, gMtd, gMtdShare, gYtdQty, gYtd, gYtdShare;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Customer& cus = list[i];
            bool inYear = c.period >= 1 && c.period <= 12;
            Decimal month = inYear ? cus.net(c.period) : Decimal{};
            Decimal year;
            // Sums all twelve net buckets whatever the current period is. For customer 105 that is
            // 12 * 120.25 + 78 = 1521.00, not the stored YTDAMT of 300.00.
            for (int p = 1; p <= 12; ++p)
                year += cus.net(p);
            Decimal mShare = share(month, monthBase), yShare = share(year, yearBase);
            // Room for the six padded digits and the terminator, with one byte spare; 101 becomes
            // "000101".
            char number[8];
            std::snprintf(number, sizeof number, "%06d", cus.number);
            expected.push_back({"Detail",
                                {{"CUS:CUSNO", number},
                                 {"CUS:NAME", cus.name},
                                 {"CUS:ALPHA", cus.alpha},
                                 {"CUS:MTDQTY", shown(Decimal(cus.mtdQty), "n_12-B")},
                                 {"MtdCusAmount", shown(month, "n_11.2-B")},
                                 {"MtdCusPercent", shown(mShare, "N-10.4~%~B")},
                                 {"CUS:YTDQTY", shown(Decimal(cus.ytdQty), "n_12-")},
                                 {"YtdCusAmount", shown(year, "n_12.2-")},
                                 {"YtdCusPercent", shown(yShare, "N-10.4~%~B")}}});
            gMtdQty += Decimal(cus.mtdQty);
            gMtd += month;
            // Adds the rounded shares of the rows and does not divide the group's amount again. In
            // period 3, group A gives 25.3250 - 5.6750 + 12.3250 = 31.9750.
            gMtdShare += mShare;
            gYtdQty += Decimal(cus.ytdQty);
            gYtd += year;
            gYtdShare += yShare;
            // A group ends at the last row or where the next row's group differs. The size test
            // must come first, since list[i + 1] does not exist for the last row.
            if (i + 1 == list.size() || std::string(list[i + 1].group) != cus.group) {
                // The blank group still gets a footer, with an empty description.
                std::string desc = groupNames().count(cus.group) ? groupNames().at(cus.group) : "";
                expected.push_back({"GroupFooter",
                                    {{"String28:2", "****"},
                                     {"CGR:DESC", desc},
                                     {"String28:3", "GROUP"},
                                     {"CUS:MTDQTY_2", shown(gMtdQty, "n_12-B")},
                                     {"MtdCusAmount:2", shown(gMtd, "n_11.2-B")},
                                     {"MtdCusPercent:2", shown(gMtdShare, "N-10.2~%~B")},
                                     {"CUS:YTDQTY_2", shown(gYtdQty, "n_12-")},
                                     {"YtdCusAmount:2", shown(gYtd, "n_12.2-")},
                                     {"YtdCusPercent:2", shown(gYtdShare, "N-10.2~%~B")}}});
                // Grand totals are gathered from the group totals before those are cleared. The
                // shares are left out, because the report footer prints a fixed "100.00%".
                grandMtdQty += gMtdQty;
                grandMtd += gMtd;
                grandYtdQty += gYtdQty;
                grandYtd += gYtd;
                gMtdQty = gMtd = gMtdShare = gYtdQty = gYtd = gYtdShare = Decimal{};
            }
        }
        // The count is of the rows printed, not of the customers on file. The month quantity uses
        // a picture with two decimals here, unlike the whole-number picture of the rows and group
        // footers. Both percentages stay "100.00%" even when the company totals are zero.
        expected.push_back({"ReportFooter",
                            {{"String28", "GRAND TOTALS"},
                             {"String5", "END OF REPORT"},
                             {"CUS:CUSNO_2", std::to_string(list.size())},
                             {"String6", "RECORDS PRINTED"},
                             {"CUS:MTDQTY_3", shown(grandMtdQty, "n_11.2-B")},
                             {"MtdCusAmount:3", shown(grandMtd, "n_11.2-B")},
                             {"CUS:YTDQTY_3", shown(grandYtdQty, "n_12-")},
                             {"YtdCusAmount:3", shown(grandYtd, "n_12.2-")},
                             {"Percentage", "100.00%"},
                             {"Percentage:2", "100.00%"}}});
        // Stops the test on a mismatch, as the loop below indexes both lists with the size of one.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, expected[i].name) << i;
            // Compares the whole map of a band, so an unexpected or missing tag fails as well as a
            // wrong figure.
            EXPECT_EQ(got[i].values, expected[i].values) << i;
        }
    }
}

TEST_F(MasterFileReports, CustomerSummaryWorkedExample) {
    // Period 3: Alpha Hardware's net is 253.25 of the company's 900 + 100.
    make({.period = 3});
    std::vector<Element> got = xmlRun(runCustomerSummary, "A", "A");
    ASSERT_FALSE(got.empty());
    auto alpha = std::find_if(got.begin(), got.end(), [](const Element& e) {
        // Footer bands carry no CUS:CUSNO, so the tag is looked for before at(), which throws on a
        // missing key.
        return e.values.count("CUS:CUSNO") && e.values.at("CUS:CUSNO") == "000101";
    });
    ASSERT_NE(alpha, got.end());
    EXPECT_EQ(alpha->values.at("MtdCusAmount"), "253.25");
    EXPECT_EQ(alpha->values.at("MtdCusPercent"), "25.3250%");
    // 12 x 250.25 + 78 = 3081.00 of 10000.
    EXPECT_EQ(alpha->values.at("YtdCusAmount"), "3081.00");
    EXPECT_EQ(alpha->values.at("YtdCusPercent"), "30.8100%");
    // The hidden control totals are never exported.
    EXPECT_EQ(got.back().values.count("CTL:TY_SALES_NET"), 0u);
}

TEST_F(MasterFileReports, ItemSalesSummaryFiguresAndTotals) {
    struct Case {
        int period;
        const char* from;  // nullptr: the default range
        const char* to;
        bool zeroTotals;
    };
    // The range "C" to "P" leaves only NUT: BOLT sorts below "C", and PIN sorts above "P" because
    // a longer text follows its own prefix. The range "A" to "zzz" lets in the lower-case code
    // that the default range leaves out.
    const Case cases[] = {
        {3, nullptr, nullptr, false}, {12, nullptr, nullptr, false}, {0, nullptr, nullptr, false},
        {13, "A", "zzz", false},      {3, "C", "P", false},          {3, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " " << (c.from ? c.from : "")
                                        << ".." << (c.to ? c.to : ""));
        TearDown();
        SetUp();
        make({.period = c.period, .zeroTotals = c.zeroTotals});
        std::string path = folder_->file("items.xml");
        Script script;
        // This report opens with the target dialog. The product range is set afterwards, just
        // before the "?Pause" press that starts the run, so it counts as a criterion of that run.
        script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
        if (c.from)
            script.set("STARTPRODUCT", c.from).set("ENDPRODUCT", c.to);
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary summary = run(runItemSalesSummary, script);
        EXPECT_THAT(problems_, IsEmpty());
        ASSERT_EQ(summary.outcome, report::Outcome::Done);
        std::vector<Element> got = bands(readFile(path));

        // The default end is the highest upper-case code: "oil" sorts above it.
        std::string from = c.from ? c.from : "", to = c.to ? c.to : "WASHER";
        std::vector<Element> expected;
        Decimal mQty, mAmt, mShare, yQty, yAmt, yShare;
        auto share = [](const Decimal& part, const Decimal& whole) {
            return whole.isZero() ? Decimal{} : (part * Decimal(100) / whole).rounded(4);
        };
        // The price of a piece to two decimals, or zero without a quantity. WASHER gives 1.00 / 3
        // = 0.33 for the month and 7.70 / 7 = 1.10 for the year.
        auto price = [](const Decimal& amount, const Decimal& qty) {
            return qty.isZero() ? Decimal{} : (amount / qty).rounded(2);
        };
        for (const Product& p : products()) {
            // Both ends of the range are included and codes compare byte by byte. A zero year
            // quantity drops the product even when it sold this month, as PIN did with 3.
            if (std::string(p.code) < from || std::string(p.code) > to || d(p.ytdQty).isZero())
                continue;
            bool inYear = c.period >= 1 && c.period <= 12;
            Decimal year;
            for (int k = 1; k <= 12; ++k)
                year += p.sales(k);
            // The share comes from the period's sales bucket and not from the printed month
            // amount: BOLT in period 3 gives 103 * 100 / 900 = 11.4444, beside an amount of
            // 100.00.
            Decimal ms =
                share(inYear ? p.sales(c.period) : Decimal{}, c.zeroTotals ? Decimal{} : kMonthNet);
            Decimal ys = share(year, c.zeroTotals ? Decimal{} : kYearNet);
            expected.push_back({"Detail",
                                {{"PRO:PROCODE", p.code},
                                 {"PRO:LONGDESC", p.description},
                                 {"PRO:MTDQTY_SALES", shown(d(p.mtdQty), "n-_12B")},
                                 {"PRO:MTDAMT_SALES", shown(d(p.mtdAmt), "n-_11.2B")},
                                 {"MtdCos", shown(price(d(p.mtdAmt), d(p.mtdQty)), "n-14.2B")},
                                 {"MTDProductPercent", shown(ms, "N-10.4~%~B")},
                                 {"PRO:YTDQTY_SALES", shown(d(p.ytdQty), "N-_12B")},
                                 {"PRO:YTDAMT_SALES", shown(d(p.ytdAmt), "N-_12.2B")},
                                 {"YtdCos", shown(price(d(p.ytdAmt), d(p.ytdQty)), "n-14.2B")},
                                 {"YTDProductPercent", shown(ys, "N-10.4~%~B")}}});
            mQty += d(p.mtdQty);
            mAmt += d(p.mtdAmt);
            // Sums the rounded shares, which can differ from a share of the sum. In period 3 the
            // default range gives 11.4444 + 1.4444 + 0.4444 = 13.3332, where 120 of 900 would be
            // 13.3333.
            mShare += ms;
            yQty += d(p.ytdQty);
            yAmt += d(p.ytdAmt);
            yShare += ys;
        }
        bool z = c.zeroTotals;
        // Report totals are summed from the printed rows and control totals come from the CONTROL
        // record, so they may differ: the default range adds up to a month quantity of 7 beside
        // the control's 6. Zero control totals print as blanks.
        expected.push_back({"ReportFooter",
                            {{"STRING1:2", "Report Totals"},
                             {"STRING1:3", "Control Totals"},
                             {"PRO:MTDQTY_SALES_2", shown(mQty, "N-_12B")},
                             {"PRO:MTDAMT_SALES_2", shown(mAmt, "N-_11.2B")},
                             {"MTDProductPercent:2", shown(mShare, "N-10.4~%~B")},
                             {"PRO:YTDQTY_SALES_2", shown(yQty, "n_12-B")},
                             {"PRO:YTDAMT_SALES_2", shown(yAmt, "N-_12.2B")},
                             {"YTDProductPercent:2", shown(yShare, "N-10.4~%~B")},
                             {"CTL:MTD_SALES_QTY", z ? "" : "6"},
                             {"CTL:MTD_SALES_NET", z ? "" : "900.00"},
                             {"CTL:TY_SALES_QTY", z ? "" : "40"},
                             {"CTL:TY_SALES_NET", z ? "" : "9000.00"},
                             {"CTL:TY_SALES_AMT", z ? "" : "11000.00"}}});
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].values, expected[i].values) << i;
    }
}

TEST_F(MasterFileReports, ItemSalesSummaryWorkedExample) {
    make({.period = 12});
    std::vector<Element> got = xmlRun(runItemSalesSummary, nullptr, nullptr);
    // The checks below index the first two rows directly: BOLT, then NUT.
    ASSERT_GE(got.size(), 2u);
    // 4 bolts for 100.00; period 12's 112 of the month's 900.
    EXPECT_EQ(got[0].values.at("MtdCos"), "25.00");
    EXPECT_EQ(got[0].values.at("MTDProductPercent"), "12.4444%");
    EXPECT_EQ(got[1].values.at("PRO:PROCODE"), "NUT");
    EXPECT_EQ(got[1].values.at("MtdCos"), "");  // no quantity this month
    // With the default range the lower-case code lies above the end, and PIN is dropped for its
    // zero year quantity.
    EXPECT_THAT(column(got, "Detail", "PRO:PROCODE"), Not(Contains("oil")));
    EXPECT_THAT(column(got, "Detail", "PRO:PROCODE"), Not(Contains("PIN")));
}

TEST_F(MasterFileReports, CustomerMonthlyRowsHeadingsAndOrder) {
    struct Case {
        const char* yearStart;
        const char* columns;
        const char* order;
        std::vector<std::string> headings;
    };
    // The headings expected when the year start gives no month to count from: "Period1" to
    // "Period12".
    auto periods = [] {
        std::vector<std::string> h;
        for (int k = 1; k <= 12; ++k)
            h.push_back("Period" + std::to_string(k));
        return h;
    };
    // The headings start at the month of the year start and wrap after December. The day plays no
    // part: 6 April still begins with "Apr". The selections and orders vary along with the dates.
    const std::vector<Case> cases = {
        {"2025-01-01",
         "A",
         "A",
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
        {"2025-04-06",
         "M",
         "C",
         {"Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar"}},
        {"2025-07-01",
         "Y",
         "A",
         {"Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun"}},
        {"2025-12-01",
         "A",
         "C",
         {"Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov"}},
        {"", "A", "A", periods()},  // a blank year start is month 0, not December 1800
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start '" << c.yearStart << "' " << c.columns << "/" << c.order);
        TearDown();
        SetUp();
        make({.yearStart = c.yearStart});
        std::string path = folder_->file("monthly.xml");
        Script script;
        script.set("RPT:COLUMNS", c.columns).set("RPT:ORDER", c.order).press("&OK");
        script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary summary = run(runCustomerMonthly, script);
        EXPECT_THAT(problems_, IsEmpty());
        ASSERT_EQ(summary.outcome, report::Outcome::Done);
        std::string xml = readFile(path);
        std::vector<std::string> headings;
        for (int k = 1; k <= 12; ++k) {
            std::string tag = "StrPeriod" + std::to_string(k);
            std::smatch m;
            // The closing bracket is part of the pattern, so "StrPeriod1" cannot match
            // "StrPeriod10". A missing heading stops the test before m[1] is read.
            ASSERT_TRUE(
                std::regex_search(xml, m, std::regex("<" + tag + ">([^<]*)</" + tag + ">")));
            headings.push_back(m[1]);
        }
        EXPECT_EQ(headings, c.headings);

        std::vector<Element> expected;
        // Customers are ordered across groups here, since this report does not group.
        for (const Customer& cus : printed(c.columns, c.order, false)) {
            std::map<std::string, std::string> values;
            char number[8];
            std::snprintf(number, sizeof number, "%06d", cus.number);
            values["CUS:NAME"] = cus.name;
            values["CUS:CUSNO"] = number;
            values["CUS:ALPHA"] = cus.alpha;
            values["StrThisYear"] = "This Year $";
            values["StrLastYear"] = "Last Year $";
            // This report prints the gross buckets and those of last year, where the customer
            // summary works from the net ones. Both use a picture without decimals.
            for (int p = 1; p <= 12; ++p) {
                values[bucketName("CUS", "AMT", p)] = shown(cus.gross(p), "N_11-B");
                values[bucketName("CUS", "LY_AMT", p)] = shown(cus.lastYear(p), "N_11-B");
            }
            // The two yearly amounts are the stored fields, not sums of the printed months:
            // customer 101 shows 1200 although its twelve gross months add up to more.
            values["CUS:YTDAMT"] = shown(d(cus.ytdAmt), "N_11-B");
            values["CUS:LYRAMT"] = shown(d(cus.lyrAmt), "N_11-B");
            expected.push_back({"Detail", values});
        }
        std::vector<Element> got = bands(xml);
        // bands() would also return footers, so an equal size shows that the report prints detail
        // rows and nothing else.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].values, expected[i].values) << i;
    }
}

// The picture has no decimals, so Cobalt Credit's first period of -53.75 is rounded and prints as
// -54. The selection window is accepted with its starting values.
TEST_F(MasterFileReports, CustomerMonthlyPrintsCreditsWithAMinusAndKeepsTheSheetLength) {
    make({});
    std::string path = folder_->file("monthly.txt");
    Script script;
    script.press("&OK").set("REPORT:Target", "Text").set("REPORT:File", path).press("?OK");
    script.press("?Pause").answer(Button::No, "Email this Report?");
    run(runCustomerMonthly, script);
    EXPECT_THAT(problems_, IsEmpty());
    std::string text = readFile(path);
    // Cobalt Credit: period 1 gross -60 + 1.25 + 5.
    EXPECT_NE(text.find("-54"), std::string::npos);
    // One page of a landscape sheet, padded to its length.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);
}

TEST_F(MasterFileReports, ValuesTooWideForTheirFieldsPrintAsHashesAndTheRunGoesOn) {
    make({});
    // Twelve full 11.2 buckets add up beyond 11.2; a cent's quantity gives a
    // price beyond it.
    std::ostringstream cus;
    // The columns not named here, such as the quantities, are left out because only the amounts
    // matter to this test.
    cus << "CUSNO,NAME,ALPHA,CGRCODE,YTDAMT";
    for (int p = 1; p <= 12; ++p)
        cus << "," << bucketName("", "NET", p).substr(1);
    cus << "\n900,Wide Works,WIDE,A,1.00";
    // Twelve such buckets add up to 11999999999.88, too wide for the year amount. One bucket is
    // 99999999.9990 percent of 1000, too wide for the percentage.
    for (int p = 1; p <= 12; ++p)
        cus << ",999999999.99";
    cus << "\n";
    importText("CUSTOMER", cus.str());
    // 999999999.99 divided by 0.01 is 99999999999.00, too wide for the price. The quantity must
    // not be zero, or the price would be blank and the product left off.
    importText("PRODUCT",
               "PROCODE,LONGDESC,MTDQTY_SALES,MTDAMT_SALES,YTDQTY_SALES,YTDAMT_SALES\n"
               "DEAR,Dear,0.01,999999999.99,0.01,999999999.99\n");
    std::vector<Element> summary = xmlRun(runCustomerSummary, "A", "A");
    auto wide = std::find_if(summary.begin(), summary.end(), [](const Element& e) {
        return e.values.count("CUS:CUSNO") && e.values.at("CUS:CUSNO") == "000900";
    });
    ASSERT_NE(wide, summary.end());
    // A result of npos means that no character other than '#' was found. xmlRun() has already
    // checked that the run ended as Done, so the overflow did not stop it.
    EXPECT_EQ(wide->values.at("YtdCusAmount").find_first_not_of('#'), std::string::npos);
    EXPECT_EQ(wide->values.at("MtdCusPercent").find_first_not_of('#'), std::string::npos);
    EXPECT_EQ(summary.back().values.at("YtdCusAmount:3").find_first_not_of('#'), std::string::npos);

    std::vector<Element> items = xmlRun(runItemSalesSummary, nullptr, nullptr);
    auto dear = std::find_if(items.begin(), items.end(), [](const Element& e) {
        return e.values.count("PRO:PROCODE") && e.values.at("PRO:PROCODE") == "DEAR";
    });
    ASSERT_NE(dear, items.end());
    EXPECT_EQ(dear->values.at("MtdCos").find_first_not_of('#'), std::string::npos);
}

TEST_F(MasterFileReports, ACancelledSelectionShowsTheTargetDialogAndEndsWithNothing) {
    using Procedure = RunSummary (*)(FrameOptions);
    for (Procedure procedure : {Procedure(runCustomerSummary), Procedure(runCustomerMonthly)}) {
        TearDown();
        TearDown();
        SetUp();
        make({});
        std::string path = folder_->file("never.xml");
        // Both ways of leaving the selection window are tried on the same company: its close box,
        // and "&Cancel" after a changed selection.
        for (bool closeBox : {false, true}) {
            SCOPED_TRACE(closeBox ? "close box" : "Cancel");
            Script script;
            if (closeBox)
                script.closeWindow();
            else
                script.set("RPT:COLUMNS", "M").press("&Cancel");
            // The target dialog still appears after the cancelled selection, so the script has to
            // answer it even though no run follows.
            script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
            RunSummary summary = run(procedure, script);
            EXPECT_THAT(problems_, IsEmpty());
            EXPECT_THAT(shown_, Contains("Report Output"));
            // The run never starts, so no file is written, no mail is offered and the global
            // response reports the cancel.
            EXPECT_FALSE(summary.started);
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_THAT(shown_, Not(Contains("Email this Report?")));
            EXPECT_EQ(globalResponse(), Response::RequestCancelled);
        }
    }
}

TEST_F(MasterFileReports, PrintToScreenPreviewsAndPrinterPrintsAtOnce) {
    make({});
    // No print server answers: the attempt to print shows as its message.
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    struct Case {
        const char* device;  // nullptr: left at its start value "S"
        const char* previewButton;
        bool previewShown;
        bool printed;
    };
    // The start value and "Screen" both open the preview, and it is the button pressed there that
    // decides whether printing is tried. "Printer" skips the preview and prints at once.
    const Case cases[] = {
        {nullptr, "&Cancel", true, false},
        {"Screen", "&Print", true, true},
        {"Printer", nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device ? c.device : "start value");
        Script script;
        script.press("&OK").set("REPORT:Target", "Printer").set("REPORT:Queue", "nowhere");
        script.press("?OK");
        // The device is chosen after the target dialog and before the "?Pause" press that starts
        // the run.
        if (c.device)
            script.set("RPT:SELDEVICE", c.device);
        script.press("?Pause");
        // One tick reads the few customers; the preview opens at the end.
        if (c.previewButton)
            script.timer(1).press(c.previewButton);
        RunSummary summary = run(runCustomerSummary, script);
        EXPECT_THAT(problems_, IsEmpty());
        bool previewed = std::find(shown_.begin(), shown_.end(), "Print Preview") != shown_.end();
        // Matches only the start of the message, so the rest of its text may vary.
        bool tried = std::any_of(shown_.begin(), shown_.end(), [](const std::string& s) {
            return s.rfind("Cannot print", 0) == 0;
        });
        EXPECT_EQ(previewed, c.previewShown);
        EXPECT_EQ(tried, c.printed);
        EXPECT_THAT(shown_, Not(Contains("Email this Report?")));
        // Cancelled is the outcome in all three cases: the preview was cancelled, or the attempt
        // to print did not succeed.
        EXPECT_EQ(summary.outcome, report::Outcome::Cancelled);
    }
    // The environment belongs to the whole process, so the setting is removed before the file runs
    // below and before later tests.
    unsetenv("CUPS_SERVER");

    // "Print to" changes nothing for a file target.
    std::string screen = folder_->file("screen.pdf"), printer = folder_->file("printer.pdf");
    // The same report goes to two PDF files that differ only in the chosen device. The preview
    // must stay away in both.
    for (const auto& [device, path] :
         {std::pair{"Screen", screen}, std::pair{"Printer", printer}}) {
        Script script;
        script.press("&OK").set("REPORT:Target", "PDF").set("REPORT:File", path).press("?OK");
        script.set("RPT:SELDEVICE", device).press("?Pause").answer(Button::No);
        RunSummary summary = run(runCustomerSummary, script);
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        EXPECT_THAT(shown_, Not(Contains("Print Preview")));
    }
    // Compares the lengths of the two files, not their bytes.
    EXPECT_EQ(readFile(screen).size(), readFile(printer).size());
}

// Charts the preview's button asked for, as the module would open them.
std::vector<lookups::ChartSubject>& chartsOpened() {
    // Static storage lets the lambda given to setChartOpener() reach the list without a capture,
    // but it also outlives a test, so users clear it first.
    static std::vector<lookups::ChartSubject> opened;
    return opened;
}

TEST_F(MasterFileReports, TheMonthlyReportsPreviewOffersTheCompanysChart) {
    make({});
    chartsOpened().clear();
    lookups::setChartOpener([](const lookups::ChartSubject& s) { chartsOpened().push_back(s); });
    // The customer monthly offers it; the customer summary, no monthly report, does not.
    for (const auto& [procedure, offered] :
         {std::pair{&runCustomerMonthly, true}, std::pair{&runCustomerSummary, false}}) {
        SCOPED_TRACE(offered ? "customer monthly" : "customer summary");
        // Cleared for each report, so a chart opened by the first cannot be counted for the
        // second.
        chartsOpened().clear();
        Script script;
        script.press("&OK").set("REPORT:Target", "Printer").set("REPORT:Queue", "nowhere");
        // The timer tick lets the run finish and open the preview, where the chart button is
        // pressed before the preview is closed.
        script.press("?OK").press("?Pause").timer(1).press("C&hart").press("&Cancel");
        run(procedure, script);
        EXPECT_THAT(shown_, Contains("Print Preview"));
        EXPECT_EQ(std::count(shown_.begin(), shown_.end(), "C&hart"), offered ? 1 : 0);
        ASSERT_EQ(chartsOpened().size(), offered ? 1u : 0u);
        // Problems are checked only where the button is offered. For the customer summary the
        // script presses a button that is not there, so an empty list is not asked for.
        if (offered) {
            EXPECT_TRUE(problems_.empty());
            EXPECT_EQ(chartsOpened()[0].of, lookups::ChartOf::Company);
        }
    }
    // Removes the opener, which would otherwise stay set for later tests.
    lookups::setChartOpener(nullptr);
}

TEST_F(MasterFileReports, TheCriteriaAreTakenAtTheFirstProceed) {
    // A period report, the item sales summary and two monthly analyses: an
    // edit during "Pause" cannot reach the run, whose criteria controls are
    // disabled.
    fill();
    // Comes after fill(), so the tables of this test are imported last.
    make({});
    struct Case {
        const char* name;
        RunSummary (*procedure)(FrameOptions);
        const char* field;
        const char* edit;
    };
    // Each case names a criterion and a different value for it. The field names also go into the
    // file names, so they must differ between cases.
    const Case cases[] = {
        {"customer analysis", runCustomerAnalysis, "STARTCUSTOMER", "1500"},
        {"customer analysis year", runCustomerAnalysis, "LOC:Period", "202506"},
        {"item sales summary", runItemSalesSummary, "ENDPRODUCT", "BOLT"},
        {"product customer monthly", runProductCustomerMonthly, "CHOICEQTYAMT", "3"},
        {"customer product monthly", runCustomerProductMonthly, "ANALYSISPERIOD", "202506"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whole = folder_->file(std::string(c.field) + "-whole.xml");
        std::string paused = folder_->file(std::string(c.field) + "-paused.xml");
        // The reference run: the same report from start to end without a pause or an edit.
        Script once;
        once.set("REPORT:Target", "XML").set("REPORT:File", whole).press("?OK");
        once.press("?Pause").answer(Button::No);
        ScriptedBackend first(std::move(once));
        window::setBackend(&first);
        // One record per tick in both runs, so that the pause and the attempted edit are the only
        // differences between them.
        c.procedure({.recordsPerTick = 1});
        Script script;
        script.set("REPORT:Target", "XML").set("REPORT:File", paused).press("?OK");
        // The first press starts the run, the tick reads one record, the second press pauses, and
        // the third resumes after the attempted edit. Without the single tick there would be no
        // half-finished run to edit.
        script.press("?Pause").timer(1).press("?Pause").set(c.field, c.edit).press("?Pause");
        script.answer(Button::No);
        RunSummary summary =
            run([&](FrameOptions) { return c.procedure({.recordsPerTick = 1}); }, script);
        // Exactly one problem is expected, the refused edit. An empty list would mean the field
        // had still accepted input during the pause.
        EXPECT_THAT(problems_,
                    ElementsAreArray({"set " + std::string(c.field) + ": the field is disabled"}));
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        // The two files must match byte for byte, which shows that the attempted edit did not
        // reach the records read after the pause.
        EXPECT_EQ(readFile(paused), readFile(whole));
    }
}

}  // namespace
}  // namespace sa::reports::test
