// The customer analysis on a fixture company: every printed figure, group
// total and report total against values worked out here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <zip.h>

#include "platform/core/picture.h"
#include "report/table_reader.h"
#include "reports/fixture.h"
#include "reports/frame/period_line.h"
#include "reports/period_figures.h"
#include "reports/rpt_customer_analysis.h"
#include "support/xml.h"

namespace sa::reports::test {
namespace {

using window::Button;
using window::Script;
using window::ScriptedBackend;

using Element = XmlBand;

// The names form one regex that xmlBands matches against a whole band name, so a band with another
// name is dropped and the others keep their output order. A band added to the report stays
// invisible to these tests until it is named here.
[[maybe_unused]] std::vector<Element> xmlElements(const std::string& xml) {
    return xmlBands(xml, "Detail|CustomerHeader|CustomerFooter|ReportFooter|PageHeader|PageFooter");
}

// Expected text drops its leading blanks, so the comparisons are about the figure and its picture,
// not about column padding.
[[maybe_unused]] std::string shown(const Decimal& value, const char* picture) {
    return shownText(value, picture);
}

// The steps follow the windows: the target dialog is answered first, then "?Pause" starts the
// report, which opens paused, and the mail question comes after the file is written. A test that
// sets a customer range must do so between "?OK" and "?Pause", so it builds its own script.
Script fileRun(const std::string& target, const std::string& path) {
    Script script;
    script.set("REPORT:Target", target).set("REPORT:File", path).press("?OK");
    script.press("?Pause");
    script.answer(Button::No, "Email this Report?");
    return script;
}

// The figures of one printed line, worked out from the fixture's buckets.
struct Expected {
    // The mtd figures come from one bucket and the ytd figures from all twelve. Tax has no bucket
    // of its own and is the amount less the net.
    Decimal mtdQty, mtdAmt, mtdNet, mtdDis, mtdCos, mtdTax;
    Decimal ytdQty, ytdAmt, ytdNet, ytdDis, ytdCos, ytdTax;
};

// For the row of customer 200 and BOLT-10 (seed 1) in period 3, the month amount is 12.34 + 9.21 =
// 21.55, the net 21.55 - 3.33 = 18.22 and the tax 3.33. The year amount adds every bucket, also
// those after period 3: 148.08 + 239.46 = 387.54.
[[maybe_unused]] Expected expectedFor(const AnalysisRow& row, int p) {
    Expected e;
    bool inYear = p >= 1 && p <= 12;
    auto sum = [](const Decimal(&b)[12]) {
        Decimal s;
        for (const auto& v : b)
            s += v;
        return s;
    };
    // Buckets count from 0 and periods from 1. Periods 0 and 13 would index outside the array, so
    // they give 0 here while the year figures below stay the same.
    e.mtdQty = inYear ? row.qty[p - 1] : Decimal{};
    e.mtdAmt = inYear ? row.amt[p - 1] : Decimal{};
    e.mtdNet = inYear ? row.net[p - 1] : Decimal{};
    e.mtdDis = inYear ? row.dis[p - 1] : Decimal{};
    e.mtdCos = inYear ? row.cos[p - 1] : Decimal{};
    e.mtdTax = e.mtdAmt - e.mtdNet;
    e.ytdQty = sum(row.qty);
    e.ytdAmt = sum(row.amt);
    e.ytdNet = sum(row.net);
    e.ytdDis = sum(row.dis);
    e.ytdCos = sum(row.cos);
    e.ytdTax = e.ytdAmt - e.ytdNet;
    return e;
}

// A zero divisor gives 0, which covers the NUT-5 row without cost and the lines of missing
// customers and products. The product is taken before the division and rounded once at the end:
// 18.22 against 1036 gives 1.7587.
[[maybe_unused]] Decimal pct(const Decimal& a, const Decimal& b, int places = 4) {
    if (b.isZero())
        return Decimal{};
    return (a * Decimal(100) / b).rounded(places);
}

class CustomerAnalysisTest : public ReportCompany {
  protected:
    RunSummary run(Script script, FrameOptions options = {}) {
        ScriptedBackend face(std::move(script));
        // The backend is a pointer to a local object, so it is taken away again before this method
        // returns. The problems and shown texts are kept in members because the tests look at them
        // after the face is gone; each run overwrites those of the run before.
        window::setBackend(&face);
        RunSummary summary = runCustomerAnalysis(std::move(options));
        window::setBackend(nullptr);
        problems_ = face.problems();
        shown_ = face.shown();
        return summary;
    }
    std::vector<std::string> problems_, shown_;
};

// The bands the report should print for a period and a range, in key
// order, with every labelled value as printed.
std::vector<Element> expectedBands(int period, std::int64_t from, std::int64_t to) {
    // These names repeat what fill() writes to the company, and the two must change together.
    // Customer 4242 and product WASHER are left out on purpose of both, so their rows test the
    // lines that find no partner.
    std::map<int, std::string> customers = {{7, "Seven Small Works"},
                                            {200, "Acme Builders"},
                                            {1500, "Zenith Supplies Partnership and Sons Ltd"}};
    std::map<std::string, std::string> products = {{"BOLT-10", "Bolt 10 mm, zinc plated"},
                                                   {"NUT-5", "Nut 5 mm"}};
    std::vector<AnalysisRow> rows;
    for (const auto& row : fixtureRows()) {
        // The range is tested on the joined number, not on the number in the row. Row 4242 finds
        // no customer and counts as 0, so it prints for the range 0 to 1500 and drops out of 1 to
        // 1500.
        int joined = customers.count(row.number) ? row.number : 0;
        if (row.eoy != "202606" || row.type != "C" || joined < from || joined > to)
            continue;
        rows.push_back(row);
    }
    // The group tests below compare neighbours, so rows of one customer must stand together. The
    // order is by the row's own number: 7, 200, 200, 1500, 4242. The missing customer therefore
    // comes last, although its heading prints 0.
    std::sort(rows.begin(), rows.end(), [](const AnalysisRow& a, const AnalysisRow& b) {
        return std::tie(a.number, a.product) < std::tie(b.number, b.product);
    });
    std::vector<Element> bands;
    Expected total;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AnalysisRow& row = rows[i];
        bool known = customers.count(row.number) > 0;
        bool knownProduct = products.count(row.product) > 0;
        // The divisors of the percentages are built from the same formulas that wrote the customer
        // and product records. For periods 0 and 13 the month values are never picked up and stay
        // 0, and pct() then gives 0 for the month shares.
        Decimal cusMonth, cusYear, proMonth, proYear;
        for (int p = 1; p <= 12; ++p) {
            Decimal c = known ? customerNet(row.number, p) : Decimal{};
            Decimal s = knownProduct ? productSales(row.product, p) : Decimal{};
            cusYear += c;
            proYear += s;
            if (p == period) {
                cusMonth = c;
                proMonth = s;
            }
        }
        // A heading opens each group: at the first row, and wherever the number differs from the
        // row before.
        if (i == 0 || rows[i - 1].number != row.number) {
            char heading[64];
            std::snprintf(heading, sizeof heading, "%06d: %s", known ? row.number : 0,
                          known ? customers[row.number].c_str() : "");
            std::string text = heading;
            // The heading is cut to 45 characters. "001500: Zenith Supplies Partnership and Sons
            // Ltd" has 48, so "Ltd" goes and leaves a blank at the end, which the loop below
            // removes. For the missing customer the blank after the colon goes too, leaving
            // "000000:".
            text = text.substr(0, 45);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();  // printed unpadded
            bands.push_back({"CustomerHeader", {{"Customer:2", text}}});
        }
        Expected e = expectedFor(row, period);
        const char* m = "N$-12.2B";
        const char* q = "N-12B";
        const char* c = "N-10.4~%~B";
        // Margins are measured against cost, customer shares against the customer's net, and
        // product shares against the product's sales. The share of the company net is rounded to 5
        // places, the others to 4. For customer 200 and BOLT-10 that share is 300.96 of 54321.00,
        // or 0.55404%.
        bands.push_back(
            {"Detail",
             {{"PRO:LONGDESC", knownProduct ? products[row.product] : ""},
              {"MtdQty", shown(e.mtdQty, q)},
              {"MtdAmt", shown(e.mtdAmt, m)},
              {"MtdNet", shown(e.mtdNet, m)},
              {"MtdDis", shown(e.mtdDis, m)},
              {"MtdTax", shown(e.mtdTax, m)},
              {"MtdCos", shown(e.mtdCos, m)},
              {"YtdQty", shown(e.ytdQty, q)},
              {"YtdAmt", shown(e.ytdAmt, m)},
              {"YtdNet", shown(e.ytdNet, m)},
              {"YtdDis", shown(e.ytdDis, m)},
              {"YtdTax", shown(e.ytdTax, m)},
              {"YtdCos", shown(e.ytdCos, m)},
              {"MTDMarginAmount", shown(e.mtdNet - e.mtdCos, m)},
              {"YTDMarginAmount", shown(e.ytdNet - e.ytdCos, m)},
              {"MTDMarginPercent", shown(pct(e.mtdNet - e.mtdCos, e.mtdCos), c)},
              {"YTDMarginPercent", shown(pct(e.ytdNet - e.ytdCos, e.ytdCos), c)},
              {"MTDCustomerPercent", shown(pct(e.mtdNet, cusMonth), c)},
              {"MTDProductPercent", shown(pct(e.mtdNet, proMonth), c)},
              {"YTDCustomerPercent", shown(pct(e.ytdNet, cusYear), c)},
              {"YTDProductPercent", shown(pct(e.ytdNet, proYear), c)},
              {"TotalYTDNetPercent", shown(pct(e.ytdNet, kCompanyNet, 5), "N-11.5~%~")}}});
        // The end of the list is tested first, so the next row is not read past the last one. The
        // footer uses the customer's own yearly net, not the sum of its lines: customer 200 has
        // 12852 of 54321, or 23.65936%.
        if (i + 1 == rows.size() || rows[i + 1].number != row.number) {
            bands.push_back(
                {"CustomerFooter",
                 {{"StrQUANTITY:4", "% Total"},
                  {"TotalCustomerPercent", shown(pct(cusYear, kCompanyNet, 5), "N-13.5~%~")}}});
        }
        // Totals add the unrounded line figures, not the printed texts. Year quantity and year tax
        // are not summed because the report footer prints neither.
        total.mtdQty += e.mtdQty;
        total.mtdAmt += e.mtdAmt;
        total.mtdNet += e.mtdNet;
        total.mtdDis += e.mtdDis;
        total.mtdCos += e.mtdCos;
        total.mtdTax += e.mtdTax;
        total.ytdAmt += e.ytdAmt;
        total.ytdNet += e.ytdNet;
        total.ytdDis += e.ytdDis;
        total.ytdCos += e.ytdCos;
    }
    const char* m = "N$-12B";
    // This band is added outside the loop, so a range without rows still expects a report footer.
    // Its pictures differ from those of the detail lines, and its margins come from the summed net
    // and cost.
    bands.push_back({"ReportFooter",
                     {{"STRING1:2", "Report Totals"},
                      {"MtdQty:3", shown(total.mtdQty, "n-12.0B")},
                      {"MtdTax:2", shown(total.mtdTax, m)},
                      {"MtdAmt:2", shown(total.mtdAmt, m)},
                      {"MtdNet:2", shown(total.mtdNet, m)},
                      {"MtdDis:2", shown(total.mtdDis, m)},
                      {"MtdCos:2", shown(total.mtdCos, m)},
                      {"MTDMarginAmount:2", shown(total.mtdNet - total.mtdCos, m)},
                      {"YtdAmt:2", shown(total.ytdAmt, m)},
                      {"YtdNet:2", shown(total.ytdNet, m)},
                      {"YtdDis:2", shown(total.ytdDis, m)},
                      {"YtdCos:2", shown(total.ytdCos, m)},
                      {"YTDMarginAmount:2", shown(total.ytdNet - total.ytdCos, m)}}});
    return bands;
}

// Page bands depend on where pages break, which expectedBands() does not model. Their content is
// checked by the page header and footer test.
std::vector<Element> withoutPageBands(std::vector<Element> elements) {
    std::erase_if(elements, [](const Element& e) {
        return e.name == "PageHeader" || e.name == "PageFooter";
    });
    return elements;
}

TEST_F(CustomerAnalysisTest, EveryFigureGroupAndTotalOfTheXmlOutput) {
    // The texts are what is typed into the range fields, and the numbers are the range expected to
    // result. An empty text leaves the field alone, so the report's default applies.
    struct Case {
        const char* name;
        int period;
        std::string from, to;  // empty `to`: the default (the highest customer)
        std::int64_t fromNumber, toNumber;
    };
    const Case cases[] = {
        {"period 3, the default range", 3, "", "", 0, 1500},
        {"customers 200 and 1500 inside 1 to 1500", 3, "1", "1500", 1, 1500},
        {"one customer; its supplier twin prints nothing", 3, "200", "200", 200, 200},
        {"period 12", 12, "", "", 0, 1500},
        {"period 0: month to date all 0", 0, "", "", 0, 1500},
        {"period 13: month to date all 0", 13, "", "", 0, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty company, because fill() inserts the same keys again with
        // another period in the control record. TearDown() closes the database connection before
        // SetUp() drops the old folder.
        TearDown();
        SetUp();
        fill(c.period);
        std::string path = folder_->file("ca.xml");
        Script script;
        script.set("REPORT:Target", "XML").set("REPORT:File", path).press("?OK");
        if (!c.from.empty())
            script.set("STARTCUSTOMER", c.from);
        if (!c.to.empty())
            script.set("ENDCUSTOMER", c.to);
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary summary = run(script);
        ASSERT_THAT(problems_, ::testing::IsEmpty());
        ASSERT_EQ(summary.outcome, report::Outcome::Done);
        std::string xml = readFile(path);
        auto actual = withoutPageBands(xmlElements(xml));
        auto expected = expectedBands(c.period, c.fromNumber, c.toNumber);
        // The sizes must agree before the loop, which indexes both lists by the expected count.
        // The default range gives 14 bands: 4 headings, 5 details, 4 customer footers and the
        // report footer.
        ASSERT_EQ(actual.size(), expected.size()) << xml;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("band " + std::to_string(i) + " " + expected[i].name);
            EXPECT_EQ(actual[i].name, expected[i].name);
            // Whole maps are compared, so a missing label or an extra one fails as well as a wrong
            // value.
            EXPECT_EQ(actual[i].values, expected[i].values);
        }
    }
}

TEST_F(CustomerAnalysisTest, PageHeaderAndFooterCarryTheirLabelsAndTexts) {
    fill(3);
    std::string path = folder_->file("ca.xml");
    ASSERT_EQ(run(fileRun("XML", path)).outcome, report::Outcome::Done);
    std::string xml = readFile(path);
    // A search backwards from position 0 can only match at the start, so this checks that the
    // document begins with the declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<Tessera_60_XML_Document>\r\n"), std::string::npos);
    auto elements = xmlElements(xml);
    ASSERT_FALSE(elements.empty());
    const Element& header = elements.front();
    ASSERT_EQ(header.name, "PageHeader");
    EXPECT_EQ(header.values.at("CTL:CONAME"), "Fixture Hardware Ltd");
    EXPECT_EQ(header.values.at("String4"), "SYSTEM DATE");
    EXPECT_EQ(header.values.at("STRING1"), "Customer Analysis Report");
    EXPECT_EQ(header.values.at("STRING2:2"), "Lift  %");
    EXPECT_EQ(header.values.at("CTL:EOMDATE"), "September 30, 2025");
    EXPECT_EQ(header.values.at("CTL:YEAREND"), "June 30, 2026");
    auto footer = std::find_if(elements.begin(), elements.end(),
                               [](const Element& e) { return e.name == "PageFooter"; });
    ASSERT_NE(footer, elements.end());
    EXPECT_EQ(footer->values.at("STRING3"),
              "Note:  Product% = Net / This Product's total               Customer%  = Net / "
              "This Customer's Total");
    EXPECT_EQ(footer->values.at("StrPAGENO"), "Page");
    EXPECT_EQ(footer->values.at("String49"), "1");
}

TEST_F(CustomerAnalysisTest, MarginOfFiftyPercentOnCost) {
    writeControl(3);
    writePeriod("202606");
    writeCustomer(1, "One", "ONE");
    // Control period 3 selects bucket index 2, whose net and cost are replaced below. The margin
    // of 50.00 is then 50% of the cost 100.00; measured against the net it would be 33.3333%, so
    // the test tells the two apart.
    AnalysisRow row = formulaRow("202606", "C", 1, "X", 1);
    row.net[2] = d("150.00");
    row.cos[2] = d("100.00");
    writeAnalysis(row);
    std::string path = folder_->file("m.xml");
    ASSERT_EQ(run(fileRun("XML", path)).outcome, report::Outcome::Done);
    auto elements = xmlElements(readFile(path));
    auto detail = std::find_if(elements.begin(), elements.end(),
                               [](const Element& e) { return e.name == "Detail"; });
    ASSERT_NE(detail, elements.end());
    EXPECT_EQ(detail->values.at("MTDMarginAmount"), "$50.00");
    EXPECT_EQ(detail->values.at("MTDMarginPercent"), "50.0000%");
}

// The numbers of each sheet row after the heading row, as texts with
// `places` taken from the expected text beside them.
TEST_F(CustomerAnalysisTest, TheXlsxRowsHoldTheSameFiguresAsNumbers) {
    fill(3);
    std::string path = folder_->file("ca.xlsx");
    ASSERT_EQ(run(fileRun("XLSX", path)).outcome, report::Outcome::Done);
    ASSERT_THAT(problems_, ::testing::IsEmpty());
    // Each entry pairs a sheet heading with the label of the same figure in the XML bands. The
    // label must be a key in expectedBands(), since the lookup below throws when it is missing.
    auto detail = periodLineFigures();
    detail.emplace_back("Lift  %", "TotalYTDNetPercent");
    const Figures groupFooter = {{"% Total", "TotalCustomerPercent"}};
    const Figures reportFooter = periodTotals("MtdQty:3", false);
    auto table = report::testing::readXlsx(path);
    ASSERT_FALSE(table.empty());
    // One row per expected detail, customer footer and report footer, in order.
    std::size_t next = 1;
    for (const Element& band : expectedBands(3, 0, 1500)) {
        const auto* figures = band.name == "Detail"           ? &detail
                              : band.name == "CustomerFooter" ? &groupFooter
                              : band.name == "ReportFooter"   ? &reportFooter
                                                              : nullptr;
        // Customer headings have no figures and no sheet row, so they are passed over without
        // moving `next`.
        if (!figures)
            continue;
        SCOPED_TRACE("sheet row " + std::to_string(next + 1) + ", band " + band.name);
        ASSERT_LT(next, table.size());
        const auto& row = table[next++];
        for (const auto& [heading, tag] : *figures)
            report::testing::expectCellShows(report::testing::cellUnder(table, row, heading),
                                             band.values.at(tag));
    }
    // No row may be left over: 5 details, 4 customer footers and 1 report footer after the heading
    // row bring `next` to 11.
    EXPECT_EQ(next, table.size());
}

}  // namespace
}  // namespace sa::reports::test
