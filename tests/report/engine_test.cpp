// The engine against a generator that keeps what it is given.
#include <gtest/gtest.h>

#include <map>

#include "report/sample.h"

namespace sa::report {
namespace {

using testing::runSample;
using testing::sampleLayout;

// What is kept of one printed band. The texts are copies, so they can be read after the page is
// gone; two items with the same tag in one band would leave the later one's text.
struct Seen {
    int page;
    Role role;
    std::string element;
    std::map<std::string, std::string> texts;  // by tag
    std::map<std::string, bool> drawn;
};

// Stands in for a file format: it writes nothing and notes which calls the engine made and what
// each band held, for the tests to look up by element name.
class Recorder : public Generator {
  public:
    void begin(const Layout&, const DocumentInfo&) override { began = true; }
    void page(const Page& page) override {
        ++pages;
        for (const PrintedBand& band : page.bands) {
            Seen s{page.number, band.role, band.element, {}, {}};
            // Items that are not exported leave no entry, so a missing tag is how the tests
            // recognise a hidden control.
            for (const PrintedItem& item : band.items)
                if (item.exported) {
                    s.texts[item.control->tag] = item.text;
                    s.drawn[item.control->tag] = item.drawn;
                }
            bands.push_back(std::move(s));
        }
    }
    void finish() override { finished = true; }
    void abort() noexcept override { aborted = true; }

    // The bands of one element in printing order. The pointers lead into the bands vector, so they
    // hold only until another page is recorded; the tests call this once printing is over.
    std::vector<const Seen*> of(const std::string& element) const {
        std::vector<const Seen*> out;
        for (const Seen& s : bands)
            if (s.element == element)
                out.push_back(&s);
        return out;
    }

    bool began = false, finished = false, aborted = false;
    int pages = 0;
    std::vector<Seen> bands;
};

TEST(Engine, GroupsBreakOnPrintedLinesOnly) {
    Layout layout = sampleLayout();
    Recorder out;
    Result r = runSample(layout, out);
    EXPECT_EQ(r.outcome, Outcome::Done);
    // Fourteen lines of the first printed customer and ten of the other.
    EXPECT_EQ(r.lines, 24);
    EXPECT_TRUE(out.finished);
    EXPECT_FALSE(out.aborted);

    // Customer 2 has only skipped records: no header and no footer.
    auto headers = out.of("GroupHeader1");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0]->texts.at("Customer:2"), "000001: Acme Trading");
    EXPECT_EQ(headers[1]->texts.at("Customer:2"), "000003: Crane & Sons");

    // Footers show their group's last printed line and its own totals.
    auto footers = out.of("GroupFooter1");
    // The footers are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(footers.size(), 2u);
    EXPECT_EQ(footers[0]->texts.at("TotalCustomerPercent"), "25.00000%");
    EXPECT_EQ(footers[0]->texts.at("Lines"), "14");
    EXPECT_EQ(footers[0]->texts.at("MtdQty:2"), "105");  // 1 + ... + 14
    EXPECT_EQ(footers[1]->texts.at("TotalCustomerPercent"), "9.00000%");
    EXPECT_EQ(footers[1]->texts.at("Lines"), "10");
    EXPECT_EQ(footers[1]->texts.at("MtdQty:2"), "100");  // 1 + 3 + ... + 19

    // Product totals reset per product: P100 holds the first two lines.
    auto products = out.of("GroupFooter2");
    // Seven products under the first customer and four under the second, a footer for each.
    ASSERT_EQ(products.size(), 7u + 4u);
    EXPECT_EQ(products[0]->texts.at("ANS:PROCODE"), "P100");
    // The two P100 lines are 100.00 and 250.50; those of P101 are 19.99 and 1,234.56.
    EXPECT_EQ(products[0]->texts.at("MtdNet:4"), "$350.50");
    EXPECT_EQ(products[1]->texts.at("ANS:PROCODE"), "P101");
    EXPECT_EQ(products[1]->texts.at("MtdNet:4"), "$1,254.55");

    // The report totals sum printed lines only (no skipped 999.99 and the like).
    auto totals = out.of("ReportFooter");
    ASSERT_EQ(totals.size(), 1u);
    // The two customers' quantities together: 105 + 100.
    EXPECT_EQ(totals[0]->texts.at("MtdQty:3"), "205");
    EXPECT_EQ(totals[0]->texts.at("STRING1:2"), "Report Totals");
}

TEST(Engine, PagesRepeatHeadersAndNumberThemselves) {
    Layout layout = sampleLayout();
    Recorder out;
    Result r = runSample(layout, out);
    // With a single page nothing would be repeated, so the sample must fill at least two.
    ASSERT_GE(r.pages, 2);
    EXPECT_EQ(out.pages, r.pages);
    auto headers = out.of("PageHeader");
    auto footers = out.of("PageFooter");
    ASSERT_EQ(static_cast<int>(headers.size()), r.pages);
    ASSERT_EQ(static_cast<int>(footers.size()), r.pages);
    for (int i = 0; i < r.pages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(headers[i]->page, i + 1);
        EXPECT_EQ(headers[i]->texts.at("CTL:CONAME"), "Sample Company Ltd");
        EXPECT_EQ(footers[i]->texts.at("String49"), std::to_string(i + 1));
        // Off-page text: exported, never drawn.
        EXPECT_EQ(headers[i]->texts.at("String4"), "SYSTEM DATE");
        EXPECT_FALSE(headers[i]->drawn.at("String4"));
    }
    // Each page ends with its footer and holds no band below it.
    for (std::size_t i = 1; i < out.bands.size(); ++i)
        if (out.bands[i - 1].role == Role::PageFooter) {
            EXPECT_NE(out.bands[i].page, out.bands[i - 1].page);
        }
}

TEST(Engine, HiddenControlsAreNeverExported) {
    Layout layout = sampleLayout();
    Recorder out;
    runSample(layout, out);
    for (const Seen* d : out.of("Detail"))
        EXPECT_EQ(d->texts.count("MtdCos"), 0u);
}

TEST(Engine, HideAtRunTimeLastsForTheRun) {
    Layout layout = sampleLayout();
    Recorder out;
    Engine engine(layout, out);
    // Hidden before the first line is printed, so the control is missing from the details from the
    // start.
    EXPECT_EQ(engine.hide("MtdQty"), 1);
    Record& r = engine.record();
    r.set("ANS:SUPCUSNO", "000001").set("MtdQty", Decimal(3));
    engine.detail(r);
    engine.finish();
    for (const Seen* d : out.of("Detail"))
        EXPECT_EQ(d->texts.count("MtdQty"), 0u);
}

TEST(Engine, ValuesTooWideForTheirPicturePrintAsHashes) {
    struct Case {
        const char* name;
        const char* value;
        const char* picture;
        const char* printed;
    };
    // The row of hashes is as long as the picture is wide: ten for N-10.4, twelve for N-12B.
    // 4,999,900.0000 needs fourteen characters and so cannot fit in ten, while 50.0000 can.
    const Case cases[] = {
        {"margin of 4,999,900 %", "4999900.0000", "N-10.4~%~B", "##########"},
        {"fits", "50.0000", "N-10.4~%~B", "50.0000%"},
        {"zero is blank", "0", "N-10.4~%~B", ""},
        {"15 digits kept", "123456789.12345", "N-18.5", "123,456,789.12345"},
        {"a text that is not a number", "abc", "N-12B", "############"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        layout.details = {Band{.height = 5,
                               .controls = {{.kind = Kind::Value,
                                             .width = 30,
                                             .field = "v",
                                             .picture = c.picture,
                                             .tag = "v"}}}};
        Recorder out;
        Engine engine(layout, out);
        Record& r = engine.record();
        // This one value is stored as text under a numeric picture; the others are parsed as
        // decimals, which keeps the 15 digits exact.
        if (std::string(c.name) == "a text that is not a number")
            r.set("v", std::string(c.value));
        else
            r.set("v", Decimal::parse(c.value));
        EXPECT_TRUE(engine.detail(r));
        engine.finish();
        auto d = out.of("Detail");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0]->texts.at("v"), c.printed);
    }
}

TEST(Engine, CancelDiscardsTheOutput) {
    Layout layout = sampleLayout();
    Recorder out;
    int calls = 0;
    // The callback answers whether to go on: it says yes until the first page is counted, then no.
    // The run must then end with abort and without finish, which is how a generator learns to drop
    // its output.
    Result r = runSample(layout, out, {.progress = [&](const Progress& p) {
                             ++calls;
                             return p.pages < 1;
                         }});
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(out.aborted);
    EXPECT_FALSE(out.finished);
}

TEST(Engine, CancelFromAnotherThreadsFlag) {
    Layout layout = sampleLayout();
    Recorder out;
    // The flag is already set when the run begins, so it stops before a line is counted. The
    // engine is given its address, so the flag has to outlive the run.
    std::atomic<bool> stop{true};
    Result r = runSample(layout, out, {.cancel = &stop});
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(out.aborted);
}

TEST(Engine, ABadPictureNamesItsControl) {
    Layout layout;
    layout.details = {
        Band{.height = 5,
             .controls = {{.kind = Kind::Value, .field = "v", .picture = "Q9", .tag = "MtdQty"}}}};
    Recorder out;
    try {
        // Pictures are checked when the engine is built, before a record is seen, so a bad one
        // shows up even in a report without lines.
        Engine engine(layout, out);
        FAIL() << "no error";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find("MtdQty"), std::string::npos) << e.what();
    }
}

TEST(Engine, AnEmptyReportStillHasItsPage) {
    Layout layout = sampleLayout();
    Recorder out;
    Engine engine(layout, out);
    // Finishing without a detail line still prints one page with the report footer, but opens no
    // group.
    Result r = engine.finish();
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(out.of("GroupHeader1").empty());
    EXPECT_EQ(out.of("ReportFooter").size(), 1u);
}

TEST(Engine, AnEmptyReportsHeaderShowsWhatTheProcedureSet) {
    Layout layout = sampleLayout();
    Recorder out;
    Engine engine(layout, out);
    // No detail line ever passes this record on, so the header has to take its value from the
    // engine's own record when finish prints the page.
    engine.record().set("CTL:CONAME", std::string("Harbour Traders"));
    engine.finish();
    auto headers = out.of("PageHeader");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0]->texts.at("CTL:CONAME"), "Harbour Traders");
}

}  // namespace
}  // namespace sa::report

namespace sa::report {
namespace {

TEST(Engine, DatesAndTextsThroughTheirPictures) {
    Layout layout;
    // Lower-case picture letters work like capitals: n06 fills with zeros to six digits and s5
    // keeps the first five characters. The last control has neither a picture nor a value and
    // prints as an empty text.
    layout.details = {Band{.height = 5,
                           .controls = {
                               {.kind = Kind::Value, .field = "d", .picture = "D18", .tag = "d"},
                               {.kind = Kind::Value, .field = "s", .picture = "d17", .tag = "s"},
                               {.kind = Kind::Value, .field = "n", .picture = "n06", .tag = "n"},
                               {.kind = Kind::Value, .field = "t", .picture = "s5", .tag = "t"},
                               {.kind = Kind::Value, .field = "u", .tag = "u"},
                           }}};
    Recorder out;
    Engine engine(layout, out);
    Record& r = engine.record();
    r.setDate("d", dayNumber(2024, 6, 30)).setDate("s", kNoDate);
    r.set("n", Decimal(42)).set("t", "Crane & Sons");
    engine.detail(r);
    engine.finish();
    auto d = out.of("Detail");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->texts.at("d"), "June 30, 2024");
    EXPECT_EQ(d[0]->texts.at("s"), "");  // no date prints blank
    EXPECT_EQ(d[0]->texts.at("n"), "000042");
    EXPECT_EQ(d[0]->texts.at("t"), "Crane");
    EXPECT_EQ(d[0]->texts.at("u"), "");  // never set
}

// Keeps a copy of the last page it was given, for a test that reads the page's measures and not
// its bands.
class PageSize : public Generator {
  public:
    void begin(const Layout&, const DocumentInfo&) override {}
    void page(const Page& p) override { last = p; }
    void finish() override {}
    void abort() noexcept override {}
    Page last;
};

TEST(Engine, UnitsScaleToThePaper) {
    struct Case {
        const char* name;
        Paper paper;
        Orientation orientation;
        double unitMm;
        double heightUnits;
    };
    // The printable area is the paper less 12 mm each way, and its width is shared out as 285
    // units. A4 landscape gives 297 - 12 = 285 mm, one a unit. A3 landscape gives 408 mm, so a
    // unit is 1.43 mm and the 285 mm of height hold 199.1 units.
    const Case cases[] = {
        {"A4 landscape: a unit is a millimetre", Paper::A4, Orientation::Landscape, 1.0, 198.0},
        {"A3 landscape", Paper::A3, Orientation::Landscape, 408.0 / 285, 285.0 * 285 / 408},
        {"A4 portrait", Paper::A4, Orientation::Portrait, 198.0 / 285, 285.0 * 285 / 198},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout{.paper = c.paper, .orientation = c.orientation};
        PageSize out;
        Engine engine(layout, out);
        engine.finish();
        EXPECT_NEAR(out.last.unitMm, c.unitMm, 1e-9);
        EXPECT_NEAR(out.last.heightUnits, c.heightUnits, 1e-9);
        EXPECT_DOUBLE_EQ(out.last.widthUnits, 285);
    }
}

}  // namespace
}  // namespace sa::report

namespace sa::report {
namespace {

// A page footer's total covers its own page; the report footer's, the run.
TEST(Engine, PageTotalsResetPerPage) {
    // The same field is summed over two spans at once: the page footer's totals start again on
    // each page while the report footer's runs through. Ten lines fall 4, 4 and 2 to a page.
    Layout layout;
    layout.pageFooter = {
        .height = 10,
        .controls = {
            {.kind = Kind::Value, .field = "v", .total = Total::Sum, .tag = "PageSum"},
            {.kind = Kind::Value, .field = "v", .total = Total::Count, .tag = "PageCount"}}};
    // The height sets the page breaks: 198 units less the footer's 10 leave 188, which is 4 x 47
    // exactly, so a fourth line must still fit when no room is left over.
    layout.details = {
        Band{.height = 47, .controls = {{.kind = Kind::Value, .field = "v", .tag = "v"}}}};
    layout.reportFooter = {
        .height = 5,
        .controls = {{.kind = Kind::Value, .field = "v", .total = Total::Sum, .tag = "All"}}};
    Recorder out;
    Engine engine(layout, out);
    Record& r = engine.record();
    for (int i = 1; i <= 10; ++i) {
        r.set("v", Decimal(i));
        engine.detail(r);
    }
    Result result = engine.finish();
    // 188 units of room a page: four lines of 47 each.
    ASSERT_EQ(result.pages, 3);
    auto footers = out.of("PageFooter");
    ASSERT_EQ(footers.size(), 3u);
    EXPECT_EQ(footers[0]->texts.at("PageSum"), "10");  // 1 + 2 + 3 + 4
    EXPECT_EQ(footers[0]->texts.at("PageCount"), "4");
    EXPECT_EQ(footers[1]->texts.at("PageSum"), "26");  // 5 .. 8
    EXPECT_EQ(footers[2]->texts.at("PageSum"), "19");  // 9, 10
    EXPECT_EQ(footers[2]->texts.at("PageCount"), "2");
    // The three page sums together: 10 + 26 + 19.
    EXPECT_EQ(out.of("ReportFooter")[0]->texts.at("All"), "55");
}

}  // namespace
}  // namespace sa::report
