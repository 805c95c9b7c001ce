// Runs that meet in one company: a report, the reset of totals and the
// analysis update keep out of each other's way and say why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

// Holds a run's lock as a running update or reset in another process does.
class HeldRun {
  public:
    // For c.db and the run update the file is c.db.update.lock, created if it is not there.
    // Close-on-exec keeps the started sa from inheriting the descriptor.
    HeldRun(const std::string& db, const std::string& run) {
        fd_ = ::open((db + "." + run + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // The lock belongs to this opening of the file, so sa, opening it for itself, is kept out
        // although the test started it. Without waiting, a lock already taken fails the test
        // instead of hanging it.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    // Closing releases the lock but leaves the file in place.
    ~HeldRun() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

  private:
    int fd_ = -1;
};

// One posted company serves the whole suite.
class RunsMeet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        db_ = sa::test::makePostedCompany(dir_->path(), "c.db", "small");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::string db_;
};

TempDir* RunsMeet::dir_ = nullptr;
std::string RunsMeet::db_;

TEST_F(RunsMeet, EachIsRefusedWhileTheOtherRunsAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> held;  // the locks of the run in progress
        std::vector<std::string> args;
        std::string message;
    };
    const std::string out = dir_->file("ca.xml");
    // Where both locks are held, the update must name the reset and not another update, so the
    // message tells which run is really in the way.
    for (const auto& c : std::vector<Case>{
             {"report beside the update",
              {"update"},
              {"--today", "2024-03-07", "report", "customer-analysis", "--format", "xml", "--out",
               out},
              "Warning: The analysis update is running: the report was not started. Try again "
              "when it has finished.\n"},
             {"reset beside the update",
              {"update"},
              {"reset-totals", "--yes"},
              "Warning: The analysis update is running: nothing was reset. Try again when it has "
              "finished.\n"},
             // A reset holds the update's lock too.
             {"update beside a reset",
              {"reset", "update"},
              {"update", "--yes"},
              "Warning: Reset ALL Totals is running: try the update again when it has finished.\n"},
             {"update beside the update",
              {"update"},
              {"update", "--yes"},
              "Warning: The analysis update is already running\n"},
         }) {
        SCOPED_TRACE(c.name);
        std::string before = sa::test::snapshot(db_);
        {
            // Pointers, because a HeldRun can be neither copied nor moved. The vector keeps the
            // locks until the end of the inner block, past the run under test.
            std::vector<std::unique_ptr<HeldRun>> running;
            for (const auto& run : c.held)
                running.push_back(std::make_unique<HeldRun>(db_, run));
            std::vector<std::string> args = {"--db", db_};
            args.insert(args.end(), c.args.begin(), c.args.end());
            auto r = runSa(args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        // Compared after the locks are released; the same snapshot means the refused run changed
        // nothing.
        EXPECT_EQ(sa::test::snapshot(db_), before);
        // Checked in every case, so the file is known to be absent before the last run creates it.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Once the other run has ended, each goes ahead.
    auto report = runSa({"--db", db_, "--today", "2024-03-07", "report", "customer-analysis",
                         "--format", "xml", "--out", out});
    // The lock files were not deleted by HeldRun, so it is a held lock that stops a run and not
    // the mere presence of a file.
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
