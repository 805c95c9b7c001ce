// Chart controls as data: the scripted face records the figures it was
// shown, the batch face prints them as the window closes, and both see the
// labels and series names translated while the amounts stay exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/core/translation.h"
#include "platform/window/batch.h"
#include "platform/window/scripted.h"
#include "platform/window/window.h"

namespace {

using namespace sa::window;
using sa::Decimal;

Chart twoMonths(const char* title, const char* now, const char* before) {
    return {.title = title,
            .labels = {"Jul", "Aug"},
            .series = {{"This Year", {Decimal::parse(now), Decimal::parse("0.00")}},
                       {"Last Year", {Decimal::parse(before), Decimal::parse("-12.50")}}},
            .picture = "N$-14"};
}

// Opens a chart window, then shows a second chart on "Show", as a person
// choosing another subject would.
void runChartWindow() {
    // The names "?Show" and "?Close" used below come from the captions "&Show" and "&Close"
    // without the ampersand. The function returns once the window is closed, so the installed face
    // must press both buttons.
    Window w(WindowDesc("Sales Chart", "SalesChart")
                 .chart("?Chart", twoMonths("Company", "100.05", "99.95"))
                 .okButton("&Show")
                 .exitButton("&Close"));
    while (auto event = w.nextEvent()) {
        if (event->accepted("?Show"))
            w.setChart("?Chart", twoMonths("Customer 000007", "1234567.89", "0.01"));
        if (event->accepted("?Close"))
            w.close();
    }
}

class ChartFaces : public ::testing::Test {
  protected:
    // Runs after the test's local face is destroyed, so the global pointer to it is cleared here
    // along with the translation state.
    void TearDown() override {
        setBackend(nullptr);
        sa::setTranslationLanguage("");
        sa::setTranslationSource(nullptr);
    }
};

TEST_F(ChartFaces, TheTableHoldsEveryFigureExactly) {
    // Series become columns and labels become rows. The heading row starts with a tab because the
    // label column has no heading of its own.
    EXPECT_EQ(chartTable(twoMonths("Company", "100.05", "99.95")),
              "Company\n\tThis Year\tLast Year\nJul\t100.05\t99.95\nAug\t0.00\t-12.50\n");
    // A title alone makes no table: without figures the result is empty, not a lone title line.
    EXPECT_EQ(chartTable(Chart{.title = "Nothing"}), "");
}

TEST_F(ChartFaces, ScriptedFaceRecordsEachChartTranslated) {
    auto source = std::make_shared<sa::MapTranslationSource>();
    source->add("de", "", "This Year", "Dieses Jahr");
    // One translation is global and one belongs to this window, so both lookups are exercised.
    // "Jul" and "Last Year" have none and must stay as written.
    source->add("de", "SalesChart", "Aug", "Aug.");
    sa::setTranslationSource(source);
    sa::setTranslationLanguage("de");
    ScriptedBackend face(Script().press("&Show").press("&Close"));
    setBackend(&face);
    runChartWindow();
    EXPECT_TRUE(face.problems().empty());
    // Asked for after the window has closed; the face still holds the chart it was shown last.
    auto last = face.chart("?Chart");
    ASSERT_TRUE(last.has_value());
    Chart expected = twoMonths("Customer 000007", "1234567.89", "0.01");
    expected.labels[1] = "Aug.";
    expected.series[0].name = "Dieses Jahr";
    EXPECT_EQ(*last, expected);
    std::vector<std::string> lines;
    for (const auto& line : face.transcript()) {
        // A match at position 0 makes this a prefix test, which leaves the other transcript lines
        // out.
        if (line.rfind("chart ", 0) == 0)
            lines.push_back(line);
    }
    // Four lines for each of the two charts: title, headings, and one row per month. The title is
    // recorded without a leading tab, the headings with one.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "chart ?Chart: Company", "chart ?Chart: \tDieses Jahr\tLast Year",
                  "chart ?Chart: Jul\t100.05\t99.95", "chart ?Chart: Aug.\t0.00\t-12.50",
                  "chart ?Chart: Customer 000007", "chart ?Chart: \tDieses Jahr\tLast Year",
                  "chart ?Chart: Jul\t1234567.89\t0.01", "chart ?Chart: Aug.\t0.00\t-12.50"}));
}

TEST_F(ChartFaces, BatchPrintsTheChartAsTheWindowClosedWithIt) {
    std::FILE* out = std::tmpfile();
    BatchOptions options;
    options.listing = out;
    BatchBackend face(options);
    setBackend(&face);
    runChartWindow();
    // Repositioning is required between writing a stream and reading it, and it also takes the
    // reading back to the start.
    std::rewind(out);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    std::fclose(out);
    // Equality with the second chart alone shows that the first, "Company", was not printed when
    // it was replaced.
    EXPECT_EQ(text, chartTable(twoMonths("Customer 000007", "1234567.89", "0.01")));
    EXPECT_FALSE(face.failed());
}

}  // namespace
