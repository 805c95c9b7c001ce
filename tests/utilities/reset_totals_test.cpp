// "Reset ALL Totals" on a company file through the scripted face: the
// window, the rewrite in key order, the lock and write failures, and that
// nothing but the invoice headers' kind ever changes.
#include <signal.h>
#include <sys/resource.h>

#include <latch>
#include <thread>

#include "utilities/fixture.h"
#include "utilities/reset_totals.h"
#include "utilities/texts.h"

namespace {

using namespace sa::utilities;
using sa::utilities::test::CompanyFixture;
using sa::utilities::test::messageTexts;
using sa::utilities::test::Raw;
using sa::utilities::test::RecordingFace;
using sa::window::Icon;
using sa::window::Script;
namespace t = sa::utilities::text::reset;
namespace data = sa::data;

// Sets up invoice headers out of key order and master records with totals that are not zero, then
// snapshots the master files in before_. The tests compare INHEAD and SUPPHEAD separately.
class ResetTotalsTest : public CompanyFixture {
  protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        // Headers out of key order, kinds blank, "I" and already "C".
        for (auto [no, type] : {std::pair{5, ""}, {2, "I"}, {9, "C"}, {3, "I"}})
            add("INHEAD", {{"INHNO", std::to_string(no)}, {"TYPE", type}, {"CUSNO", "7"}});
        // Added as 12, 4, 8, so a walk in key order (4, 8, 12) can be told from one in the order
        // of entry.
        for (int no : {12, 4, 8})
            add("SUPPHEAD", {{"INHNO", std::to_string(no)}, {"SUPNO", "3"}, {"READY", "1"}});
        // Totals other than zero here, in PRODUCT and in CONTROL make any zeroing show up against
        // before_.
        add("CUSTOMER", {{"CUSNO", "7"},
                         {"NAME", "Acme"},
                         {"YTDAMT", "1234.56"},
                         {"AMT_P03", "99.10"},
                         {"MTDQTY", "4.00"}});
        add("PRODUCT", {{"PROCODE", "A1"}, {"YTDQTY_SALES", "12.00"}, {"SALES_AMT_P01", "5.55"}});
        add("PROGROUP", {{"PGRCODE", "G1"}});
        add("SALESMAN", {});
        add("TAX", {});
        add("CONTROL", {{"PERIOD", "3"}, {"TY_SALES_AMT", "100.00"}});
        data::closeThreadConnection();
        before_ = masterFiles();
    }

    // Leaves out INHEAD and SUPPHEAD, the two files a run goes through. The setup puts no rows in
    // ANALYSIS or SUPPLIER, so a row added to either would also show as a difference.
    std::vector<std::string> masterFiles() {
        std::vector<std::string> all;
        for (const char* table : {"CUSTOMER", "PRODUCT", "SALESMAN", "TAX", "PROGROUP", "CONTROL",
                                  "ANALYSIS", "SUPPLIER"}) {
            all.push_back(std::string("== ") + table);
            for (auto& row : stored(table))
                all.push_back(row);
        }
        return all;
    }

    std::vector<std::string> kinds() { return stored("INHEAD"); }

    std::vector<std::string> before_;
};

TEST_F(ResetTotalsTest, WindowShowsItsTextsWithTheWarningInRed) {
    // Leaves by Exit, so the window can be examined without a run starting.
    RecordingFace face(Script().press("E&xit"));
    sa::window::setBackend(&face);
    auto inheadBefore = stored("INHEAD");
    ResetTotals reset;
    EXPECT_EQ(reset.run(), sa::Response::RequestCancelled);
    EXPECT_EQ(reset.outcome(), ResetTotals::Outcome::NotRun);
    // Compares each text exactly and in order, including the double blank before "following".
    EXPECT_EQ(face.shown(),
              (std::vector<std::string>{
                  "Reset ALL Totals",
                  "This option zeroes all the quantities and amounts for the  following",
                  "Files:", "Important !", "Before proceeding you should:",
                  "1. Ensure no other users are using the program.", "2. Backup your data files.",
                  "OK", "&Help", "E&xit", "CUSTOMER, PRODUCT, SALESMAN, TAX, PROGROUP",
                  "DO NOT RUN.... Only for testing purposes"}));
    ASSERT_EQ(face.descs.size(), 1u);
    const auto& desc = face.descs[0];
    EXPECT_EQ(desc.settingsName, "Win_ResetTotals");
    EXPECT_EQ(desc.helpTopic, "~End_of_Period_Processing");
    EXPECT_EQ(desc.background, "Panel.jpg");
    // An ASSERT, as the next line dereferences the result.
    ASSERT_NE(desc.find("?DoNotRun"), nullptr);
    EXPECT_EQ(desc.find("?DoNotRun")->colour, sa::window::kRed);
    EXPECT_EQ(desc.find("?OK")->icon, "OK.ICO");
    EXPECT_EQ(desc.find("?Exit")->icon, "CANCEL.ICO");
    EXPECT_EQ(stored("INHEAD"), inheadBefore);
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(ResetTotalsTest, OkRewritesEveryHeaderInKeyOrderAndNothingElse) {
    RecordingFace face(Script().press("OK"));
    sa::window::setBackend(&face);
    auto suppheadBefore = stored("SUPPHEAD");
    ResetTotals reset;
    EXPECT_EQ(reset.run(), sa::Response::RequestCompleted);
    EXPECT_EQ(reset.outcome(), ResetTotals::Outcome::Done);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(face.messages.empty()) << face.messages.front().text;

    // Columns are joined by '|', so "|C|" matches a column that is exactly C and not a C inside a
    // longer value.
    for (const auto& row : stored("INHEAD"))
        EXPECT_NE(row.find("|C|"), std::string::npos) << row;
    // Supplier headers appear in the progress texts below, yet their stored rows must stay the
    // same.
    EXPECT_EQ(stored("SUPPHEAD"), suppheadBefore);
    EXPECT_EQ(masterFiles(), before_);

    std::vector<std::string> progress;
    for (const auto& line : face.transcript()) {
        if (line.rfind("text ?Progress: ", 0) == 0)
            progress.push_back(line.substr(16));
    }
    // Sales headers were added as 5, 2, 9, 3 but are visited as 2, 3, 5, 9. Number 9 was already
    // "C" and is still visited, so headers are not skipped by their kind.
    EXPECT_EQ(progress, (std::vector<std::string>{"Updating INHEAD 2", "Updating INHEAD 3",
                                                  "Updating INHEAD 5", "Updating INHEAD 9",
                                                  "Updating SUPPHEAD 4", "Updating SUPPHEAD 8",
                                                  "Updating SUPPHEAD 12"}));
    ASSERT_EQ(face.descs.size(), 2u);
    EXPECT_EQ(face.descs[1].caption, "Posting Invoice");
    EXPECT_EQ(face.descs[1].find("?Progress")->text, "Updating Files");
    // Depth 0 means that the run left no transaction open on this thread.
    EXPECT_EQ(data::transactionDepth(), 0);
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(ResetTotalsTest, NoInvoicesCommitsWithoutWritesAndCloses) {
    {
        Raw raw(path());
        // sqlite3_exec runs both statements, separated by the semicolon.
        raw.exec("DELETE FROM INHEAD; DELETE FROM SUPPHEAD");
    }
    RecordingFace face(Script().press("OK"));
    sa::window::setBackend(&face);
    ResetTotals reset;
    // Having no headers counts as a completed run, not as a cancelled one.
    EXPECT_EQ(reset.run(), sa::Response::RequestCompleted);
    EXPECT_EQ(reset.outcome(), ResetTotals::Outcome::Done);
    EXPECT_TRUE(face.messages.empty());
    // The prefix stops before the colon, so a progress text of any content would fail the check.
    for (const auto& line : face.transcript())
        EXPECT_EQ(line.rfind("text ?Progress", 0), std::string::npos) << line;
    EXPECT_EQ(masterFiles(), before_);
    EXPECT_TRUE(face.finished());
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(ResetTotalsTest, ALockHeldPastTheWaitWritesNothing) {
    // holding opens once the other thread has its transaction, and released keeps that transaction
    // open until the run has given up. The run therefore meets the lock for its whole wait.
    std::latch holding(1), released(1);
    std::thread other([&] {
        ASSERT_EQ(data::startTransaction(), data::Result::Ok);
        holding.count_down();
        released.wait();
        // Rolled back on the thread that started it, which then closes its own connection before
        // it ends.
        data::rollbackTransaction();
        data::closeThreadConnection();
    });
    holding.wait();
    // Reading is still possible here, since in SQLite's log mode a writer does not block readers.
    auto inheadBefore = stored("INHEAD");
    RecordingFace face(Script().press("OK"));
    sa::window::setBackend(&face);
    ResetTotals reset;
    EXPECT_EQ(reset.run(), sa::Response::RequestCancelled);
    // Comes before the ASSERTs below, so that an early return cannot leave the other thread
    // waiting.
    released.count_down();
    other.join();

    EXPECT_EQ(reset.outcome(), ResetTotals::Outcome::Locked);
    // The lock failure is told in two messages, the failed start first and the rollback second.
    ASSERT_EQ(face.messages.size(), 2u);
    EXPECT_EQ(face.messages[0].caption, "Logout Error");
    EXPECT_EQ(face.messages[0].text, "Database is locked by another user. Try update again later.");
    EXPECT_EQ(face.messages[0].icon, Icon::Information);
    EXPECT_EQ(face.messages[1].caption, "Post Error");
    EXPECT_EQ(face.messages[1].text, "Rolling Back Lock: User");
    EXPECT_EQ(face.messages[1].icon, Icon::Information);
    EXPECT_EQ(stored("INHEAD"), inheadBefore);
    EXPECT_EQ(masterFiles(), before_);
    EXPECT_TRUE(face.finished());  // the window closed after the lock failure
}

TEST_F(ResetTotalsTest, AWriteFailurePartWayChangesNothing) {
    struct Case {
        const char* name;
        const char* table;
        int failingNumber;
        const char* headline;
    };
    // The first case fails at sales header 5, after 2 and 3 were written. The second fails at
    // supplier header 8, after all four sales headers and supplier header 4. Both must undo the
    // earlier writes, across the two files in the second case.
    for (const Case& c : {Case{"sales header in the middle", "INHEAD", 5, "INHEAD Update failed"},
                          Case{"supplier header after every sales header", "SUPPHEAD", 8,
                               "SUPPHEAD Update failed"}}) {
        SCOPED_TRACE(c.name);
        {
            Raw raw(path());
            // Both passes use the same trigger name, so the one from the first pass has to go
            // before the second is created.
            raw.exec("DROP TRIGGER IF EXISTS refuse");
            // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so
            // undoing the headers before it is up to the code under test.
            raw.exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + c.table +
                     " WHEN OLD.INHNO = " + std::to_string(c.failingNumber) +
                     " BEGIN SELECT RAISE(ABORT, 'disk refused the page'); END");
        }
        auto inheadBefore = stored("INHEAD");
        auto suppheadBefore = stored("SUPPHEAD");
        RecordingFace face(Script().press("OK"));
        sa::window::setBackend(&face);
        ResetTotals reset;
        EXPECT_EQ(reset.run(), sa::Response::RequestCancelled);
        EXPECT_EQ(reset.outcome(), ResetTotals::Outcome::Failed);

        auto texts = messageTexts(face);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].rfind(std::string(c.headline) + "\n", 0), 0u) << texts[0];
        // The message must name the record that failed, for example ":INHNO 5: ".
        EXPECT_NE(texts[0].find(":INHNO " + std::to_string(c.failingNumber) + ": "),
                  std::string::npos)
            << texts[0];
        EXPECT_EQ(texts[1], "Reset failed: nothing was changed.");
        EXPECT_EQ(face.messages[1].icon, Icon::Stop);
        EXPECT_EQ(stored("INHEAD"), inheadBefore);
        EXPECT_EQ(stored("SUPPHEAD"), suppheadBefore);
        EXPECT_EQ(masterFiles(), before_);
        // Checked in each pass, as a transaction left open by the first would spoil the second.
        EXPECT_EQ(data::transactionDepth(), 0);
        EXPECT_TRUE(face.finished());
    }
}

// The disk refuses the log at the commit: every write waited in memory, so
// the commit is the first to fail, and it must not pass for success.
TEST_F(ResetTotalsTest, ACommitThatFailsChangesNothingAndSaysSo) {
    Raw keeper(path());  // keeps the shared-memory index sized while files may not grow
    // Empties the log, so that the commit has to make the file grow and meets the limit set below.
    keeper.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    auto inheadBefore = stored("INHEAD");
    RecordingFace face(Script().press("OK"));
    sa::window::setBackend(&face);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
    // SQLite can report.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    // Lowers only the soft limit; the hard one stays, so the process can raise it again
    // afterwards.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    // No check stands between the two setrlimit calls, so an early return cannot leave the limit
    // in force for later tests.
    ResetTotals reset;
    reset.run();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(reset.outcome(), ResetTotals::Outcome::Failed);
    auto texts = messageTexts(face);
    // A failed commit gives a single message with the headline and the reason together, unlike a
    // failed write, which gives two.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(
        texts[0].rfind("Reset failed: nothing was changed.\nCannot commit the transaction: ", 0),
        0u)
        << texts[0];
    EXPECT_EQ(face.messages[0].icon, Icon::Stop);
    // Read back from the file once the limit is lifted, so this shows what was stored and not what
    // waited in memory.
    EXPECT_EQ(stored("INHEAD"), inheadBefore);
    EXPECT_EQ(masterFiles(), before_);
    EXPECT_EQ(data::transactionDepth(), 0);
}

}  // namespace
