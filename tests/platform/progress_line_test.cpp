// The progress line: what it says, and how often it says it.
#include "platform/core/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using sa::ProgressLine;
using namespace std::chrono_literals;

TEST(ProgressLine, RendersDoneOfTotalRateAndTimeLeft) {
    struct Case {
        const char* name;
        std::int64_t done, total;
        double seconds;
        const char* shown;
    };
    // Percentages are cut and the time left is rounded up: 10,000 of 351,080 is 2.85%, shown as
    // 2%, and the remaining 341,080 at 5,000 a second take 68.2 seconds, shown as 1:09. A finished
    // count shows no time left, and a total of 0 drops the total, the percentage and the time
    // left.
    for (const Case& c : {
             Case{"at the start", 0, 351080, 0.0, "Posting: 0 of 351,080 invoices (0%)"},
             Case{"under a tenth of a second: no rate yet", 500, 351080, 0.05,
                  "Posting: 500 of 351,080 invoices (0%)"},
             Case{"minutes left", 10000, 351080, 2.0,
                  "Posting: 10,000 of 351,080 invoices (2%), 5,000/s, 1:09 left"},
             Case{"hours left", 1, 100000, 1.0,
                  "Posting: 1 of 100,000 invoices (0%), 1/s, 27:46:39 left"},
             Case{"done", 351080, 351080, 70.0,
                  "Posting: 351,080 of 351,080 invoices (100%), 5,015/s"},
             Case{"no total", 1234567, 0, 1.0, "Posting: 1,234,567 invoices, 1,234,567/s"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgressLine::render("Posting", c.done, c.total, "invoices", c.seconds), c.shown);
    }
}

TEST(ProgressLine, AtMostTenLinesASecondAndTheLastAlways) {
    std::FILE* out = std::tmpfile();
    // The test moves this clock by hand, so the thousand updates span one second however fast the
    // machine is.
    ProgressLine::Clock::time_point now{};
    {
        // The line is destroyed at the end of this block, before the file is read, so what it
        // writes on closing is checked too.
        ProgressLine line(out, [&] { return now; });
        for (int i = 1; i <= 1000; ++i) {
            now += 1ms;  // one second for the thousand
            line.update("Report", i, 1000, "records");
        }
        line.text("Processing INHEAD 7");  // too soon after the last
    }
    std::rewind(out);
    std::string written;
    for (int c; (c = std::fgetc(out)) != EOF;)
        written += static_cast<char>(c);
    std::fclose(out);
    std::size_t lines = 0;
    for (std::size_t at = written.find('\r'); at != std::string::npos;
         at = written.find('\r', at + 1))
        ++lines;
    // Ten a second and the final one make eleven; the lower bound shows that the limit does not
    // swallow the regular updates.
    EXPECT_LE(lines, 11u) << written;
    EXPECT_GE(lines, 9u) << written;
    EXPECT_NE(written.find("1,000 of 1,000 records (100%)"), std::string::npos);
    EXPECT_EQ(written.find("INHEAD"), std::string::npos);
    EXPECT_EQ(written.back(), '\n');  // the line ends when the run does
}

TEST(ProgressLine, WritesNothingWithoutAStream) {
    ProgressLine line(nullptr);
    line.update("Report", 1, 2, "records");
    EXPECT_FALSE(line.open());
}

}  // namespace
