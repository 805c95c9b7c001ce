// The two task panels through the scripted face, with stand-in procedures
// that record where and how they ran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "data/company.h"
#include "platform/core/ini.h"
#include "platform/core/threads.h"
#include "platform/window/scripted.h"
#include "update/update_lock.h"
#include "windows/analysis_panels.h"

namespace sa::windows {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using window::Script;

// Every description and change the face was handed, beside what it records.
class RecordingFace : public window::ScriptedBackend {
  public:
    using ScriptedBackend::ScriptedBackend;
    // The description is stored before the base class opens the window, so descs is in the order
    // of the open calls. The inner braces end the lock before the base call, so the scripted face
    // never runs with this mutex held.
    window::WindowHandle open(const window::WindowDesc& shown, const window::WindowState& state,
                              window::WindowHandle parent,
                              const std::optional<WindowGeometry>& restored) override {
        {
            std::lock_guard lock(mutex);
            descs.push_back(shown);
        }
        return ScriptedBackend::open(shown, state, parent, restored);
    }
    void change(window::WindowHandle window, const window::ControlChange& change) override {
        // A change that says nothing about visibility leaves no entry and goes straight on. One
        // that does becomes the control's id plus the new state, such as "?Re-Index hidden".
        if (change.hidden) {
            std::lock_guard lock(mutex);
            hidden.push_back(change.id + (*change.hidden ? " hidden" : " shown"));
        }
        ScriptedBackend::change(window, change);
    }
    window::Button message(const window::MessageDesc& message,
                           window::WindowHandle parent) override {
        {
            std::lock_guard lock(mutex);
            messages.push_back(message.text);
        }
        return ScriptedBackend::message(message, parent);
    }
    // Guards the three vectors while the face is being called. The tests read them without it,
    // after the panel call has returned.
    std::mutex mutex;
    std::vector<window::WindowDesc> descs;
    std::vector<std::string> hidden;
    std::vector<std::string> messages;
};

// One run of a stand-in procedure.
struct Ran {
    std::string procedure;
    // Compared with the thread that called the panel: equal means a direct call, different means
    // the task had a thread of its own.
    std::thread::id thread;
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string, and afterwards it holds the name of the folder made. If that fails, the fatal
        // assertion ends SetUp and the test body is not run.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sa-windows-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        settings_.init(folder_ + "/SA.INI");
        setCurrentSettings(&settings_);
    }
    void TearDown() override {
        // The threads are waited for first, because a recording body still running would write to
        // ran_ and lock ranMutex_, which go away with the fixture. The two pointers are cleared
        // next: the faces are locals of the test bodies and already destroyed here, and settings_
        // goes with the fixture.
        waitForProcedureThreads();
        window::setBackend(nullptr);
        setCurrentSettings(nullptr);
        // With an error code remove_all reports a failed delete without throwing, so leftovers in
        // the temporary folder do not fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Every name is a procedure but those in `missing`; each run is recorded.
    ProcedureLookup lookup(std::set<std::string> missing = {}) {
        // The set is captured by value because the returned function outlives this call. A missing
        // name is answered with an empty body, which is how the panel learns that there is no
        // procedure to start.
        return [this, missing](const std::string& name) -> TaskBody {
            if (missing.count(name))
                return {};
            // The name is copied into the body, since the body can run on another thread after the
            // reference passed to the lookup is gone. An entry is added when the body runs, not
            // when it is looked up, so looking up a name leaves no trace in ran_.
            return [this, name] {
                std::lock_guard lock(ranMutex_);
                ran_.push_back({name, std::this_thread::get_id()});
                return true;
            };
        };
    }
    std::vector<Ran> ran() {
        // Returns a copy made under the lock, so a caller can go through it while other tasks are
        // still adding runs.
        std::lock_guard lock(ranMutex_);
        return ran_;
    }
    void setGlobal(const std::string& key, const std::string& value) {
        settings_.set("Global", key, value);
    }

    // The texts of the tasks the panel showed unusable.
    static std::set<std::string> unusable(const window::WindowDesc& panel) {
        std::set<std::string> out;
        for (const auto& control : panel.controls) {
            if (control.kind == window::ControlKind::Button && !control.group.empty() &&
                control.disabled)
                out.insert(control.text);
        }
        return out;
    }

    std::string folder_;
    IniClass settings_;
    std::mutex ranMutex_;
    std::vector<Ran> ran_;
};

// The buttons that DW_SALES governs. "Product Monthly" and "Cust/Prod Analysis" are absent because
// that flag leaves them usable.
const std::set<std::string> kSalesReports = {"Product Analysis", "Customer Analysis",
                                             "Product Summary", "Customer Summary",
                                             "Customer Monthly"};

TEST_F(PanelTest, FlagsDecideWhichTasksCanBeUsed) {
    struct Case {
        const char* what;
        // Picks the panel under test: true calls salesAnalysis, false purchasesAnalysis.
        bool sales;
        std::map<std::string, std::string> ini;     // [Global]
        std::map<std::string, std::string> preset;  // the face's, as sa run --set
        std::set<std::string> unusable;
    };
    const std::vector<Case> cases = {
        {"nothing set: every flag is 1", true, {}, {}, {}},
        {"DW_SALES 0 leaves More Reports usable", true, {{"DW_SALES", "0"}}, {}, kSalesReports},
        {"a 2 is not a 1", true, {{"DW_SALES", "2"}}, {}, kSalesReports},
        {"not a number is not a 1", true, {{"DW_PROCESS", "yes"}}, {}, {"Analysis Update"}},
        {"the preset wins over the file",
         true,
         {{"DW_UTILITIES", "0"}},
         {{"GLO:DW_UTILITIES", "1"}, {"GLO:DW_RELATED", "0"}},
         {"Products"}},
        {"utilities 2", true, {{"DW_UTILITIES", "2"}}, {}, {"Re-Index", "Reset Totals"}},
        {"purchases 0",
         false,
         {{"DW_PURCHASES", "0"}},
         {},
         {"Prod Purchase Analysis", "Supplier Analysis", "Supp/Prod Analysis"}},
        {"the sales flag is not the purchases panel's", false, {{"DW_SALES", "0"}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All five keys are written for each case because settings_ is shared by the whole loop;
        // otherwise the DW_SALES of 0 from the second case would still hold in the fourth. A key
        // the case does not name gets " 1", and the first case shows that the leading space does
        // not stop it from counting as 1.
        for (const char* key :
             {"DW_PROCESS", "DW_SALES", "DW_PURCHASES", "DW_UTILITIES", "DW_RELATED"})
            setGlobal(key, c.ini.count(key) ? c.ini.at(key) : " 1");
        RecordingFace face(Script().closeWindow());
        // Presets use the GLO: prefix where the file has the bare key. In the preset case the file
        // says DW_UTILITIES 0 but the preset 1 keeps both utilities usable, while the preset
        // DW_RELATED 0 overrides the 1 written above and disables "Products".
        face.setPresets(c.preset);
        window::setBackend(&face);
        PanelRun run = c.sales ? salesAnalysis(lookup()) : purchasesAnalysis(lookup());
        ASSERT_TRUE(run.opened);
        ASSERT_EQ(face.descs.size(), 1u);
        // Comparing the whole set also catches a flag that disables a button it should leave
        // alone.
        EXPECT_EQ(unusable(face.descs[0]), c.unusable);
        EXPECT_THAT(face.problems(), IsEmpty());
    }
}

TEST_F(PanelTest, ATaskWhoseProcedureIsMissingIsUnusableAndSaysWhy) {
    RecordingFace face(Script().closeWindow());
    window::setBackend(&face);
    salesAnalysis(lookup({"RPT_CUSTOMERMONTHLY", "RPT_CUSTOMERPRODUCTMONTHLYANALYSIS"}));
    ASSERT_EQ(face.descs.size(), 1u);
    EXPECT_EQ(unusable(face.descs[0]),
              (std::set<std::string>{"Customer Monthly", "Cust/Prod Analysis"}));
    // The pointer leads into descs[0], so it holds only as long as the face records no further
    // window.
    const window::Control* monthly = face.descs[0].find("?CustomerMonthly");
    ASSERT_NE(monthly, nullptr);
    EXPECT_THAT(monthly->tip, ::testing::HasSubstr("RPT_CUSTOMERMONTHLY"));
}

// Each task, pressed once, starts its own procedure the way its row says.
TEST_F(PanelTest, EveryTaskStartsTheProcedureItsRowNames) {
    struct Expected {
        const char* task;
        const char* procedure;
        bool ownThread;
    };
    // ownThread is true for the update and the reports, and false for the utilities and the
    // browse, which the panel calls on its own thread.
    const std::vector<Expected> sales = {
        {"Analysis Update", "WIN_ANALYSISUPDATE", true},
        {"Product Analysis", "RPT_PRODUCTSALESANALYSIS", true},
        {"Customer Analysis", "RPT_CUSTOMERANALYSIS", true},
        {"Product Summary", "RPT_ITEMSALESSUMMARY", true},
        {"Customer Summary", "RPT_CUSTOMERSUMMARY", true},
        {"Customer Monthly", "RPT_CUSTOMERMONTHLY", true},
        {"Product Monthly", "RPT_PRODUCTCUSTOMERMONTHLYANALYSIS", true},
        {"Cust/Prod Analysis", "RPT_CUSTOMERPRODUCTMONTHLYANALYSIS", true},
        {"Re-Index", "WIN_REINDEX", false},
        {"Reset Totals", "WIN_RESETTOTALS", false},
        {"Products", "BRW_PRODUCTS", false},
    };
    const std::vector<Expected> purchases = {
        {"Analysis Update", "WIN_ANALYSISUPDATE", true},
        {"Prod Purchase Analysis", "RPT_PRODUCTPURCHASESANALYSIS", true},
        {"Supplier Analysis", "RPT_SUPPLIERANALYSIS", true},
        {"Supp/Prod Analysis", "RPT_SUPPLIERPRODUCTMONTHLYANALYSIS", true},
        {"Re-Index", "WIN_REINDEX", false},
        {"Reset Totals", "WIN_RESETTOTALS", false},
        {"Products", "BRW_PRODUCTS", false},
    };
    for (bool isSales : {true, false}) {
        SCOPED_TRACE(isSales ? "sales" : "purchases");
        const auto& table = isSales ? sales : purchases;
        // No lock is needed here: the first pass has started nothing yet, and the second begins
        // after wait() has seen the first one's tasks through.
        ran_.clear();
        Script script;
        // One press per row in table order, then the close that lets the panel call return.
        for (const auto& row : table)
            script.press(row.task);
        script.closeWindow();
        RecordingFace face(script);
        window::setBackend(&face);
        const std::thread::id panelThread = std::this_thread::get_id();
        PanelRun run = isSales ? salesAnalysis(lookup()) : purchasesAnalysis(lookup());
        // The panel can close while tasks on their own threads are still running, so without this
        // wait ran() could miss some of them.
        run.tasks->wait();
        EXPECT_EQ(run.refused, 0);
        // Direct calls count as started too: 11 for sales, of which 8 have their own thread, and 7
        // for purchases, of which 4 do.
        EXPECT_EQ(run.tasks->startedCount(), static_cast<int>(table.size()));
        EXPECT_THAT(face.problems(), IsEmpty());
        // Keyed by procedure because runs on separate threads are recorded in no fixed order.
        std::map<std::string, bool> got;  // procedure -> on a thread of its own
        for (const auto& r : ran())
            got[r.procedure] = r.thread != panelThread;
        std::map<std::string, bool> want;
        for (const auto& row : table)
            want[row.procedure] = row.ownThread;
        EXPECT_EQ(got, want);
        // The tasks of the group headers and the tasks by text, as the panel shows them.
        std::vector<std::string> headers;
        for (const auto& control : face.descs[0].controls) {
            if (control.kind == window::ControlKind::Group)
                headers.push_back(control.text);
        }
        // The order of the headers matters here. The empty second header of the purchases panel is
        // its ?Group2, which is hidden.
        if (isSales)
            EXPECT_THAT(headers, ElementsAre("Process", "Sales Reports", "More Reports",
                                             "Utilities", "Related"));
        else
            EXPECT_THAT(headers,
                        ElementsAre("Process", "", "Purchase Reports", "Utilities", "Related"));
    }
}

TEST_F(PanelTest, TwoClicksAreTwoRunsOnTwoThreads) {
    RecordingFace face(Script().press("Customer Summary").press("Customer Summary").closeWindow());
    window::setBackend(&face);
    PanelRun run = salesAnalysis(lookup());
    run.tasks->wait();
    auto runs = ran();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].procedure, "RPT_CUSTOMERSUMMARY");
    EXPECT_EQ(runs[1].procedure, "RPT_CUSTOMERSUMMARY");
    EXPECT_NE(runs[0].thread, runs[1].thread);
    EXPECT_NE(runs[0].thread, std::this_thread::get_id());
}

// A direct call holds the panel: nothing of the script is taken while it runs.
TEST_F(PanelTest, DirectCallsBlockThePanelUntilTheyReturn) {
    RecordingFace face(Script().press("Re-Index").press("Reset Totals").closeWindow());
    window::setBackend(&face);
    // Needs no lock, because both procedures are direct calls and write to it from the panel's own
    // thread.
    std::vector<bool> stillAtTheirStep;
    ProcedureLookup blocking = [&](const std::string& name) -> TaskBody {
        return [&, name] {
            // If the panel went on during the 30 ms sleep, the transcript would grow or the script
            // would reach its end. Both presses are followed by at least the closing step, so an
            // unfinished script is expected each time.
            const auto before = face.transcript().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            stillAtTheirStep.push_back(face.transcript().size() == before && !face.finished());
            return true;
        };
    };
    salesAnalysis(blocking);
    EXPECT_THAT(stillAtTheirStep, ElementsAre(true, true));
}

TEST_F(PanelTest, HeadersOpenAndCloseTheirGroupAndPurchasesGroupTwoIgnoresClicks) {
    // ?Group4 is the utilities header: the first press hides its two buttons and the second shows
    // them again. The press on ?Group2 must add no further change, refusal or message.
    RecordingFace face(Script().press("?Group4").press("?Group4").press("?Group2").closeWindow());
    window::setBackend(&face);
    PanelRun run = purchasesAnalysis(lookup());
    EXPECT_THAT(face.hidden, ElementsAre("?Re-Index hidden", "?ResetTotals hidden",
                                         "?Re-Index shown", "?ResetTotals shown"));
    EXPECT_EQ(run.refused, 0);
    EXPECT_THAT(face.messages, IsEmpty());
    EXPECT_TRUE(ran().empty());
    const window::Control* group2 = face.descs[0].find("?Group2");
    ASSERT_NE(group2, nullptr);
    EXPECT_TRUE(group2->hidden);
}

TEST_F(PanelTest, AClickOnAnUnusableTaskIsRefusedAndRunsNothing) {
    setGlobal("DW_SALES", "0");
    RecordingFace face(Script().press("Customer Summary").closeWindow());
    window::setBackend(&face);
    PanelRun run = salesAnalysis(lookup());
    // The press still reaches the panel, which counts the refusal and shows a message instead of
    // starting the task.
    EXPECT_EQ(run.refused, 1);
    EXPECT_TRUE(ran().empty());
    EXPECT_THAT(face.messages, ElementsAre("\"Customer Summary\" cannot be used here."));
}

// While the update posts, a report asked for says so and does not start;
// the utilities and, once the update is over, the report do.
TEST_F(PanelTest, NoReportStartsWhileTheUpdateRuns) {
    data::openCompany(folder_ + "/company.db", {.createIfMissing = true});
    {
        // Held until the end of this block, so the first panel runs entirely under the lock and
        // the second one after it is gone.
        update::UpdateLock posting;
        ASSERT_TRUE(posting.held());
        RecordingFace face(Script().press("Customer Analysis").press("Re-Index").closeWindow());
        window::setBackend(&face);
        PanelRun run = salesAnalysis(lookup());
        run.tasks->wait();
        EXPECT_EQ(run.refused, 1);
        EXPECT_THAT(face.messages, ElementsAre("The analysis update is running: \"Customer "
                                               "Analysis\" can start when it has finished."));
        // The size is asserted first because the next line indexes the result.
        ASSERT_EQ(ran().size(), 1u);
        EXPECT_EQ(ran()[0].procedure, "WIN_REINDEX");
    }
    RecordingFace face(Script().press("Customer Analysis").closeWindow());
    window::setBackend(&face);
    PanelRun run = salesAnalysis(lookup());
    run.tasks->wait();
    EXPECT_EQ(run.refused, 0);
    // ran_ was not cleared in between, so the total is the earlier Re-Index plus the report now
    // allowed to start.
    EXPECT_EQ(ran().size(), 2u);
    // Closes this thread's connection before TearDown deletes the folder that holds company.db.
    data::closeThreadConnection();
}

// A second call while the panel is open brings it to the front; a call that
// asks for a record selection opens a further window and leaves the first
// one's claim alone.
TEST_F(PanelTest, SalesPanelIsSingleInstanceUnlessASelectionIsAsked) {
    // Both procedures are direct calls, so the nested panels run inside the first one's press and
    // take their steps from the same script. The selection's window is innermost and therefore
    // gets the first closeWindow.
    RecordingFace face(Script()
                           .press("Products")  // calls the panel again
                           .press("Re-Index")  // calls it asking for a selection, then again
                           .closeWindow()      // the selection's window
                           .closeWindow());    // the first window
    window::setBackend(&face);
    std::vector<bool> opened;
    ProcedureLookup again = [&](const std::string& name) -> TaskBody {
        return [&, name] {
            if (name == kProductBrowse) {
                opened.push_back(salesAnalysis(lookup()).opened);
            } else {
                // The request serves one call only: the first call after it opens a window, the
                // next finds the first panel still open and only activates it. That also shows
                // that closing the selection's window did not give up the first window's claim.
                globalRequest() = Request::SelectRecord;
                opened.push_back(salesAnalysis(lookup()).opened);
                opened.push_back(salesAnalysis(lookup()).opened);
            }
            return true;
        };
    };
    ASSERT_TRUE(salesAnalysis(again).opened);
    // The entries are the call from "Products", then the selection call and the plain call from
    // "Re-Index". The outermost call is checked on its own above.
    EXPECT_THAT(opened, ElementsAre(false, true, false));
    EXPECT_EQ(face.descs.size(), 2u);
    std::vector<std::string> activated;
    for (const auto& line : face.transcript()) {
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        if (line.rfind("activate: ", 0) == 0)
            activated.push_back(line);
    }
    EXPECT_THAT(activated, ElementsAre("activate: Sales Analysis", "activate: Sales Analysis"));
    // Closed, the panel opens again.
    RecordingFace next(Script().closeWindow());
    window::setBackend(&next);
    EXPECT_TRUE(salesAnalysis(lookup()).opened);
}

TEST_F(PanelTest, PurchasesPanelOpensAWindowOnEveryCall) {
    // The window opened from "Products" is nested in the first panel's press and takes the first
    // closeWindow; the second closes the outer panel.
    RecordingFace face(Script().press("Products").closeWindow().closeWindow());
    window::setBackend(&face);
    bool secondOpened = false;
    ProcedureLookup again = [&](const std::string&) -> TaskBody {
        return [&] {
            secondOpened = purchasesAnalysis(lookup()).opened;
            return true;
        };
    };
    EXPECT_TRUE(purchasesAnalysis(again).opened);
    EXPECT_TRUE(secondOpened);
    EXPECT_EQ(face.descs.size(), 2u);
}

// A face whose panel waits until told, so that many calls meet one open panel.
class HeldFace : public window::ScriptedBackend {
  public:
    window::WindowHandle open(const window::WindowDesc& shown, const window::WindowState& state,
                              window::WindowHandle parent,
                              const std::optional<WindowGeometry>& restored) override {
        ++opens;
        return ScriptedBackend::open(shown, state, parent, restored);
    }
    // Blocks until the test fulfils its promise, or for 20 seconds at most so that a failing test
    // still ends. Either way the one event it reports is a close, which ends the panel.
    window::Event waitEvent(window::WindowHandle, window::WindowState&) override {
        release.wait_for(std::chrono::seconds(20));
        window::Event event;
        event.kind = window::EventKind::CloseWindow;
        return event;
    }
    void activate(window::WindowHandle) override { ++activations; }
    // Atomic because the calls come in from several caller threads at once.
    std::atomic<int> opens{0}, activations{0};
    // Must be given a valid future before a panel opens, since waiting on an empty one is
    // undefined.
    std::shared_future<void> release;
};

TEST_F(PanelTest, CallsAtTheSameTimeOpenOneSalesPanel) {
    constexpr int kCalls = 8;
    HeldFace face;
    // Two gates: go lets all the callers start together, done lets the one open panel close.
    std::promise<void> go, done;
    face.release = done.get_future().share();
    window::setBackend(&face);
    std::shared_future<void> start = go.get_future().share();
    std::atomic<int> notOpened{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCalls; ++i) {
        callers.emplace_back([&] {
            start.wait();
            if (!salesAnalysis(lookup()).opened)
                ++notOpened;
        });
    }
    go.set_value();
    // Waits up to about 20 seconds for the other 7 of the 8 calls to be turned away while the
    // panel is still held open. Releasing it earlier would let a late caller find no open panel
    // and rightly open a second one.
    for (int i = 0; i < 2000 && notOpened.load() < kCalls - 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done.set_value();
    // The callers use this test's locals by reference, so they have to end before the counts are
    // checked and the locals go.
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(face.opens.load(), 1);
    EXPECT_EQ(notOpened.load(), kCalls - 1);
}

// The host's close-down reaches a report still running from a closed panel,
// and waiting for the procedure threads waits for it.
TEST_F(PanelTest, CloseDownEndsAndAwaitsATaskStillRunning) {
    RecordingFace face(Script().press("Customer Analysis").closeWindow());
    window::setBackend(&face);
    std::promise<void> panelClosed;
    std::shared_future<void> closed = panelClosed.get_future().share();
    std::atomic<bool> endedByCloseDown{false};
    ProcedureLookup report = [&](const std::string&) -> TaskBody {
        // The future is captured by value and the rest by reference; that holds because the
        // procedure threads are waited for before this test's locals go.
        return [&, closed] {
            closed.wait();  // the script's steps are the panel's until then
            window::Window w(window::WindowDesc("Customer Analysis").withTimer(1));
            while (w.nextEvent()) {
            }
            // Tells an end by close-down from any other way the event loop could stop.
            endedByCloseDown = w.closedDown();
            return true;
        };
    };
    // Returns although the report is still blocked on closed. A panel that waited for its tasks
    // would hang here, since the promise is fulfilled only on the next line.
    PanelRun run = salesAnalysis(report);
    panelClosed.set_value();
    // Gives the report time to get past the promise and open its window. The count below is 1
    // either way, as its thread has not ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runningProcedureThreads(), 1u);
    // The flag is raised before the face is told, so a window woken by the face finds it already
    // set. It is lowered only after the threads have ended, and it must be lowered, or later
    // panels in this process would meet a close-down still requested.
    closeDown().requested.store(true);
    window::backend().closeDown();
    waitForProcedureThreads();
    closeDown().requested.store(false);
    EXPECT_TRUE(endedByCloseDown.load());
    EXPECT_EQ(run.tasks->startedCount(), 1);
}

}  // namespace
}  // namespace sa::windows
