// The report frame through the scripted face: paused start, pause and
// restart, cancel, the defaults and their messages, range values, the
// e-mail question and the mail itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "mail/helpers.h"
#include "mail/smtp_stand_in.h"
#include "platform/mail/smtp.h"
#include "platform/window/batch.h"
#include "reports/fixture.h"
#include "reports/rpt_customer_analysis.h"
#include "reports/rpt_customer_summary.h"
#include "support/cups_server.h"

namespace sa::reports::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using window::Button;
using window::Script;
using window::ScriptedBackend;

// A text must match in full. Tests that know only the beginning of a message search shown_
// themselves.
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class FrameTest : public ReportCompany {
  protected:
    // The capabilities are set before the report starts, since they decide which questions and
    // notices it gives; the default ones stand for a desktop. Problems and shown texts are copied
    // out of the local face for the checks, and the backend pointer is cleared before that face is
    // destroyed.
    RunSummary run(Script script, FrameOptions options = {}, window::Capabilities can = {}) {
        ScriptedBackend face(std::move(script));
        face.setCapabilities(can);
        window::setBackend(&face);
        RunSummary summary = runCustomerAnalysis(std::move(options));
        window::setBackend(nullptr);
        problems_ = face.problems();
        shown_ = face.shown();
        return summary;
    }
    // This answers only the target dialog and leaves the report paused at its criteria. The caller
    // adds the rest: range values, "?Pause" to start or "?Cancel" to leave, and answers to the
    // questions that follow.
    Script target(const std::string& format, const std::string& path) {
        Script script;
        script.set("REPORT:Target", format).set("REPORT:File", path).press("?OK");
        return script;
    }
    std::vector<std::string> problems_, shown_;
};

// The script leaves while the report is still paused at its start. The company is filled, so a
// read count of 0 shows that no record was touched, not that there was none.
TEST_F(FrameTest, CancelBeforeProceedReadsNothingWritesNothingAsksNothing) {
    fill();
    std::string path = folder_->file("ca.xml");
    RunSummary summary = run(target("XML", path).press("?Cancel"));
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_FALSE(summary.started);
    EXPECT_EQ(summary.read, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(has(shown_, "Email this Report?"));
    EXPECT_EQ(globalResponse(), Response::RequestCancelled);
}

// Here the dialog itself is left, before a target is chosen, and the criteria window must not stay
// open behind it: the script holds no further step to close it.
TEST_F(FrameTest, CancellingTheTargetDialogEndsAtOnce) {
    fill();
    Script script;
    script.press("&Cancel");
    RunSummary summary = run(script);
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_FALSE(summary.started);
    EXPECT_EQ(globalResponse(), Response::RequestCancelled);
}

TEST_F(FrameTest, PauseAndRestartGoOnFromTheSameRecord) {
    fill();
    std::string whole = folder_->file("whole.xml");
    // An uninterrupted run gives the counts and the file that the paused run has to reproduce.
    RunSummary reference =
        run(target("XML", whole).press("?Pause").answer(Button::No, "Email this Report?"));
    ASSERT_EQ(reference.outcome, report::Outcome::Done);

    std::string paused = folder_->file("paused.xml");
    Script script = target("XML", paused);
    // The first press starts the run, the second holds it after two ticks and the third lets it go
    // on. Five ticks pass while it is held. With one record per tick the hold falls in the middle
    // of the data, where a restart from the beginning or a skipped record would change the counts
    // or the file.
    script.press("?Pause").timer(2).press("?Pause").timer(5).press("?Pause");
    script.answer(Button::No, "Email this Report?");
    RunSummary summary = run(script, {.recordsPerTick = 1});
    EXPECT_THAT(problems_, IsEmpty());
    ASSERT_EQ(summary.outcome, report::Outcome::Done);
    EXPECT_EQ(summary.read, reference.read);
    EXPECT_EQ(summary.printed, reference.printed);
    // Equal counts alone would not show a line printed twice in place of another, so the two files
    // are compared byte for byte.
    EXPECT_EQ(readFile(paused), readFile(whole));
    // Starts as "Proceed", runs as "Pause", held as "Restart".
    auto proceed = std::find(shown_.begin(), shown_.end(), "Proceed");
    // Each search starts where the one before ended, so the three labels must appear in this
    // order. If one is missing, the later searches also end at the end of the list and the check
    // below fails.
    auto pause = std::find(proceed, shown_.end(), "Pause");
    auto restart = std::find(pause, shown_.end(), "Restart");
    EXPECT_NE(restart, shown_.end());
    EXPECT_EQ(globalResponse(), Response::RequestCompleted);
}

TEST_F(FrameTest, CancelMidRunKeepsTheOldFileAndAsksNoQuestion) {
    fill();
    std::string path = folder_->file("ca.xml");
    {
        std::ofstream old(path);
        old << "yesterday's complete report";
    }
    Script script = target("XML", path);
    // The Yes answers the question about replacing the old file, so the user has already agreed to
    // lose it. Two ticks of one record each then give the read count of 2 before the cancel, and
    // the old content must still be there.
    script.press("?Pause").answer(Button::Yes).timer(2).press("?Cancel");
    RunSummary summary = run(script, {.recordsPerTick = 1});
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_TRUE(summary.started);
    EXPECT_EQ(summary.outcome, report::Outcome::Cancelled);
    EXPECT_EQ(summary.read, 2);
    EXPECT_EQ(readFile(path), "yesterday's complete report");
    EXPECT_FALSE(has(shown_, "Email this Report?"));
    EXPECT_EQ(globalResponse(), Response::RequestCancelled);
}

TEST_F(FrameTest, DefaultsAndTheirMessages) {
    // The expected print count shows which defaults were used, since it depends on the year and on
    // the range end that the report found by itself.
    struct Case {
        const char* name;
        bool periods;
        std::vector<int> customers;
        const char* message;  // expected, or empty for none
        long printed;
    };
    // In the first case the five current customer rows print, and so does the row of number
    // 1000000, which finds no customer and joins as 0: 6 lines. In the last case the end is 7. The
    // rows of 200 (two), 1500 and 4242 join as 0 and print with the row of 7, while 1000000 is now
    // a real customer outside the range: 5 lines.
    const Case cases[] = {
        {"year and range end found", true, {7, 200, 1500}, "", 6},
        {"no ANPERIOD: a warning, a blank year, nothing read",
         false,
         {7, 200, 1500},
         "No Analysis periods found",
         0},
        {"no customer: the range end stays blank", true, {}, "Last Customer Not Found", 0},
        // Lines of missing customers join as number 0 and stay inside 0 to 7.
        {"a number above 999999 is not the default end", true, {7, 1000000}, "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writeControl(3);
        if (c.periods)
            writePeriod("202606");
        for (int number : c.customers)
            writeCustomer(number, "Customer", "C");
        writeProduct("BOLT-10", "Bolt");
        for (const auto& row : fixtureRows())
            writeAnalysis(row);
        // This row is added to the fixture's own in each case. Whether it prints depends on
        // whether customer 1000000 exists.
        writeAnalysis(formulaRow("202606", "C", 1000000, "BOLT-10", 9));
        std::string path = folder_->file("ca.xml");
        RunSummary summary =
            run(target("XML", path).press("?Pause").answer(Button::No, "Email this Report?"));
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        // An empty message stands for a case that expects none, so only the others are looked up.
        if (*c.message) {
            EXPECT_TRUE(has(shown_, c.message));
        }
        // Where periods exist the warning must be absent; the case without periods is covered by
        // the check above.
        EXPECT_FALSE(has(shown_, "No Analysis periods found") && c.periods);
        EXPECT_EQ(summary.printed, c.printed);
        if (!c.periods) {
            EXPECT_EQ(summary.read, 0);
        }
    }
}

// The year list a person opens holds every analysis year, latest first.
TEST_F(FrameTest, TheYearListHoldsEveryPeriodLatestFirst) {
    // The lists cover a single year, three years written out of order and no year at all. The last
    // must give an empty list and not a blank row.
    for (const auto& periods :
         std::vector<std::vector<std::string>>{{"202606"}, {"202406", "202606", "202506"}, {}}) {
        SCOPED_TRACE(periods.size());
        TearDown();
        SetUp();
        writeControl(3);
        for (const auto& eoy : periods)
            writePeriod(eoy);
        // The list is read from the transcript of the window, so the report can be cancelled
        // without a run.
        ScriptedBackend face(target("XML", folder_->file("a.xml")).press("?Cancel"));
        window::setBackend(&face);
        runCustomerAnalysis({});
        window::setBackend(nullptr);
        std::vector<std::string> listed;
        for (const auto& line : face.transcript()) {
            // The prefix is 17 characters long, and what follows it is the year as the list shows
            // it. A change to the label must change the number as well.
            if (line.rfind("row ?LOC:Period: ", 0) == 0)
                listed.push_back(line.substr(17));
        }
        std::vector<std::string> latestFirst = periods;
        // Sorting through reverse iterators puts the largest text first. All the texts have six
        // digits with the year in front, so text order is also date order.
        std::sort(latestFirst.rbegin(), latestFirst.rend());
        EXPECT_EQ(listed, latestFirst);
    }
}

TEST_F(FrameTest, WarningOfNoPeriodsHasItsCaption) {
    // The caption is recorded in shown_ just before the text of its message, which is why the
    // entry before the match is compared.
    fill(3, /*periods=*/false);
    run(target("XML", folder_->file("a.xml")).press("?Cancel"));
    auto at = std::find(shown_.begin(), shown_.end(), "No Analysis periods found");
    ASSERT_NE(at, shown_.end());
    EXPECT_EQ(*(at - 1), "Warning");
}

TEST_F(FrameTest, RangeValuesAreWholeNumbersNamedWhenRefused) {
    // The refusal is compared as the beginning of the message, so wording that follows it is free
    // to change.
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"letters", "12a", "1500", "The From: value \"12a\" is not a customer number"},
        {"a fraction", "1", "15.5", "The To: value \"15.5\" is not a customer number"},
        {"above 999999", "1", "1000000", "The To: value \"1000000\" is not a customer number"},
        {"negative", "-1", "1500", "The From: value \"-1\" is not a customer number"},
        {"blank start counts as 0", "", "1500", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fill();
        Script script = target("XML", folder_->file("ca.xml"));
        script.set("STARTCUSTOMER", c.from).set("ENDCUSTOMER", c.to).press("?Pause");
        // A refused value must leave the window open with nothing run. The script then enters 1 to
        // 1500 and starts again; if the first press had started the run, these steps would no
        // longer fit.
        if (*c.refusal) {
            // Still paused: the criteria can be put right.
            script.set("STARTCUSTOMER", "1").set("ENDCUSTOMER", "1500").press("?Pause");
        }
        script.answer(Button::No, "Email this Report?");
        RunSummary summary = run(script);
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        bool refused = std::any_of(shown_.begin(), shown_.end(), [](const std::string& s) {
            return s.find("is not a customer number") != std::string::npos;
        });
        // This looks for the common part of the messages, so an accepted case fails on a refusal
        // of either field, not just on one expected text.
        EXPECT_EQ(refused, *c.refusal != '\0');
        if (*c.refusal) {
            EXPECT_TRUE(std::any_of(shown_.begin(), shown_.end(), [&](const std::string& s) {
                return s.rfind(c.refusal, 0) == 0;
            }));
            EXPECT_EQ(summary.printed, 4);  // 1 to 1500: customers 7, 200 (twice) and 1500
        } else {
            EXPECT_EQ(summary.printed, 5);  // with the line of the missing customer (0)
        }
    }
}

// Leaving a range field with a number that no customer has opens the list of customers; a number
// that exists does not. The print count shows which value the field held afterwards.
TEST_F(FrameTest, ARangeValueThatNamesNoCustomerOpensThePickList) {
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        long printed;
    };
    // The list holds 7, 200 and 1500 and counts from 0, so row 1 is customer 200 and row 0 is
    // customer 7. Closing the list empties the field, and a blank start counts as 0: the range is
    // 0 to 1500 again with 5 lines, including the line of the missing customer.
    const Case cases[] = {
        {"entering From: 300, choosing 200",
         [](Script& s) {
             s.set("STARTCUSTOMER", "300").enter("?STARTCUSTOMER");
             s.pick("?List", 1).press("?Select");
         },
         3},  // 200 twice, 1500
        {"entering From: 300, closing the list clears it",
         [](Script& s) { s.set("STARTCUSTOMER", "300").enter("?STARTCUSTOMER").press("&Close"); },
         5},
        {"entering From: 200 names a customer: no list",
         [](Script& s) { s.set("STARTCUSTOMER", "200").enter("?STARTCUSTOMER"); }, 3},
        {"the ... button of To: choosing 7",
         [](Script& s) { s.press("?LookupEnd").pick("?List", 0).press("?Select"); },
         2},  // the missing customer (0) and 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fill();
        Script script = target("XML", folder_->file("ca.xml"));
        // The steps must come after the target dialog and before "?Pause", while the criteria can
        // still be edited.
        c.steps(script);
        script.press("?Pause").answer(Button::No, "Email this Report?");
        RunSummary summary = run(script);
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_EQ(summary.printed, c.printed);
    }
}

TEST_F(FrameTest, TheEmailQuestionFollowsAFileRunOnly) {
    fill();
    run(target("XML", folder_->file("a.xml"))
            .press("?Pause")
            .answer(Button::No, "Email this Report?"));
    EXPECT_THAT(problems_, IsEmpty());
    auto at = std::find(shown_.begin(), shown_.end(), "Email this Report?");
    ASSERT_NE(at, shown_.end());
    // The caption names a PDF although this run wrote XML; the text is the same for both.
    EXPECT_EQ(*(at - 1), "PDF File Attachment");

    // A printer that cannot be reached, printed on from the preview: the
    // failure is shown, nothing asked.
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    Script printer;
    printer.set("REPORT:Target", "Printer").set("REPORT:Queue", "nowhere").press("?OK");
    // The tick lets the run finish its pages and open the preview, and only the "&Print" there
    // reaches for the printer.
    printer.press("?Pause").timer(1).press("&Print");
    RunSummary summary = run(printer);
    unsetenv("CUPS_SERVER");
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_TRUE(has(shown_, "Print Preview"));
    EXPECT_FALSE(has(shown_, "Email this Report?"));
    // The failed flag is what separates this from a user who leaves the preview: both end as
    // cancelled.
    EXPECT_EQ(summary.outcome, report::Outcome::Cancelled);
    EXPECT_TRUE(summary.failed);
}

// A printer run at the desktop shows its pages first; "Print" opens the
// print dialog, whose printer gets the pages, and a cancelled dialog goes
// back to them. With "Print to: Printer" the dialog comes at "Proceed"
// instead, and a cancelled one leaves the run paused. The printer asks
// nothing about mail, and is where the report's next run starts.
TEST_F(FrameTest, ThePrintDialogChoosesThePrinterBeforeAnyPagePrints) {
    fill();
    // The server is private to the test and has two queues. The target dialog names the first and
    // the print dialog the second, so a job on the wrong one shows up. Without the programs it
    // needs the test is skipped.
    sa::test::PrivateCups cups({"sa-first", "sa-second"});
    if (!cups.missing().empty())
        GTEST_SKIP() << cups.missing();
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    const window::PrintChoice second{"sa-second", 1};
    struct Case {
        const char* name;
        RunSummary (*procedure)(FrameOptions);
        std::function<void(Script&)> steps;
        // The answers are used in order, and an empty one stands for a cancelled dialog.
        std::vector<std::optional<window::PrintChoice>> dialog;  // the print dialog's answers
        bool previewed;
        bool printed;  // on sa-second
    };
    const std::vector<Case> cases = {
        {"preview, dialog cancelled, then printed",
         runCustomerAnalysis,
         [](Script& s) { s.press("?Pause").timer(1).press("&Print").press("&Print"); },
         {std::nullopt, second},
         true,
         true},
        {"preview left",
         runCustomerAnalysis,
         [](Script& s) { s.press("?Pause").timer(1).press("&Cancel"); },
         {},
         true,
         false},
        {"print to printer, dialog cancelled, then printed",
         runCustomerSummary,
         [](Script& s) {
             // The first "?Pause" opens the print dialog, which is cancelled and leaves the run
             // paused. The second opens it again, and this time it returns sa-second.
             s.set("RPT:SELDEVICE", "Printer").press("?Pause").press("?Pause").timer(1);
         },
         {std::nullopt, second},
         false,
         true},
    };
    // The server keeps its jobs from case to case, so the expected count is a running sum: 1 after
    // the first case, still 1 after the second and 2 after the third.
    int printedJobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        // The summary report opens this window before its target dialog, so its script needs one
        // step more at the front.
        if (c.procedure == runCustomerSummary)
            script.press("&OK");  // the selection window
        script.set("REPORT:Target", "Printer").set("REPORT:Queue", "sa-first").press("?OK");
        c.steps(script);
        ScriptedBackend face(script);
        face.setChosenPrinters(c.dialog);
        window::setBackend(&face);
        RunSummary summary = c.procedure({});
        window::setBackend(nullptr);
        EXPECT_THAT(face.problems(), IsEmpty());
        EXPECT_TRUE(face.finished());
        const auto transcript = face.transcript();
        // Each opening of the dialog must start on the queue from the target dialog, also after a
        // cancelled one. The case that leaves the preview has no answers and must not open it.
        EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "choose printer: sa-first"),
                  static_cast<long>(c.dialog.size()));
        EXPECT_EQ(has(face.shown(), "Print Preview"), c.previewed);
        if (c.previewed) {
            // A preview window without pages would pass the check on its title, so the page list
            // must also be present and not empty.
            auto pages = std::find_if(transcript.begin(), transcript.end(), [](const auto& line) {
                return line.rfind("pages ?Pages: ", 0) == 0;
            });
            ASSERT_NE(pages, transcript.end());
            EXPECT_NE(*pages, "pages ?Pages: 0");
        }
        EXPECT_FALSE(has(face.shown(), "Email this Report?"));
        EXPECT_FALSE(summary.failed);
        // Leaving the preview ends as cancelled without being a failure, since the user chose not
        // to print.
        EXPECT_EQ(summary.outcome, c.printed ? report::Outcome::Done : report::Outcome::Cancelled);
        printedJobs += c.printed ? 1 : 0;
        EXPECT_EQ(cups.jobs("sa-second", printedJobs), printedJobs);
    }
    EXPECT_EQ(cups.printed("sa-second").rfind("%PDF-", 0), 0u);
    // The first queue was only ever the starting value of the dialog, so no page may have gone
    // there.
    EXPECT_EQ(cups.jobs("sa-first"), 0);

    // The next run's dialog starts on the printer the report printed on last.
    ScriptedBackend next(Script().set("REPORT:Target", "Printer").press("?OK").press("?Cancel"));
    window::setBackend(&next);
    runCustomerAnalysis({});
    window::setBackend(nullptr);
    EXPECT_THAT(next.problems(), IsEmpty());
    EXPECT_THAT(next.transcript(), Contains("value ?REPORT:Queue: sa-second"));
    unsetenv("CUPS_SERVER");
}

TEST_F(FrameTest, TheDefaultPathIsBuiltOnceWithASeparator) {
    fill();
    // The folder without a trailing separator still gives a path inside it.
    RunSummary summary = run(target("PDF", "").press("?Pause").answer(Button::No));
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_EQ(summary.output, folder_->file("SA_CustomerAnalysis2024_03_07.pdf"));
    EXPECT_TRUE(std::filesystem::exists(summary.output));
    // Both forms of the folder must give a single separator, and months and days take two digits.
    // HTML output is a folder of pages, so its name ends in _HTML and has no extension.
    EXPECT_EQ(defaultOutputPath("/docs/", "SA_CustomerAnalysis", dayNumber(2024, 3, 7),
                                report::Format::Xml),
              "/docs/SA_CustomerAnalysis2024_03_07.xml");
    EXPECT_EQ(defaultOutputPath("/docs", "S", dayNumber(2024, 12, 1), report::Format::Html),
              "/docs/S2024_12_01_HTML");
}

// At the desktop a report whose file the user left blank says where it went.
TEST_F(FrameTest, ABlankFileSaysWhereTheReportWentAtTheDesktop) {
    fill();
    struct Case {
        const char* format;
        std::string file;
        std::string notice;  // "" for none
    };
    // The second case names its file, so the user already knows where it is and no notice may
    // appear.
    const std::vector<Case> cases = {
        {"PDF", "", "Written to " + folder_->file("SA_CustomerAnalysis2024_03_07.pdf")},
        {"XML", folder_->file("named.xml"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        run(target(c.format, c.file).press("?Pause").answer(Button::No));
        EXPECT_THAT(problems_, IsEmpty());
        bool noticed = false;
        for (const auto& text : shown_)
            noticed = noticed || text.rfind("Written to ", 0) == 0;
        // The first check looks for a notice of any path, so a wrong path cannot pass as no
        // notice; the second asks for the exact one.
        EXPECT_EQ(noticed, !c.notice.empty());
        if (!c.notice.empty()) {
            EXPECT_TRUE(has(shown_, c.notice));
        }
    }
}

// The target dialog starts on the target last chosen for the report at a
// desktop (a run nobody watches leaves it alone) and shows where a blank
// File goes for the target shown.
TEST_F(FrameTest, TheTargetDialogRemembersTheDesktopsChoiceAndShowsTheDefaultFile) {
    fill();
    // This face cannot ask and delivers its files as a stream, which makes it the run nobody
    // watches.
    const window::Capabilities batch{
        .canAsk = false, .replacesFiles = true, .files = window::FileDelivery::Stream};
    struct Step {
        const char* chosen;  // "" chooses nothing: OK on what the dialog shows
        window::Capabilities can;
        const char* shownFirst;
    };
    // The steps share one company and must stay in this order, because each expects what the
    // earlier ones left behind. XML chosen in the second step shows in the third; PDF chosen in
    // batch in the fourth does not show in the fifth, which still starts on XML.
    const std::vector<Step> steps = {
        {"", {}, "Printer"},   {"XML", {}, "Printer"}, {"", {}, "XML"},
        {"PDF", batch, "XML"}, {"", {}, "XML"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.chosen) + " then " + step.shownFirst);
        Script script;
        if (*step.chosen)
            script.set("REPORT:Target", step.chosen);
        // The report is cancelled after the dialog, so the choice must be remembered at "?OK" and
        // not at the end of a run.
        script.press("?OK").press("?Cancel");
        ScriptedBackend face(script);
        face.setCapabilities(step.can);
        window::setBackend(&face);
        runCustomerAnalysis({});
        window::setBackend(nullptr);
        std::string first;
        // Only the first value counts, since a target set by the script would be recorded later
        // under the same label. The prefix is 22 characters long.
        for (const auto& line : face.transcript()) {
            if (first.empty() && line.rfind("value ?REPORT:Target: ", 0) == 0)
                first = line.substr(22);
        }
        EXPECT_EQ(first, step.shownFirst);
        const std::string blank =
            "text ?FileDefault: Blank: " + folder_->file("SA_CustomerAnalysis2024_03_07.") +
            (std::string(step.shownFirst) == "XML" ? "xml" : "");
        // The hint is checked only where the dialog opens on XML. With Printer there is no file
        // extension to expect.
        if (std::string(step.shownFirst) == "XML") {
            EXPECT_THAT(face.transcript(), Contains(blank));
        }
    }
}

// An HTML report replaces its old folder whole: a folder of a report's
// pages may go (after the user said so, where one is asked), a folder of
// anything else never, on any face.
TEST_F(FrameTest, AFolderOfOtherFilesIsNeverReplacedByAReport) {
    fill();
    const window::Capabilities batch{
        .canAsk = false, .replacesFiles = true, .files = window::FileDelivery::Stream};
    const std::string pages = folder_->file("pages_html"), mine = folder_->file("letters");
    // The letter stands for the user's own work and makes the folder one that no report wrote.
    sa::test::writeFile(mine + "/letter.odt", "dear customer");
    struct Case {
        const char* name;
        std::string folder;
        window::Capabilities can;
        bool replaced;
    };
    // The first case creates the pages that the next two replace, so the order matters. The
    // letters folder stays the same through both of its cases.
    const std::vector<Case> cases = {
        {"a new folder", pages, {}, true},
        {"the report's own pages, at the desktop", pages, {}, true},
        {"the report's own pages, in batch", pages, batch, true},
        {"other files, at the desktop", mine, {}, false},
        {"other files, in batch", mine, batch, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to be read before the run, which creates the folder itself in the first case.
        const bool existed = std::filesystem::exists(c.folder);
        Script script = target("HTML", c.folder);
        script.press("?Pause");
        // The question comes only where there is something to replace and somebody to ask. The new
        // folder and the batch run go on without it.
        if (c.replaced && existed && c.can.canAsk)
            script.answer(Button::Yes);  // "... already exists. Replace it?"
        if (c.replaced)
            script.answer(Button::No, "Email this Report?");
        else
            script.press("?Cancel");
        RunSummary summary = run(script, {}, c.can);
        EXPECT_THAT(problems_, IsEmpty());
        // A refusal leaves the report paused, and the script then cancels it. The refused flag
        // tells this end from a plain cancel.
        EXPECT_EQ(summary.outcome, c.replaced ? report::Outcome::Done : report::Outcome::Cancelled);
        EXPECT_EQ(summary.refused, !c.replaced);
        // The letters folder had no index page at the start, so finding one there would mean that
        // pages were written beside the user's files.
        EXPECT_EQ(std::filesystem::exists(c.folder + "/index.html"), c.replaced);
    }
    EXPECT_EQ(readFile(mine + "/letter.odt"), "dear customer");
}

// "..." beside File opens the system's file dialog at the default path; what
// the user picks there is where the report goes.
TEST_F(FrameTest, TheFileDialogFillsTheFileField) {
    fill();
    const std::string picked = folder_->file("picked.pdf");
    ScriptedBackend face(Script()
                             .set("REPORT:Target", "PDF")
                             .press("...")
                             .press("?OK")
                             .press("?Pause")
                             .answer(Button::No, "Email this Report?"));
    // The system dialog is not scripted by steps: its answer is set on the face before the report
    // runs, and pressing "..." fetches it.
    face.setChosenFile(picked);
    window::setBackend(&face);
    RunSummary summary = runCustomerAnalysis({});
    window::setBackend(nullptr);
    EXPECT_THAT(face.problems(), IsEmpty());
    // The dialog must open on the default path, which shows that the blank File was worked out
    // first. The report then goes to the picked path instead.
    EXPECT_THAT(face.transcript(),
                Contains("choose file: " + folder_->file("SA_CustomerAnalysis2024_03_07.pdf")));
    EXPECT_EQ(summary.output, picked);
    EXPECT_TRUE(std::filesystem::exists(picked));
}

TEST_F(FrameTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    fill();
    std::string path = folder_->file("ca.xml");
    {
        std::ofstream old(path);
        old << "old";
    }
    Script script = target("XML", path);
    // After a No the file is left alone and the report waits, so the second "?Pause" asks the same
    // question again. The mail question belongs to the completed run only.
    script.press("?Pause").answer(Button::No);  // keep it: still paused
    script.press("?Pause").answer(Button::Yes).answer(Button::No, "Email this Report?");
    RunSummary summary = run(script);
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_EQ(summary.outcome, report::Outcome::Done);
    EXPECT_NE(readFile(path), "old");
}

TEST_F(FrameTest, WhatTheFaceMayDoDecidesTheReplaceQuestionAndTheNotice) {
    fill();
    // The two flags are what each face should do with the same existing file: ask before replacing
    // it, or replace it and name it in a notice.
    struct Case {
        const char* name;
        window::Capabilities can;
        bool asksToReplace;
        bool namesTheFile;
    };
    const Case cases[] = {
        {"a desktop", {}, true, false},
        {"a stream that may replace files",
         {.canAsk = false, .replacesFiles = true, .files = window::FileDelivery::Stream},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_->file("ca.xml");
        // The temporary stream closes at the end of this statement, so each case starts with a
        // complete old file, whatever the case before left there.
        std::ofstream(path) << "old";
        Script script = target("XML", path);
        script.press("?Pause");
        // The question is matched with its full text, path included. In the other case no answer
        // is scripted for it.
        if (c.asksToReplace)
            script.answer(Button::Yes, "The file " + path + " already exists. Replace it?");
        script.answer(Button::No, "Email this Report?");
        RunSummary summary = run(script, {}, c.can);
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_EQ(summary.outcome, report::Outcome::Done);
        EXPECT_NE(readFile(path), "old");
        // The stream face names the file even though the script chose it, whereas a desktop does
        // so only for a blank File.
        EXPECT_EQ(has(shown_, "Written to " + path), c.namesTheFile);
    }
}

// The same values serve both ways of setting up mail: passed directly to the sender, and written
// to the "Email" section of the settings.
std::map<std::string, std::string> standInSettings(const mail::test::SmtpStandIn& server) {
    return {{"Server", server.url()}, {"From", "reports@example.com"}, {"To", "owner@example.com"},
            {"AllowPlain", "1"},      {"ConnectTimeout", "5"},         {"Timeout", "20"}};
}

TEST_F(FrameTest, TheMailCarriesWhatThisRunWrote) {
    fill();
    mail::test::SmtpStandIn server;
    FrameOptions options;
    // The sender is built when the report calls for it. The lambda holds the server by reference,
    // so the server is declared first and outlives the options.
    options.mailSender = [&server] {
        return std::make_unique<mail::SmtpMailSender>(
            mail::SmtpSettings::fromValues(standInSettings(server)),
            [](const std::string&) { return std::optional<std::string>(); });
    };
    struct Case {
        const char* format;
        const char* file;
        const char* attached;
    };
    // HTML output is a folder, which cannot be attached as it is, so it travels as one zip named
    // after it.
    const Case cases[] = {
        {"XML", "ca.xml", "ca.xml"},
        {"HTML", "pages", "pages.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The server collects messages over both cases, so each one is measured against the count
        // before its run.
        std::size_t before = server.messages().size();
        RunSummary summary = run(
            target(c.format, folder_->file(c.file)).press("?Pause").answer(Button::Yes), options);
        EXPECT_THAT(problems_, IsEmpty());
        EXPECT_TRUE(summary.mailed);
        auto messages = server.messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_THAT(messages.back().data, HasSubstr("Subject: Customer Analysis Report"));
        EXPECT_THAT(messages.back().data, HasSubstr(c.attached));
    }
    // A cancelled run asks nothing and sends nothing.
    std::size_t before = server.messages().size();
    run(target("XML", folder_->file("ca.xml")).press("?Pause").timer(1).press("?Cancel"),
        FrameOptions{.recordsPerTick = 1, .mailSender = options.mailSender});
    EXPECT_EQ(server.messages().size(), before);
}

TEST_F(FrameTest, BatchEmailSendsThroughTheSettingsServer) {
    fill();
    mail::test::SmtpStandIn server;
    // No sender is passed to this run, so the report has to find the server in the current
    // settings, which SetUp() points at settings_.
    for (const auto& [key, value] : standInSettings(server))
        settings_.set("Email", key, value);
    std::string path = folder_->file("ca.csv");
    std::FILE* messages = std::tmpfile();
    // The batch face has no script: field values and answers are given in advance, and what it
    // would show goes to the temporary file.
    window::BatchBackend face({.presets = {{"REPORT:Target", "CSV"}, {"REPORT:File", path}},
                               .answers = {{"Email this Report?", Button::Yes}},
                               .messages = messages});
    window::setBackend(&face);
    RunSummary summary = runCustomerAnalysis();
    window::setBackend(nullptr);
    // Reading starts again from the beginning, since the position stands after the last message.
    // The character is held as an int so that the end marker differs from every byte.
    std::rewind(messages);
    std::string said;
    for (int ch; (ch = std::fgetc(messages)) != EOF;)
        said += static_cast<char>(ch);
    std::fclose(messages);
    EXPECT_FALSE(face.failed()) << said;
    EXPECT_TRUE(summary.mailed) << said;
    ASSERT_EQ(server.messages().size(), 1u);
    EXPECT_THAT(server.messages()[0].data, HasSubstr("ca.csv"));
    EXPECT_THAT(said, HasSubstr("Customer Analysis Report: Written to " + path));
}

TEST_F(FrameTest, TheDesktopOpensTheMailProgramWithThePathAsItIs) {
    fill();
    // A stand-in xdg-email first on PATH that records its arguments.
    std::string bin = folder_->file("bin");
    std::filesystem::create_directories(bin);
    std::string record = folder_->file("arguments");
    {
        // The block closes the stream before the report runs, so the script is complete on disk
        // and no longer open for writing when it is started. It writes one argument per line.
        std::ofstream script(bin + "/xdg-email");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-email", std::filesystem::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // A blank, an apostrophe and double quotes would each break a command line put together as
    // text. The path has to arrive as a single argument with all of them intact.
    std::string path = folder_->file("My Reports/it's \"today\".txt");
    std::filesystem::create_directories(folder_->file("My Reports"));
    RunSummary summary = run(target("Text", path).press("?Pause").answer(Button::Yes));
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_THAT(problems_, IsEmpty());
    EXPECT_TRUE(summary.mailed);
    std::string arguments = readFile(record);
    // The line breaks on both sides show that the path is one whole argument directly after the
    // option.
    EXPECT_THAT(arguments, HasSubstr("--attach\n" + path + "\n"));
    EXPECT_THAT(arguments, HasSubstr("Customer Analysis Report"));
}

TEST_F(FrameTest, ThePickListIsModalOverTheCriteriaWindow) {
    fill();
    Script script = target("XML", folder_->file("ca.xml"));
    // The list is opened and closed again without a choice, then the criteria window is left, so
    // three windows have opened by the end.
    script.press("?LookupStart").press("&Close").press("?Cancel");
    ScriptedBackend face(script);
    window::setBackend(&face);
    runCustomerAnalysis();
    window::setBackend(nullptr);
    EXPECT_THAT(face.problems(), IsEmpty());
    // Criteria (no parent), the target dialog and the pick list over it.
    auto parents = face.parents();
    ASSERT_EQ(parents.size(), 3u);
    EXPECT_EQ(parents[0], 0u);
    EXPECT_NE(parents[1], 0u);
    // The target dialog is already closed when the list opens, so both name the criteria window as
    // their parent, and 0 stands for none.
    EXPECT_EQ(parents[2], parents[1]);
}

}  // namespace
}  // namespace sa::reports::test
