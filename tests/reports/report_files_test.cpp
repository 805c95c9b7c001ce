// The report files a reader takes out of the program, on the fixture company:
// the CSV and XLSX tables against the XML of the same run (every row keyed
// by its group, totals as printed, percentages as fractions), the text pages
// against their golden files, and page numbers past 99.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/engine.h"
#include "platform/report/outputs.h"
#include "report/table_reader.h"
#include "reports/fixture.h"
#include "reports/frame/period_layout.h"
#include "reports/period_figures.h"
#include "reports/rpt_customer_analysis.h"
#include "reports/rpt_product_sales_analysis.h"

namespace sa::reports::test {
namespace {

using window::Button;
using window::Script;
using window::ScriptedBackend;
using Keys = std::map<std::string, std::string>;
using report::testing::cellUnder;
using report::testing::expectCellShows;
using report::testing::PrintedBand;
using report::testing::readCsv;
using report::testing::readXlsx;
using report::testing::readXmlBands;
using report::testing::TableRow;
using report::testing::zipEntry;

// One report under test. The tests run each case through the same code, so whatever differs
// between the reports is held here: the range to ask for, the bands that open and close a group,
// and the pairs that tie a table column to a printed label.
struct ReportCase {
    const char* name;
    RunSummary (*run)(FrameOptions);
    const char* startField;
    const char* endField;
    const char* from;
    const char* to;
    const char* title;
    std::vector<std::string> keyHeadings;
    const char* groupHeader;  // the band that starts the outer group
    const char* groupFooter;
    const char* totalLine;
    Keys (*keysOf)(const PrintedBand& band);  // from the group header or a detail
    // In the four lists of pairs the first string is the column heading in the CSV or XLSX file,
    // and the second is the label of the value in the XML band. The label is read with at(), so a
    // label the band does not carry throws and fails the test.
    Figures detail;                           // heading -> label
    Figures footer;
    Figures totals;
    // The row of the control record's totals under the report totals, if any.
    Figures controlTotals;
    // The heading row is not counted, so a table must have rows + 1 lines.
    std::size_t rows;  // detail, footer and total rows the fixture gives
};

// A detail gives the product keys and any other band the customer keys. The product code is worked
// out from the description: "Nut 5 mm" gives NUT-5 and every other description BOLT-10, so a third
// product within the range needs its own case here.
Keys customerKeys(const PrintedBand& band) {
    if (band.name == "Detail") {
        const std::string& description = band.values.at("PRO:LONGDESC");
        return {{"Description", description},
                {"Product", description == "Nut 5 mm" ? "NUT-5" : "BOLT-10"}};
    }
    // The split is by position: characters 0 to 5 are the number "000200", the colon and space at
    // 6 and 7 are skipped, and the name "Acme Builders" starts at 8.
    const std::string& heading = band.values.at("Customer:2");  // "000200: Acme Builders"
    return {{"Customer", heading.substr(0, 6)}, {"Name", heading.substr(8)}};
}

Keys productKeys(const PrintedBand& band) {
    // A detail adds no keys of its own here, so its row is expected to repeat the product of the
    // group header.
    if (band.name == "Detail")
        return {};
    return {{"Product", band.values.at("ANS:PROCODE")},
            {"Description", band.values.at("PRO:LONGDESC")}};
}

// The headings differ between the reports, "Lift  %" with two spaces and "Lift %" with one, while
// the label behind them is the same. The heading must match the file's column exactly.
Figures withLift(const char* heading) {
    auto figures = periodLineFigures();
    figures.emplace_back(heading, "TotalYTDNetPercent");
    return figures;
}

// The order matters: the position of a case becomes the prefix of its output files, and the golden
// file names are listed in the same order. The rows are written as details + group footers + total
// lines, so 2 + 1 + 2 counts the report totals and the control totals.
const ReportCase kCases[] = {
    {.name = "customer analysis, customers 200 and 1500 buying BOLT-10",
     .run = runCustomerAnalysis,
     .startField = "STARTCUSTOMER",
     .endField = "ENDCUSTOMER",
     .from = "200",
     .to = "1500",
     .title = "Customer Analysis Report",
     .keyHeadings = {"Customer", "Name", "Product", "Description"},
     .groupHeader = "CustomerHeader",
     .groupFooter = "CustomerFooter",
     .totalLine = "Customer Total",
     .keysOf = customerKeys,
     .detail = withLift("Lift  %"),
     .footer = {{"% Total", "TotalCustomerPercent"}},
     .totals = periodTotals("MtdQty:3", false),
     .controlTotals = {},
     .rows = 3 + 2 + 1},
    {.name = "product sales analysis, BOLT-10 bought by customers 200 and 1500",
     .run = runProductSalesAnalysis,
     .startField = "STARTPRODUCT",
     .endField = "ENDPRODUCT",
     .from = "BOLT-10",
     .to = "BOLT-10",
     .title = "Product Sales Analysis Report",
     .keyHeadings = {"Product", "Description"},
     .groupHeader = "ProductHeader",
     .groupFooter = "ProductFooter",
     .totalLine = "Product Total",
     .keysOf = productKeys,
     .detail = withLift("Lift %"),
     .footer = {{"Total%", "TotalProductPercent"}},
     .totals = periodTotals("MtdQty:2", true),
     .controlTotals = {{"YTD Quantity", "CTL:TY_SALES_QTY"},
                       {"YTD Gross", "CTL:TY_SALES_AMT"},
                       {"YTD Discount", "CTL:TY_SALES_DIS"},
                       {"YTD Net", "CTL:TY_SALES_NET"},
                       {"YTD Cost", "CTL:TY_SALES_COS"}},
     .rows = 2 + 1 + 2},
};

class ReportFiles : public ReportCompany {
  protected:
    // Plays the report's windows from a script, with the given target, file and range, and returns
    // the path of the file written. The case must be an element of kCases itself, not a copy,
    // because the file prefix comes from its address within the array.
    std::string write(const ReportCase& c, const char* target, const std::string& file) {
        // One file per report: the second would ask before replacing the first's.
        std::string path = folder_->file(std::to_string(&c - kCases) + "-" + file);
        Script script;
        script.set("REPORT:Target", target).set("REPORT:File", path).press("?OK");
        script.set(c.startField, c.from).set(c.endField, c.to);
        script.press("?Pause").answer(Button::No, "Email this Report?");
        ScriptedBackend face(std::move(script));
        // The backend is a local object reached through a global pointer, so the pointer is
        // cleared after the run, before the object goes out of scope.
        window::setBackend(&face);
        RunSummary summary = c.run({});
        window::setBackend(nullptr);
        EXPECT_THAT(face.problems(), ::testing::IsEmpty()) << target;
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        return path;
    }
};

TEST_F(ReportFiles, TableRowsCarryTheirGroupAndTheFiguresAsPrinted) {
    fill(3);
    for (const ReportCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The XML output is the reference. The report runs again for each table format, so the
        // comparison relies on the same fixture data giving the same figures in every run.
        auto bands = readXmlBands(readFile(write(c, "XML", "report.xml")));
        const std::pair<const char*, std::vector<TableRow>> tables[] = {
            {"CSV", readCsv(readFile(write(c, "CSV", "report.csv")))},
            {"XLSX", readXlsx(write(c, "XLSX", "report.xlsx"))},
        };
        for (const auto& [format, table] : tables) {
            SCOPED_TRACE(format);
            // This has to stop the test on failure, since the heading row is indexed right below.
            ASSERT_EQ(table.size(), c.rows + 1);
            const TableRow& headings = table[0];
            ASSERT_GE(headings.size(), c.keyHeadings.size() + 1);
            EXPECT_EQ(headings[0], "Line");
            for (std::size_t k = 0; k < c.keyHeadings.size(); ++k)
                EXPECT_EQ(headings[k + 1], c.keyHeadings[k]);
            auto cellOf = [&table](const TableRow& row, const std::string& heading) {
                return cellUnder(table, row, heading);
            };
            // Walk the print: each detail, group footer and report footer is one row.
            Keys group;
            // Row 0 holds the headings, so the first printed band is matched with row 1.
            std::size_t next = 1;
            for (const PrintedBand& band : bands) {
                // A group header has no row in the table. Its keys are kept and expected on each
                // row that follows, until the next header replaces them.
                if (band.name == c.groupHeader) {
                    group = c.keysOf(band);
                    continue;
                }
                bool detail = band.name == "Detail";
                bool footer = band.name == c.groupFooter;
                bool totals = band.name == "ReportFooter";
                if (!detail && !footer && !totals)
                    continue;
                SCOPED_TRACE("row " + std::to_string(next) + ", band " + band.name);
                ASSERT_LT(next, table.size());
                const TableRow& row = table[next++];
                // Total rows belong to no group and start without keys. Details and footers start
                // from a copy of the group's, so what a detail merges in does not leak into the
                // next row.
                Keys keys = totals ? Keys{} : group;
                if (detail)
                    keys.merge(c.keysOf(band));
                EXPECT_EQ(cellOf(row, "Line"), detail   ? ""
                                               : footer ? c.totalLine
                                                        : "Report Totals");
                // The page's group heading keeps 45 characters; the name column all.
                for (const std::string& heading : c.keyHeadings) {
                    // Looking up a heading that has no key yields an empty string. A customer
                    // footer therefore must leave Product and Description blank, while a product
                    // footer must fill both.
                    std::string cell = cellOf(row, heading);
                    if (heading == "Name")
                        cell = cell.substr(0, keys[heading].size());
                    EXPECT_EQ(cell, keys[heading]) << heading;
                }
                for (const auto& [heading, label] : detail   ? c.detail
                                                    : footer ? c.footer
                                                             : c.totals)
                    expectCellShows(cellOf(row, heading), band.values.at(label));
                // The control totals are printed in the same report footer band but take a table
                // row of their own, so this one band uses up two rows.
                if (totals && !c.controlTotals.empty()) {
                    ASSERT_LT(next, table.size());
                    const TableRow& control = table[next++];
                    EXPECT_EQ(cellOf(control, "Line"), "Control Totals");
                    for (const auto& [heading, label] : c.controlTotals)
                        expectCellShows(cellOf(control, heading), band.values.at(label));
                }
            }
            // Every table row must have been matched by a printed band, with none left over at the
            // end.
            EXPECT_EQ(next, table.size());
        }
    }
}

TEST_F(ReportFiles, TheSheetHeaderNamesTitleCompanyAndPeriod) {
    fill(3);
    for (const ReportCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string sheet = zipEntry(write(c, "XLSX", "report.xlsx"), "xl/worksheets/sheet1.xml");
        // The header is compared as it stands in the sheet's XML, where an ampersand is written
        // &amp;. The codes &L, &C and &R start the left, centre and right sections, here the
        // title, the company and the period.
        std::string header = "<oddHeader>&amp;L" + std::string(c.title) +
                             "&amp;CFixture Hardware Ltd&amp;RMTD September 30, 2025  YTD June "
                             "30, 2026</oddHeader>";
        EXPECT_THAT(sheet, ::testing::HasSubstr(header));
        // The range is checked only up to its first cell, because its end depends on the size of
        // the table.
        EXPECT_THAT(sheet, ::testing::HasSubstr("<autoFilter ref=\"A1:"));
        EXPECT_THAT(sheet, ::testing::HasSubstr("state=\"frozen\""));
    }
}

std::string golden(const std::string& name) {
    return std::string(SA_SOURCE_DIR) + "/tests/reports/golden/" + name;
}

// The group footers and report totals as the text output lays them out:
// rules on lines of their own, no bars below the last line.
TEST_F(ReportFiles, TextPagesMatchTheirGoldenFiles) {
    fill(3);
    // Parallel to kCases: the file at index i belongs to the case at index i.
    const char* const files[] = {"customer-analysis.txt", "product-sales-analysis.txt"};
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        std::string text = readFile(write(kCases[i], "Text", files[i]));
        // With SA_UPDATE_GOLDEN starting with 1, the golden file in the source tree is overwritten
        // first, and the comparison below then reads back the new text. The temporary stream
        // closes at the end of its statement, so the text is on file before it is read.
        const char* update = std::getenv("SA_UPDATE_GOLDEN");
        if (update && *update == '1')
            std::ofstream(golden(files[i]), std::ios::binary) << text;
        EXPECT_EQ(text, readFile(golden(files[i])));
    }
}

// Every "Page" line of a text, in order.
std::vector<std::string> pageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("Page") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The frame's page number ("n_2") widens to fit on a report of 150 pages.
TEST(PageNumbers, TheLastOfAHundredAndFiftyPagesPrintsWhole) {
    report::Layout l;
    l.title = "Long Report";
    l.pageForm = layout::pageForm();
    l.pageHeader =
        layout::pageHeader("Long Report", {{10, layout::kHeadingRow2, "Line", "StrCODE"}}, 1);
    l.pageFooter = layout::pageFooter("Note:  a long report");
    report::Band detail{.name = "Detail", .height = 8};
    detail.controls = {layout::value(10, 0, "Line", "N-12", "Line")};
    l.details = {detail};
    TempFolder folder;
    struct Case {
        report::Format format;
        const char* file;
    };
    for (const Case& c :
         {Case{report::Format::Pdf, "long.pdf"}, Case{report::Format::Text, "long.txt"}}) {
        SCOPED_TRACE(c.file);
        std::string path = folder.file(c.file);
        auto out = report::makeGenerator(c.format, path);
        // Kept up to date by the progress callback, which the engine is given by reference to this
        // variable, and read by the loop that feeds the records.
        int finished = 0;
        report::Engine engine(l, *out, {.progress = [&](const report::Progress& p) {
                                  finished = p.pages;
                                  return true;
                              }});
        // Details are fed until 149 pages are reported finished, so the test need not know how
        // many lines fit on a page. The finish call then has to bring the count to 150.
        for (int line = 1; finished < 149; ++line) {
            engine.record().set("Line", Decimal(line));
            engine.detail(engine.record());
        }
        ASSERT_EQ(engine.finish().pages, 150);
        std::string text = readFile(path);
        // A PDF cannot be searched as plain text, so the pdftotext program extracts it first and
        // must be installed where the test runs. The text format is read directly.
        if (c.format == report::Format::Pdf) {
            std::string plain = folder.file("long-pdf.txt");
            std::string command = "pdftotext -layout '" + path + "' '" + plain + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            text = readFile(plain);
        }
        auto pages = pageLines(text);
        ASSERT_EQ(pages.size(), 150u);
        // The indexes count from 0, so index 98 is page 99. The picks sit on both sides of the
        // step from two digits to three, plus the first and last page.
        const std::pair<std::size_t, const char*> numbers[] = {
            {0, "Page 1"}, {98, "Page 99"}, {99, "Page 100"}, {149, "Page 150"}};
        for (const auto& [index, shown] : numbers) {
            std::string line = pages[index];
            std::string squeezed;
            // Runs of spaces shrink to one and trailing ones are dropped, so "Page   100  "
            // compares as "Page 100" whatever the padding. The scan starts on the P of "Page", so
            // the string is not empty by the time its last character is examined.
            for (std::size_t i = line.find("Page"); i < line.size(); ++i)
                if (line[i] != ' ' || squeezed.back() != ' ')
                    squeezed += line[i];
            while (!squeezed.empty() && squeezed.back() == ' ')
                squeezed.pop_back();
            EXPECT_EQ(squeezed, shown);
        }
        // The whole text is searched, not just the four page lines picked above.
        EXPECT_EQ(text.find('#'), std::string::npos);
    }
}

}  // namespace
}  // namespace sa::reports::test
