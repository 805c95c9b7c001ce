// `sa reset-totals` and `sa reindex` on a sample company, as a user runs them,
// also beside another program that holds the company.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "pg/test_server.h"

namespace {

using sa::test::exportTable;
using sa::test::makeSampleCompany;
using sa::test::runSa;
using sa::test::TempDir;

// Runs the two utilities on a sample company, once in an SQLite file and once in a PostgreSQL
// database, and compares exports taken before and after. The fixture prepares the store and leaves
// its path or URL in db_, so the test bodies are largely the same for both. For the tests with a
// second user, Beside starts another program, waits until its output proves that it holds the
// company, and lets it go only after the utility has run.
const std::vector<std::string> kTables = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                                          "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                                          "INLINE",   "SUPPHEAD", "SUPPLINE", "ANALYSIS"};

std::map<std::string, std::string> exportAll(const std::string& db) {
    std::map<std::string, std::string> all;
    for (const auto& table : kTables)
        all[table] = exportTable(db, table);
    return all;
}

// The export with one column blanked, to compare what must not change.
std::string without(const std::string& csv, const std::string& column,
                    std::vector<std::string>* values = nullptr) {
    std::string out;
    // npos means that the header has not been read yet; the first line sets the position for all
    // the others.
    std::size_t index = std::string::npos;
    std::size_t start = 0;
    while (start < csv.size()) {
        std::size_t end = csv.find('\n', start);
        // On a last line without a newline `end` is npos, and substr cuts the oversized length
        // down to the rest of the text.
        std::string line = csv.substr(start, end - start);
        start = end == std::string::npos ? csv.size() : end + 1;
        // Quotes are kept as they are: only commas outside them split.
        std::vector<std::string> cells;
        // Starts anew on each line, so a quoted field must not contain a line break.
        bool quoted = false;
        std::string cell;
        for (char c : line) {
            // A doubled quote flips the flag twice and leaves it as it was, so "A ""B"", C" stays
            // one cell.
            if (c == '"')
                quoted = !quoted;
            if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        // The last cell has no comma after it and is added here.
        cells.push_back(cell);
        if (index == std::string::npos) {
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == column)
                    index = i;
            if (index == std::string::npos)
                throw std::runtime_error("no column " + column);
        } else if (values && index < cells.size()) {
            // Only records get here; the header goes through the branch above, so its name is not
            // among the values.
            values->push_back(cells[index]);
        }
        // The header's cell is blanked as well. Blanking B in "A,B" and "1,2" gives "A," and "1,".
        if (index < cells.size())
            cells[index].clear();
        for (std::size_t i = 0; i < cells.size(); ++i)
            out += (i ? "," : "") + cells[i];
        out += "\n";
    }
    return out;
}

// A program run beside the test: its standard input is ours to write, its
// output is read until a marker shows.
class Beside {
  public:
    // Takes the arguments by value because execvp wants writable pointers, which a.data() gives
    // into these strings.
    explicit Beside(std::vector<std::string> argv) {
        // Index 0 is the reading end of a pipe and 1 the writing end: the child reads from `in`
        // and writes to `out`, the test does the reverse.
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // Errors go into the same pipe as the output, so waitFor also sees prompts written to
            // standard error, such as the "[y/N]" of `sa`.
            dup2(out[1], 2);
            // If the child kept its own copy of this writing end, its standard input would never
            // reach the end of file.
            close(in[1]);
            close(out[0]);
            setenv("LC_ALL", "C", 1);
            setenv("TZ", "UTC", 1);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // Reached only when execvp fails. _exit leaves without running the exit handlers
            // copied from the test process, and finish() then returns 127.
            _exit(127);
        }
        // The parent drops the child's ends. With out[1] still open here, read() would block for
        // ever after the child had ended, where waitFor expects end of file.
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    // Cleans up when a test stops before finish(), for instance at a failed ASSERT: the child is
    // killed and then waited for, so it does not linger as a zombie.
    ~Beside() {
        if (in_ >= 0)
            close(in_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }
    // Reads until `marker` has been seen; false when the program ended first.
    bool waitFor(const std::string& marker) {
        char chunk[4096];
        // Searches everything read so far, so a marker split over two reads is still found, and
        // one already seen returns at once without reading.
        while (seen_.find(marker) == std::string::npos) {
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            seen_.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }
    void write(const std::string& text) {
        // The :: picks the system call, not this method. A partial write counts as a failure.
        if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write failed");
    }
    // Closes the program's input, which tells it that nothing more will come, and waits for it to
    // end. Returns the exit status, or 128 plus the signal number if a signal ended it, such as
    // 137 for SIGKILL (9). Call it once, after the last write().
    int finish() {
        close(in_);
        // Keeps the destructor from closing a descriptor number that may be in use again by then;
        // waited_ does the same for the process id.
        in_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& seen() const { return seen_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool waited_ = false;
    std::string seen_;
};

std::string saBinary() {
    return std::string(SA_BINARY_DIR) + "/bin/sa";
}

// On each store: an SQLite file, or the same company copied to a database
// of the tests' PostgreSQL server.
class Utilities : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        // Both stores start from the same SQLite company; for the server it is then copied over.
        db_ = makeSampleCompany(dir_.path(), "co.db", "small");
        if (!onServer())
            return;
        // A skip in SetUp also keeps the test body from running.
        if (sa::test::pgSocketFolder().empty())
            GTEST_SKIP() << "no PostgreSQL server for the tests (SA_TEST_PG_INFO)";
        server_ = std::make_unique<sa::test::PgDatabase>();
        auto copy = runSa({"copy", "--from", db_, "--to", server_->url()});
        ASSERT_EQ(copy.status, 0) << copy.err;
        // From here on the tests pass the server's URL wherever they would pass the file's path.
        db_ = server_->url();
    }
    bool onServer() const { return GetParam(); }
    std::unique_ptr<sa::test::PgDatabase> server_;
    TempDir dir_;
    std::string db_;
};

// Bool() runs every TEST_P twice, with false for the file and true for the server, and the lambda
// names the two runs.
INSTANTIATE_TEST_SUITE_P(Stores, Utilities, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

TEST_P(Utilities, ResetTotalsWritesTheKindAndNothingElse) {
    auto before = exportAll(db_);
    auto run = runSa({"--db", db_, "reset-totals", "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    auto after = exportAll(db_);
    std::vector<std::string> kinds;
    // TYPE is blanked on both sides, so any other change in INHEAD shows. Only the values after
    // the run are collected.
    EXPECT_EQ(without(after["INHEAD"], "TYPE", &kinds), without(before["INHEAD"], "TYPE"));
    // With no headers the loop below would pass without having checked anything.
    ASSERT_FALSE(kinds.empty());
    for (const auto& kind : kinds)
        EXPECT_EQ(kind, "C");
    for (const auto& table : kTables) {
        SCOPED_TRACE(table);
        if (table != "INHEAD") {
            EXPECT_EQ(after[table], before[table]);
        }
    }
}

TEST_P(Utilities, ResetTotalsAsksOnTheTerminalWithoutYes) {
    auto before = exportTable(db_, "INHEAD");
    // Saying no is a normal end with status 0, while input that ends without an answer, tested
    // next, is a failure with status 1. Neither may change the table.
    auto declined = runSa({"--db", db_, "reset-totals"}, {}, "n\n");
    EXPECT_EQ(declined.status, 0) << declined.err;
    EXPECT_NE(declined.err.find("  DO NOT RUN.... Only for testing purposes\n"), std::string::npos)
        << declined.err;
    EXPECT_NE(declined.err.find("Press OK? [y/N]"), std::string::npos);
    EXPECT_EQ(exportTable(db_, "INHEAD"), before);

    auto unanswered = runSa({"--db", db_, "reset-totals"}, {}, "");
    EXPECT_EQ(unanswered.status, 1) << unanswered.err;
    EXPECT_NE(unanswered.err.find("no answer"), std::string::npos) << unanswered.err;
    EXPECT_EQ(exportTable(db_, "INHEAD"), before);

    // Comes last because it does change INHEAD, and `before` serves the two earlier checks.
    auto accepted = runSa({"--db", db_, "reset-totals"}, {}, "y\n");
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(exportTable(db_, "INHEAD"), before);
}

TEST_P(Utilities, ResetTotalsBesideAWriterFailsAndWritesNothing) {
    // Another program writing in the company, its transaction open.
    Beside writer(onServer() ? std::vector<std::string>{"psql", "-X", "-q", "-At", db_}
                             : std::vector<std::string>{"sqlite3", db_});
    // 'held' is printed only after the statement before it has taken its lock. On the server the
    // update sets TYPE to itself, which locks the rows without altering them; in SQLite, BEGIN
    // IMMEDIATE takes the write lock at once.
    writer.write(onServer() ? "BEGIN;\nUPDATE \"INHEAD\" SET \"TYPE\" = \"TYPE\";\nSELECT 'held';\n"
                            : "BEGIN IMMEDIATE;\nSELECT 'held';\n");
    ASSERT_TRUE(writer.waitFor("held")) << writer.seen();
    auto before = exportTable(db_, "INHEAD");
    auto run = runSa({"--db", db_, "reset-totals", "--yes"});
    // Let go only after the run has ended, so the lock was held throughout it.
    writer.write("ROLLBACK;\n");
    EXPECT_EQ(writer.finish(), 0) << writer.seen();

    EXPECT_EQ(run.status, 1) << run.err;
    // SQLite refuses the transaction's start; PostgreSQL locks rows, so the
    // first header the writer holds stops the reset.
    EXPECT_NE(
        run.err.find(onServer() ? "INHEAD: the file is locked by another user\nReset ALL Totals: "
                                  "Reset failed: nothing was changed."
                                : "Logout Error: Database is locked by another user. Try update "
                                  "again later.\nPost Error: Rolling Back Lock: User\n"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(exportTable(db_, "INHEAD"), before);
}

TEST_P(Utilities, ReindexRebuildsEveryFileAndChangesNoRecord) {
    auto before = exportAll(db_);
    auto run = runSa({"--db", db_, "reindex", "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Reindex Data Files: Every data file was rebuilt and compressed.\n"
                           "Rebuilt: CUSTOMER, CUSGROUP, PRODUCT, PROGROUP, TAX, TRANSACTION, "
                           "JOURNALS, RECEIPTS, INHEAD, INLINE\nCompressed: all data files\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Reindex Data Files: Program must now be restarted !\n"),
              std::string::npos);
    // Rebuilding may change how the data is stored, but the export of every table must stay the
    // same.
    EXPECT_EQ(exportAll(db_), before);
}

TEST_P(Utilities, ReindexBesideAnotherUserSaysWhyAndFails) {
    // A second `sa` waiting at its window holds the company open.
    Beside user({saBinary(), "--db", db_, "reset-totals"});
    // Once the prompt shows, the other program has the company open, so the reindex cannot slip in
    // ahead of it.
    ASSERT_TRUE(user.waitFor("[y/N]")) << user.seen();
    auto before = exportAll(db_);
    auto run = runSa({"--db", db_, "reindex", "--yes"});
    // Answering no lets the other program end with status 0 and without a change of its own, so
    // the comparison of exports below judges the reindex alone.
    user.write("n\n");
    EXPECT_EQ(user.finish(), 0) << user.seen();

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Reindexing was not completed.\nRebuilt: none\nNot rebuilt: CUSTOMER "
                           "(another user is working in the company"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Program must now be restarted !"), std::string::npos);
    EXPECT_EQ(exportAll(db_), before);
}

}  // namespace

namespace {

TEST_P(Utilities, ReindexBesideAnotherProgramsSessionOnTheServerFails) {
    if (!onServer())
        GTEST_SKIP() << "a file has no sessions of other programs to see";
    // psql connected to the company, doing nothing: the server sees it.
    Beside reader({"psql", "-X", "-q", "-At", db_});
    reader.write("SELECT 'connected';\n");
    // The answer to the SELECT proves that the session exists before the reindex starts.
    ASSERT_TRUE(reader.waitFor("connected")) << reader.seen();
    auto run = runSa({"--db", db_, "reindex", "--yes"});
    // Ends the psql session, and finish() waits for the program to exit, so that the last run
    // finds the company free.
    reader.write("\\q\n");
    EXPECT_EQ(reader.finish(), 0) << reader.seen();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Not rebuilt: CUSTOMER (another user is working in the company"),
              std::string::npos)
        << run.err;
    // Alone again: it runs.
    EXPECT_EQ(runSa({"--db", db_, "reindex", "--yes"}).status, 0);
}

}  // namespace
