// The window model on its scripted and batch faces: a procedure written as
// the suite reads, its texts, questions, timers, nested windows, settings,
// close-down and per-thread error reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <latch>
#include <thread>

#include "platform/core/error.h"
#include "platform/core/ini.h"
#include "platform/core/threads.h"
#include "platform/core/translation.h"
#include "platform/window/batch.h"
#include "platform/window/scripted.h"
#include "platform/window/window.h"

namespace {

using namespace sa::window;
using sa::Response;

// A processing window in the suite's manner: OK asks before it posts, a No
// leaves the window open, E&xit leaves.
class UpdateWindow : public WindowProcedure {
  public:
    // The name is more than a label: the tests look up the window's translations and its saved
    // place under "Win_AnalysisUpdate".
    UpdateWindow() : WindowProcedure("Win_AnalysisUpdate") {}
    // Goes up once per confirmed OK, so a test can tell a posting that never happened from one
    // that happened twice.
    int posted = 0;
    std::string period;

  protected:
    // The base class goes first and may refuse, in which case no window is opened. The colour is
    // set after `open`, since the control must exist by then.
    bool init() override {
        if (!WindowProcedure::init())
            return false;
        Window& w = open(WindowDesc("Sales Update Processing")
                             .text("Important !", "?Important")
                             .entry("LOC:Period", "s6")
                             .okButton("OK")
                             .button("&Help")
                             .exitButton("E&xit"));
        w.setColour("?Important", kRed);
        return true;
    }
    // Handles OK itself and leaves the rest to the base class, which ends the window on the exit
    // button. Continue keeps the window open, so OK can be pressed again after a No.
    Flow takeEvent(const Event& event) override {
        if (event.accepted("?OK")) {
            // Compares with No alone, so any other returned button would post. An unanswered
            // question must therefore not return here at all, and the tests for it expect `posted`
            // to stay 0.
            if (MessageBox::ask("Run the sales update?", "Sales Update", Icon::Question) ==
                Button::No) {
                return Flow::Continue;
            }
            // Read after the Yes and while the window is still open, so it is the entry's value at
            // the moment of posting.
            period = window()->value("LOC:Period");
            ++posted;
            // The runs that leave without this call end as RequestCancelled, so it is what marks
            // the run as completed.
            setResponse(Response::RequestCompleted);
            return Flow::Close;
        }
        return WindowProcedure::takeEvent(event);
    }
};

class FaceFixture : public ::testing::Test {
  protected:
    // The five globals point to, or depend on, objects local to a test body, which are already
    // destroyed when this runs. Clearing them keeps a later test from reaching a dead face,
    // settings object or error manager.
    void TearDown() override {
        setBackend(nullptr);
        sa::setTranslationLanguage("");
        sa::setTranslationSource(nullptr);
        sa::setCurrentSettings(nullptr);
        sa::setCurrentErrors(nullptr);
    }
};

using ScriptedWindows = FaceFixture;

TEST_F(ScriptedWindows, ProcedureShowsItsTextsAndTakesTheAnswer) {
    // Steps are consumed in order: the entry is filled before OK is pressed, and the answer waits
    // for the question that press raises.
    ScriptedBackend face(Script().set("LOC:Period", "202406").press("OK").answer(Button::Yes));
    setBackend(&face);
    UpdateWindow update;
    EXPECT_EQ(update.run(), Response::RequestCompleted);
    EXPECT_EQ(sa::globalResponse(), Response::RequestCompleted);
    EXPECT_EQ(update.posted, 1);
    EXPECT_EQ(update.period, "202406");
    // The title comes first, then the controls in the order they were declared, then the message
    // box with its caption before its text. The entry field adds nothing, as it has no text of its
    // own.
    EXPECT_EQ(face.shown(),
              (std::vector<std::string>{"Sales Update Processing", "Important !", "OK", "&Help",
                                        "E&xit", "Sales Update", "Run the sales update?"}));
    EXPECT_TRUE(face.problems().empty());
    EXPECT_TRUE(face.finished());
}

TEST_F(ScriptedWindows, TextsAreShownTranslatedWhereATranslationExists) {
    auto source = std::make_shared<sa::MapTranslationSource>();
    source->add("de", "", "Sales Update Processing", "Verkaufsbuchung");
    source->add("de", "", "E&xit", "&Beenden");
    // Scoped to the window, unlike the two above. The question is found only if the message box
    // knows which procedure is asking.
    source->add("de", "Win_AnalysisUpdate", "Run the sales update?", "Verkauf buchen?");
    sa::setTranslationSource(source);
    sa::setTranslationLanguage("de");
    // The button is pressed by its translated caption here; further down the same kind of press
    // uses the control name, which does not depend on the language.
    ScriptedBackend face(Script().press("&Beenden"));
    setBackend(&face);
    UpdateWindow update;
    EXPECT_EQ(update.run(), Response::RequestCancelled);
    EXPECT_EQ(face.shown(), (std::vector<std::string>{"Verkaufsbuchung", "Important !", "OK",
                                                      "&Help", "&Beenden"}));

    // After its window closed, a procedure's question is still its own.
    class AsksAfterClose : public WindowProcedure {
      public:
        // Takes the same name as the window above, so the question's scoped translation applies to
        // it as well.
        AsksAfterClose() : WindowProcedure("Win_AnalysisUpdate") {}
        Button answer = Button::None;

      protected:
        // Closes the window first so that the question has no open window to take its scope from.
        // The base `kill` comes last because it clears the procedure's name, which the question
        // still needs.
        void kill() override {
            window()->close();
            answer = MessageBox::ask("Run the sales update?", "Sales Update", Icon::Question);
            WindowProcedure::kill();
        }
        bool init() override {
            WindowProcedure::init();
            open(WindowDesc("Sales Update Processing").exitButton("E&xit"));
            return true;
        }
    };
    // The second argument of `answer` is the text the question is expected to have, here the
    // translated one.
    ScriptedBackend late(Script().press("?Exit").answer(Button::No, "Verkauf buchen?"));
    setBackend(&late);
    AsksAfterClose closing;
    closing.run();
    EXPECT_EQ(closing.answer, Button::No);
    EXPECT_TRUE(late.problems().empty());

    ScriptedBackend asked(Script().press("?OK").answer(Button::Yes, "Verkauf buchen?"));
    setBackend(&asked);
    UpdateWindow again;
    again.run();
    EXPECT_EQ(asked.shown().back(), "Verkauf buchen?");
    EXPECT_TRUE(asked.problems().empty());
}

TEST_F(ScriptedWindows, NoLeavesTheWindowOpenForTheNextButton) {
    // Each press of OK is paired with its own No, and the third press exits. The script finishing
    // shows that the window survived both refusals.
    ScriptedBackend face(
        Script().press("OK").answer(Button::No).press("OK").answer(Button::No).press("E&xit"));
    setBackend(&face);
    UpdateWindow update;
    EXPECT_EQ(update.run(), Response::RequestCancelled);
    EXPECT_EQ(update.posted, 0);
    EXPECT_TRUE(face.finished());
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(ScriptedWindows, AQuestionWithoutAnAnswerEndsTheProcedure) {
    // The script stops where an answer is needed. The procedure has to end by itself as cancelled,
    // with nothing posted and one problem that quotes the question.
    ScriptedBackend face(Script().press("OK"));
    setBackend(&face);
    UpdateWindow update;
    EXPECT_EQ(update.run(), Response::RequestCancelled);
    EXPECT_EQ(update.posted, 0);
    ASSERT_EQ(face.problems().size(), 1u);
    EXPECT_NE(face.problems()[0].find("Run the sales update?"), std::string::npos);
}

TEST_F(ScriptedWindows, TimerDrivesProcessingUntilTheClosingQuestion) {
    // No timer steps are scripted: once the window sets a timer, the face supplies the ticks by
    // itself. The answer is therefore reached only after processing has closed the window.
    ScriptedBackend face(Script().press("Proceed").answer(Button::No, "Email this Report?"));
    setBackend(&face);
    int processed = 0;
    {
        Window w(WindowDesc("Customer Analysis Report")
                     .progress()
                     .okButton("Proceed", "?Pause")
                     .exitButton("Cancel"));
        while (auto event = w.nextEvent()) {
            if (event->accepted("?Pause"))
                w.setTimer(10);
            if (event->kind == EventKind::Timer) {
                // The count goes up before it is multiplied, so the four ticks show 25, 50, 75 and
                // 100.
                w.setProgress("?Progress", ++processed * 25);
                if (processed == 4)
                    w.close();
            }
        }
        // Asked after the window has closed but while `w` still exists, as a report does with its
        // closing question.
        EXPECT_EQ(MessageBox::ask("Email this Report?", "PDF File Attachment", Icon::Exclamation),
                  Button::No);
    }
    EXPECT_EQ(processed, 4);
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(ScriptedWindows, AWindowOpenedInsideAnotherIsModalOnTheSameThread) {
    // One script serves both windows: the lookup press goes to the outer one, the pick and
    // "Select" to the inner one, and "Close" to the outer one again.
    ScriptedBackend face(Script().press("...").pick("?List", 1).press("Select").press("Close"));
    setBackend(&face);
    std::string chosen;
    Window criteria(WindowDesc("Select Report Parameters")
                        .entry("STARTCUSTOMER")
                        .button("...", "?Lookup")
                        .exitButton("Close"));
    while (auto event = criteria.nextEvent()) {
        if (!event->accepted("?Lookup"))
            continue;
        // Opened from inside the outer loop, which stands still until the inner loop ends. This is
        // what makes the inner window modal.
        Window pick(WindowDesc("Customers").list("?List", {"Number", "Name"}).okButton("Select"));
        pick.setRows("?List", {{"1", "Adams"}, {"2", "Baker"}});
        while (auto inner = pick.nextEvent()) {
            if (inner->accepted("?Select")) {
                // `selected` gives a zero-based row, so a pick of 1 is the second row, {"2",
                // "Baker"}, and column 0 of it is "2". The index is used unchecked and relies on
                // the script having picked a row.
                chosen = pick.rows("?List")[static_cast<std::size_t>(pick.selected("?List"))][0];
                pick.close();
            }
        }
        criteria.setValue("STARTCUSTOMER", chosen);
    }
    EXPECT_EQ(chosen, "2");
    EXPECT_EQ(criteria.value("STARTCUSTOMER"), "2");
    ASSERT_EQ(face.parents().size(), 2u);
    // A parent of 0 means the window was opened over no other.
    EXPECT_EQ(face.parents()[0], 0u);
    EXPECT_EQ(face.parents()[1], criteria.handle());
}

TEST_F(ScriptedWindows, PositionIsRestoredAtOpenAndSavedAtClose) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    auto dir =
        std::filesystem::temp_directory_path() / ("sa-window-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    sa::IniClass ini((dir / "SA.INI").string());
    sa::setCurrentSettings(&ini);
    {
        // The move comes before the exit, so the place saved at closing is the moved one and not
        // the one the window opened with.
        ScriptedBackend face(Script().moveTo({5, 6, 700, 500, false}).press("E&xit"));
        setBackend(&face);
        UpdateWindow().run();
    }
    EXPECT_EQ(ini.fetch("Win_AnalysisUpdate"), (sa::WindowGeometry{5, 6, 700, 500, false}));
    ScriptedBackend face(Script().press("E&xit"));
    setBackend(&face);
    // A plain window under the same settings name, not the procedure: restoring belongs to opening
    // the window. The place is already there before the first event is taken.
    Window w(WindowDesc("Sales Update Processing", "Win_AnalysisUpdate"));
    EXPECT_EQ(face.geometry(w.handle()), (sa::WindowGeometry{5, 6, 700, 500, false}));
    w.close();
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptedWindows, HostCloseDownEndsWindowsUnlessTheyCannotCloseNow) {
    // A reference to process-wide flags. The fixture's teardown does not cover them, so this test
    // resets them itself at its end.
    auto& flags = sa::closeDown();
    {
        ScriptedBackend face(Script().timer(3));
        setBackend(&face);
        Window w(WindowDesc("Sales Analysis").withTimer(10));
        ASSERT_TRUE(w.nextEvent());  // OpenWindow
        // Raised between two events. The next call returns nothing although three scripted timers
        // are still waiting, and `closedDown` tells this end apart from an ordinary close.
        flags.requested = true;
        EXPECT_FALSE(w.nextEvent());
        EXPECT_TRUE(w.closedDown());
    }
    {
        ScriptedBackend face(Script().timer(2).press("E&xit"));
        setBackend(&face);
        // The request from the block above is still standing. With this flag the window ignores it
        // for now, and `mustClose` records that the close-down is still owed.
        flags.cantCloseNow = true;
        Window w(WindowDesc("Sales Update Processing").exitButton("E&xit"));
        int events = 0;
        while (auto event = w.nextEvent()) {
            ++events;
            if (event->accepted("?Exit"))
                w.close();
        }
        EXPECT_EQ(events, 4);  // open, two timers, exit: the window carried on
        EXPECT_TRUE(flags.mustClose.load());
        EXPECT_FALSE(w.closedDown());
    }
    flags.requested = false;
    flags.cantCloseNow = false;
    flags.mustClose = false;
}

TEST_F(ScriptedWindows, TwoProceduresOnTwoThreadsReportUnderTheirOwnNames) {
    ScriptedBackend face;
    setBackend(&face);
    sa::ErrorClass errors;
    // Sends reported errors through message boxes, so that they end up in the face's `shown()`
    // list.
    errors.setReporter(&messageBoxReporter());
    sa::setCurrentErrors(&errors);

    class FailingReport : public WindowProcedure {
      public:
        FailingReport(std::string name, std::string file, std::latch& named)
            : WindowProcedure(std::move(name)), file_(std::move(file)), named_(named) {}

      protected:
        bool init() override {
            WindowProcedure::init();
            // Needs exactly as many arrivals as the latch was built for, here two; with fewer,
            // those waiting would never go on. Were the procedure name shared between threads, the
            // later one would overwrite the earlier before either reports.
            named_.arrive_and_wait();  // both names are set before either reports
            sa::reportFileError(file_, sa::FileOperation::Open, "no such table");
            // Refuses the run after reporting, so no window opens and the script can stay empty.
            return false;
        }

      private:
        std::string file_;
        std::latch& named_;
    };

    // Declared before the threads and outliving them through the joins, because both procedures
    // hold a reference to it.
    std::latch named(2);
    std::thread customers([&] { FailingReport("Rpt_CustomerAnalysis", "CUSTOMER", named).run(); });
    std::thread suppliers([&] { FailingReport("Rpt_SupplierAnalysis", "SUPPLIER", named).run(); });
    customers.join();
    suppliers.join();

    // Which thread reports first is not fixed, so the texts are searched for instead of compared
    // as a list.
    auto shown = face.shown();
    auto has = [&](const std::string& text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    EXPECT_TRUE(
        has("Error opening the CUSTOMER file: no such table. Procedure: "
            "Rpt_CustomerAnalysis"));
    EXPECT_TRUE(
        has("Error opening the SUPPLIER file: no such table. Procedure: "
            "Rpt_SupplierAnalysis"));
    EXPECT_EQ(errors.reported(), 2);
    EXPECT_EQ(errors.procedureName(), "");  // cleared by each procedure's kill
}

// A report in the suite's manner: starts paused, "Pause" toggles, records
// are taken on timer events until there are none.
class CountingReport : public WindowProcedure {
  public:
    explicit CountingReport(int records) : WindowProcedure("Rpt_Counting"), records_(records) {}
    int taken = 0;
    bool finished = false;

  protected:
    bool init() override {
        WindowProcedure::init();
        open(WindowDesc("Customer Analysis Report")
                 .progress()
                 .exitButton("Cancel")
                 .okButton("Proceed", "?Pause"));
        return true;
    }
    // One button does both jobs, and `processing()` decides which. Changing the caption leaves the
    // control name alone, so "?Pause" keeps matching while the button reads "Restart".
    Flow takeEvent(const Event& event) override {
        if (event.accepted("?Pause")) {
            if (processing()) {
                pauseProcessing();
                window()->setText("?Pause", "Restart");
            } else {
                startProcessing();
                window()->setText("?Pause", "Pause");
            }
            return Flow::Continue;
        }
        return WindowProcedure::takeEvent(event);
    }
    // Checks for the end before taking, so exactly `records_` records are taken and one further
    // call reports Done. With no records that first check returns at once and the division below
    // is never reached. For five records the progress is 20, 40, 60, 80, 100.
    Step takeRecord() override {
        if (taken == records_)
            return Step::Done;
        ++taken;
        window()->setProgress("?Progress", taken * 100 / records_);
        return Step::More;
    }
    // Marks the run as complete. The cases below that leave by Cancel expect `finished` to stay
    // false, so this is the end reached when the records run out.
    Flow takeCloseEvent() override {
        finished = true;
        setResponse(Response::RequestCompleted);
        return Flow::Close;
    }

  private:
    int records_;
};

TEST_F(ScriptedWindows, ProcessingRunsOnTimersAndPausesInPlace) {
    struct Case {
        const char* name;
        Script script;
        int taken;
        bool finished;
    };
    // The two timer steps take two records before the pause. After the restart the total must be
    // 5: a run starting over would count 2 + 5 = 7. With Cancel instead of a restart it stays at
    // 2.
    for (auto& c : std::vector<Case>{
             {"Cancel before Proceed takes nothing", Script().press("Cancel"), 0, false},
             {"Proceed runs to the end", Script().press("Proceed"), 5, true},
             {"Pause stops, Restart resumes from the same record",
              Script().press("Proceed").timer(2).press("?Pause").press("?Pause"), 5, true},
             {"Pause then Cancel",
              Script().press("Proceed").timer(2).press("?Pause").press("Cancel"), 2, false},
         }) {
        SCOPED_TRACE(c.name);
        ScriptedBackend face(c.script);
        setBackend(&face);
        CountingReport report(5);
        Response response = report.run();
        EXPECT_EQ(report.taken, c.taken);
        EXPECT_EQ(report.finished, c.finished);
        // The response follows from `finished`, so a cancelled run may not claim completion even
        // when some records were taken.
        EXPECT_EQ(response, c.finished ? Response::RequestCompleted : Response::RequestCancelled);
        EXPECT_TRUE(face.problems().empty());
    }
}

// The batch face: what `sa run` and the batch commands see.
class BatchWindows : public FaceFixture {
  protected:
    // Copies of what a run left behind, because the procedure, the face and the stream are gone
    // when `run` returns.
    struct Run {
        int posted;
        std::string period;
        bool failed;
        std::string messages;
    };
    // Takes the options by value and points their messages at a temporary stream, so the caller's
    // options can be used again. The face is read before it goes out of scope; the installed
    // pointer is replaced by the next run or cleared in the teardown.
    Run run(BatchOptions options) {
        std::FILE* out = std::tmpfile();
        options.messages = out;
        BatchBackend face(options);
        setBackend(&face);
        UpdateWindow update;
        update.run();
        std::rewind(out);
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out))
            text += buffer;
        std::fclose(out);
        return {update.posted, update.period, face.failed(), text};
    }
};

TEST_F(BatchWindows, AnswersPresetsAndUnansweredQuestions) {
    struct Case {
        const char* name;
        BatchOptions options;
        int posted;
        bool failed;
        const char* messages;
    };
    BatchOptions yes;
    yes.yesToAll = true;
    // Fills the entry by its control name, since a batch run has nobody to type the period.
    yes.presets["LOC:Period"] = "202503";
    BatchOptions no;
    no.answers["Run the sales update?"] = Button::No;
    BatchOptions answered;
    answered.answers = {{"Run the sales update?", Button::Yes}};
    // Copied from `answered`, so the two cases differ in the verbose flag alone and so do their
    // messages.
    BatchOptions verbose = answered;
    verbose.verbose = true;
    // A question the options answer was asked of nobody: silent unless verbose.
    for (const auto& c : std::vector<Case>{
             {"--yes", yes, 1, false, ""},
             {"No ends as the exit button", no, 0, false, ""},
             {"--answer", answered, 1, false, ""},
             {"--verbose", verbose, 1, false,
              "Sales Update: Run the sales update?\nSales Update: answered Yes\n"},
             {"unanswered is an error", BatchOptions{}, 0, true,
              "Sales Update: Run the sales update?\nSales Update: no answer given (use --yes or "
              "--answer \"Run the sales update?=Yes\")\n"},
         }) {
        SCOPED_TRACE(c.name);
        Run result = run(c.options);
        EXPECT_EQ(result.posted, c.posted);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.messages, c.messages);
    }
    // Run separately because the table does not compare the entry's value.
    EXPECT_EQ(run(yes).period, "202503");
}

TEST_F(BatchWindows, MessagesGoToTheErrorStreamAndErrorsFailTheRun) {
    std::FILE* out = std::tmpfile();
    BatchOptions options;
    options.messages = out;
    BatchBackend face(options);
    setBackend(&face);
    // No caption is given, so the printed line starts with the bare colon, and the run does not
    // count as failed. The second box, captioned "Warning", is what turns it into a failure.
    MessageBox::show("Last Customer Not Found");
    EXPECT_FALSE(face.failed());
    MessageBox::show("There is a problem with the CONTROL file", "Warning");
    EXPECT_TRUE(face.failed());
    // One rewind is enough: the two reads that follow continue from each other, a line at a time.
    std::rewind(out);
    char buffer[256];
    ASSERT_TRUE(std::fgets(buffer, sizeof buffer, out));
    EXPECT_STREQ(buffer, ": Last Customer Not Found\n");
    ASSERT_TRUE(std::fgets(buffer, sizeof buffer, out));
    EXPECT_STREQ(buffer, "Warning: There is a problem with the CONTROL file\n");
    std::fclose(out);
}

TEST_F(BatchWindows, TimersFireAtOnceAndAPausedReportIsProceeded) {
    // No script and no answers: the face presses the OK button itself, which arms the timer. The
    // loop then closes at the hundredth tick.
    BatchBackend face{BatchOptions{}};
    setBackend(&face);
    Window w(
        WindowDesc("Customer Analysis Report").okButton("Proceed", "?Pause").exitButton("Cancel"));
    int ticks = 0;
    while (auto event = w.nextEvent()) {
        if (event->accepted("?Pause"))
            w.setTimer(10);
        // The count goes up only for timer events, because the second operand is not evaluated
        // when the first is false.
        if (event->kind == EventKind::Timer && ++ticks == 100)
            w.close();
    }
    EXPECT_EQ(ticks, 100);
}

TEST_F(BatchWindows, AReportRunsToTheEndAtOnce) {
    BatchBackend face{BatchOptions{}};
    setBackend(&face);
    // Nothing is pressed here, so the paused report has to be started by the face and then finish
    // through its own last record.
    CountingReport report(1000);
    EXPECT_EQ(report.run(), Response::RequestCompleted);
    EXPECT_EQ(report.taken, 1000);
}

TEST_F(BatchWindows, AClockTimerDoesNotKeepAWindowOpenForever) {
    BatchBackend face{BatchOptions{}};
    setBackend(&face);
    // The timer is part of the description and runs from the start, and there is no OK button to
    // proceed with. The loop never closes on a tick, so only the face can bring this window to its
    // end.
    Window panel(WindowDesc("Sales Analysis").exitButton("Close").withTimer(100));
    long ticks = 0;
    std::string ended;
    while (auto event = panel.nextEvent()) {
        if (event->kind == EventKind::Timer)
            ++ticks;
        if (event->kind == EventKind::Accepted) {
            ended = event->control;
            panel.close();
        }
    }
    // The face allows exactly this many ticks with nothing else happening and then presses the
    // exit button, which arrives as an ordinary accepted event named "?Close".
    EXPECT_EQ(ticks, BatchBackend::kIdleTicks);
    EXPECT_EQ(ended, "?Close");
}

TEST(BatchAnswers, ParseTextEqualsButton) {
    struct Case {
        const char* line;
        bool ok;
        const char* text;
        Button button;
    };
    // The split is at the last equals sign, so "a=b=yes" gives the text "a=b", and the button's
    // name may be in small letters. An unknown button, an empty text or a missing equals sign
    // gives no result at all.
    for (const auto& c :
         std::vector<Case>{{"Email this Report?=No", true, "Email this Report?", Button::No},
                           {"a=b=yes", true, "a=b", Button::Yes},
                           {"Proceed?=maybe", false, "", Button::None},
                           {"=Yes", false, "", Button::None},
                           {"no equals", false, "", Button::None}}) {
        SCOPED_TRACE(c.line);
        auto parsed = parseAnswer(c.line);
        ASSERT_EQ(parsed.has_value(), c.ok);
        // The refused lines stop here, because reading through an empty optional is undefined.
        if (!c.ok)
            continue;
        EXPECT_EQ(parsed->first, c.text);
        EXPECT_EQ(parsed->second, c.button);
    }
}

}  // namespace
