// The sales chart (WIN_SALESCHART) on a small company imported from CSV:
// the figures of the company, a customer and a product against sums worked
// out here from the rows, the months from the year start, a missing
// customer or product, and the charts the customer pick list and the
// product browse open over themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/csv_io.h"
#include "lookups/pick_list.h"
#include "platform/window/scripted.h"
#include "support/company.h"
#include "windows/in_standins.h"
#include "windows/sales_chart.h"

namespace sa::windows {
namespace {

using lookups::ChartOf;
using lookups::ChartSubject;
using ::testing::Contains;
using ::testing::IsEmpty;
using window::Chart;
using window::Script;
using window::ScriptedBackend;

// Amounts are written as text so that cents stay exact; a floating-point literal could not hold
// 0.05 exactly.
Decimal d(const char* text) {
    return Decimal::parse(text);
}

// This year's and last year's amounts of one record, period by period.
struct Amounts {
    std::array<Decimal, 12> thisYear{}, lastYear{};
};

// Two customers, one of them holding the largest amount a bucket takes,
// so that the company's sum no longer fits one; a product with its own.
Amounts acme() {
    // Index 0 is the first period of the year. This year runs 100.05, 200.05 up to 1100.05 at
    // index 10, and last year 90 up to 1080, so a swapped period or series changes a figure.
    Amounts a;
    for (int p = 0; p < 12; ++p) {
        a.thisYear[p] = Decimal(100 * (p + 1)) + d("0.05");
        a.lastYear[p] = Decimal(90 * (p + 1));
    }
    // Replaces the 1200.05 the loop has just stored, so it must come after the loop.
    a.thisYear[11] = d("-20.00");  // a credit in the last month
    return a;
}

// Periods not set here keep the value the braces in Amounts give them. The cent in last year's
// first period would be lost if the sum were rounded.
Amounts bolt() {
    Amounts a;
    a.thisYear[1] = d("999999999.99");
    a.lastYear[0] = d("0.01");
    return a;
}

Amounts anvil() {
    Amounts a;
    a.thisYear[2] = d("250.00");
    a.lastYear[2] = d("199.99");
    return a;
}

// Builds ",AMT_P01" to ",AMT_P12" and then the same for the second family. Each name brings its
// own leading comma, so the result can be put straight after the fixed columns.
std::string bucketColumns(const char* thisYear, const char* lastYear) {
    std::string header;
    for (const char* family : {thisYear, lastYear}) {
        for (int p = 1; p <= 12; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, ",%s_P%02d", family, p);
            header += name;
        }
    }
    return header;
}

// Must write the values in the order bucketColumns writes the names, this year's twelve first, or
// the import would put amounts into the wrong periods.
std::string bucketValues(const Amounts& a) {
    std::string row;
    for (const auto* values : {&a.thisYear, &a.lastYear}) {
        for (const auto& value : *values)
            row += "," + value.toString(2);
    }
    return row;
}

// The tests compare whole charts, so the series names, their order and the picture count as much
// as the figures.
Chart expected(const std::string& title, const std::vector<std::string>& months, const Amounts& a) {
    return {.title = title,
            .labels = months,
            .series = {{"This Year", {a.thisYear.begin(), a.thisYear.end()}},
                       {"Last Year", {a.lastYear.begin(), a.lastYear.end()}}},
            .picture = "N$-14"};
}

// Fits salesChart to the opener hook and drops the ChartRun it returns; tests that need that
// result go through run instead.
void openInTest(const ChartSubject& subject) {
    salesChart(subject);
}

class SalesChartTest : public ::testing::Test {
  protected:
    // The opener is shared by the whole process, so it is set before each test and cleared in
    // TearDown, even though one test clears it itself.
    void SetUp() override { lookups::setChartOpener(&openInTest); }
    void TearDown() override {
        window::setBackend(nullptr);
        lookups::setChartOpener(nullptr);
    }
    // The company as CSV files in one import; `yearStart` blank leaves it unset.
    void make(const char* yearStart) {
        // With an empty yearStart the row ends in a comma, which leaves the second column blank.
        test::writeFile(company_.folder().file("in/CONTROL.csv"),
                        std::string("CONAME,YEARSTART\nFixture Hardware Ltd,") + yearStart + "\n");
        test::writeFile(company_.folder().file("in/CUSTOMER.csv"),
                        "CUSNO,NAME" + bucketColumns("AMT", "LY_AMT") + "\n7,Acme Ltd" +
                            bucketValues(acme()) + "\n12,\"Bolt & Co\"" + bucketValues(bolt()) +
                            "\n");
        // BOLT gets default amounts in all 24 buckets; its row gives the product list a second
        // entry after ANVIL.
        test::writeFile(company_.folder().file("in/PRODUCT.csv"),
                        "PROCODE,DESC" + bucketColumns("SALES_AMT", "LY_SALES_AMT") +
                            "\nANVIL,Anvil 50 kg" + bucketValues(anvil()) + "\nBOLT,Bolt" +
                            bucketValues({}) + "\n");
        // The import reads the folder as it stands, so all three files have to be written first.
        data::importCsvFolder(company_.folder().file("in"));
    }
    // One run on the scripted face; the chart it ended with.
    std::optional<Chart> run(const ChartSubject& subject, Script script,
                             ChartRun* ended = nullptr) {
        // The face ends with this call, so its problems and messages are copied into the fixture
        // and the chart is returned by value. The checks in the tests read those copies.
        ScriptedBackend face(std::move(script));
        window::setBackend(&face);
        ChartRun result = salesChart(subject);
        if (ended)
            *ended = result;
        problems_ = face.problems();
        shown_ = face.shown();
        return face.chart(kChartControl);
    }
    test::FixtureCompany company_{"sa-chart"};
    std::vector<std::string> problems_, shown_;
};

// Labels for a year starting on 1 July: index 0 is Jul and index 11 is Jun, so Acme's credit falls
// in June.
const std::vector<std::string> kJulyStart = {"Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
                                             "Jan", "Feb", "Mar", "Apr", "May", "Jun"};

TEST_F(SalesChartTest, FiguresOfTheCompanyACustomerAndAProduct) {
    make("2025-07-01");
    // Worked out from the two customers alone; the product's amounts take no part in the company's
    // figures. August, index 1, is 200.05 + 999999999.99 = 1000000200.04.
    Amounts company;
    for (int p = 0; p < 12; ++p) {
        company.thisYear[p] = acme().thisYear[p] + bolt().thisYear[p];
        company.lastYear[p] = acme().lastYear[p] + bolt().lastYear[p];
    }
    struct Case {
        const char* name;
        ChartSubject subject;
        Chart chart;
    };
    // An empty subject stands for the whole company. A customer is given by number and a product
    // by code, and the titles show that customer number 7 is padded to six digits.
    const Case cases[] = {
        {"company", {}, expected("Fixture Hardware Ltd", kJulyStart, company)},
        {"customer", {ChartOf::Customer, 7, {}}, expected("000007 Acme Ltd", kJulyStart, acme())},
        {"product",
         {ChartOf::Product, 0, "ANVIL"},
         expected("ANVIL Anvil 50 kg", kJulyStart, anvil())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartRun ended;
        auto chart = run(c.subject, Script().press("&Close"), &ended);
        EXPECT_THAT(problems_, IsEmpty());
        // Stops here when no chart was drawn, since the next line reads through the optional.
        ASSERT_TRUE(chart.has_value());
        EXPECT_EQ(*chart, c.chart);
        EXPECT_TRUE(ended.shown);
    }
    // Beyond what one bucket holds, and exact.
    EXPECT_EQ(company.thisYear[1], d("1000000200.04"));
}

TEST_F(SalesChartTest, AChoiceInTheWindowShowsItsSubject) {
    make("2025-07-01");
    // One window shows two subjects in turn. Only the chart left at the end is compared, so the
    // product's chart must fully replace the customer's.
    auto chart = run({}, Script()
                             .set(kChartOf, "Customer")
                             .set(kChartCustomer, "000007")
                             .press("&Show")
                             .set(kChartOf, "Product")
                             .set(kChartProduct, "ANVIL")
                             .press("&Show")
                             .press("&Close"));
    EXPECT_THAT(problems_, IsEmpty());
    ASSERT_TRUE(chart.has_value());
    EXPECT_EQ(*chart, expected("ANVIL Anvil 50 kg", kJulyStart, anvil()));
}

TEST_F(SalesChartTest, ABlankYearStartHeadsThePeriods) {
    make("");
    auto chart = run({ChartOf::Customer, 7, {}}, Script().press("&Close"));
    ASSERT_TRUE(chart.has_value());
    std::vector<std::string> periods;
    // The numbers are not padded: the labels run from "Period1" to "Period12".
    for (int k = 1; k <= 12; ++k)
        periods.push_back("Period" + std::to_string(k));
    EXPECT_EQ(chart->labels, periods);
}

TEST_F(SalesChartTest, WhatIsNotThereIsSaidAndLeavesTheChartEmpty) {
    make("2025-07-01");
    struct Case {
        const char* name;
        ChartSubject subject;
        Script script;
        const char* message;
    };
    // The first three subjects are handed over by the caller, while the last is typed into the
    // window. "7x" must be refused as a whole; reading only its leading digit would find customer
    // 7 and draw Acme's chart.
    const Case cases[] = {
        {"no such customer",
         {ChartOf::Customer, 99, {}},
         Script().press("&Close"),
         "Customer NOT Found"},
        {"no such product",
         {ChartOf::Product, 0, "NOPE"},
         Script().press("&Close"),
         "Product NOT Found"},
        {"longer than a code",
         {ChartOf::Product, 0, "ANVIL-EXTRA-LONG"},
         Script().press("&Close"),
         "Product NOT Found"},
        {"not a number",
         {},
         Script()
             .set(kChartOf, "Customer")
             .set(kChartCustomer, "7x")
             .press("&Show")
             .press("&Close"),
         "Customer NOT Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartRun ended;
        // The case table is const, so the script is copied into run, which then moves its own copy
        // into the face.
        auto chart = run(c.subject, c.script, &ended);
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_THAT(shown_, Contains(c.message));
        // The control must still hold a chart, only one without data. That differs from no chart
        // at all, which would give an empty optional.
        ASSERT_TRUE(chart.has_value());
        EXPECT_TRUE(chart->empty());
        EXPECT_FALSE(ended.shown);
    }
}

TEST_F(SalesChartTest, ThePickListAndTheProductBrowseChartTheirHighlightedRow) {
    make("2025-07-01");
    // The steps are played in order across both windows, so the first "&Close" ends the chart and
    // the second ends the pick list beneath it. Row 1 counts from zero.
    ScriptedBackend face(Script()
                             .pick(lookups::kPickList, 1)  // Bolt & Co, the second by number
                             .press(lookups::kPickChart)
                             .press("&Close")  // the chart
                             .press("&Close"));
    window::setBackend(&face);
    lookups::selectCustomers();
    EXPECT_THAT(face.problems(), IsEmpty());
    ASSERT_TRUE(face.chart(kChartControl).has_value());
    EXPECT_EQ(face.chart(kChartControl)->title, "000012 Bolt & Co");
    // The chart is a window over the list's.
    ASSERT_EQ(face.parents().size(), 2u);
    // Windows are numbered from one here: the second window opened, at index 1, has window 1, the
    // list, as its parent.
    EXPECT_EQ(face.parents()[1], 1u);

    // The first press only brings up the message and opens no chart, so two closes are enough: one
    // for the chart and one for the browse. Row 0 is ANVIL, the lower of the two codes.
    ScriptedBackend browse(Script()
                               .press(kProductChart)  // nothing highlighted yet
                               .pick(kProductList, 0)
                               .press(kProductChart)
                               .press("&Close")
                               .press("&Close"));
    window::setBackend(&browse);
    browseProducts();
    // Being told to highlight a row is a normal message, so it appears in shown and not among the
    // problems.
    EXPECT_THAT(browse.problems(), IsEmpty());
    EXPECT_THAT(browse.shown(), Contains("Highlight a product to chart."));
    ASSERT_TRUE(browse.chart(kChartControl).has_value());
    EXPECT_EQ(*browse.chart(kChartControl), expected("ANVIL Anvil 50 kg", kJulyStart, anvil()));

    // Without the chart (a module that has none) neither offers it.
    lookups::setChartOpener(nullptr);
    // The opener is cleared before the window opens. The scripted press then finds no such
    // control, which the face records as a problem, and that record is the proof that the button
    // is missing.
    ScriptedBackend without(Script().press(lookups::kPickChart).press("&Close"));
    window::setBackend(&without);
    lookups::selectCustomers();
    EXPECT_THAT(without.problems(), Contains(::testing::HasSubstr("no control")));
    // The same check for the browse, which must leave out its button by the same rule as the pick
    // list.
    ScriptedBackend browseWithout(Script().press(kProductChart).press("&Close"));
    window::setBackend(&browseWithout);
    browseProducts();
    EXPECT_THAT(browseWithout.problems(), Contains(::testing::HasSubstr("no control")));
}

}  // namespace
}  // namespace sa::windows
