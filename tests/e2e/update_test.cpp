// `sa update`: the batch run of the analysis update on sample companies,
// under SIGKILL, and two runs at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::checkPostings;
using sa::test::makeSampleCompany;
using sa::test::runSa;
using sa::test::snapshot;
using sa::test::TempDir;

// Runs the analysis update on generated companies and compares the database before and after.
// Tests that need a reference keep an untouched copy of the company and update another one, since
// checkPostings works from both. Snapshots show whether a run changed anything, and an empty text
// from checkPostings or the kill run means that no fault was found. The last test starts two
// updates on one database, where the outcome depends on the second starting while the first is
// still at work.
void copyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

TEST(SaUpdate, PostsTheSmallCompanyAsAPlainSumOverItsLines) {
    TempDir dir;
    const std::string pristine = makeSampleCompany(dir.path(), "pristine.db", "small");
    const std::string db = dir.file("c.db");
    copyFile(pristine, db);
    auto r = runSa({"--db", db, "update", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Sales: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("credit notes posted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Lines skipped"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TY_SALES: QTY "), std::string::npos) << r.out;
    // --yes answered both questions: nobody was asked them.
    EXPECT_EQ(r.err.find("Proceed with Sales Update ?"), std::string::npos) << r.err;
    // Needs the untouched company as well, which is why the update ran on a copy.
    EXPECT_EQ(checkPostings(db, pristine), "");
    // Again: nothing more is posted and the totals stay.
    const std::string first = snapshot(db);
    // --verbose makes the questions answered by --yes appear in the error output. The first run,
    // without it, had to stay silent about them.
    auto again = runSa({"--db", db, "--verbose", "update", "--yes"});
    ASSERT_EQ(again.status, 0);
    EXPECT_NE(again.err.find("Warning !: Proceed with Sales Update ?"), std::string::npos)
        << again.err;
    EXPECT_EQ(snapshot(db), first);
}

TEST(SaUpdate, AMissingCustomerStopsTheRunWithExitStatusOne) {
    TempDir dir;
    const std::string db = makeSampleCompany(dir.path(), "c.db", "small");
    // The last header of the year, for a customer nobody has.
    std::ofstream(dir.file("extra.csv")) << "INHNO,DOCNO,DOCTYPE,CUSNO,DATE,TYPE,READY,SAUPDATED\n"
                                         << "999999,999999,I,99999999,2026-06-30,I,1,0\n";
    ASSERT_EQ(runSa({"--db", db, "import", "INHEAD", dir.file("extra.csv")}).status, 0);
    auto r = runSa({"--db", db, "update", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Post Error: Customer NOT found"), std::string::npos) << r.err;
    // Stopped before the purchases question; the invoices before it posted.
    EXPECT_EQ(r.err.find("Purchases Update"), std::string::npos) << r.err;
    // The run fails as a whole but keeps what it had posted, so the count printed must not be
    // zero.
    EXPECT_EQ(r.out.find("Sales: 0 invoices"), std::string::npos) << r.out;
}

TEST(SaUpdate, QuestionsWithoutATerminal) {
    TempDir dir;
    const std::string db = makeSampleCompany(dir.path(), "c.db", "small");
    const std::string before = snapshot(db);
    // The answers are piped in, not typed at a terminal. They are not accepted: the run fails, its
    // message points to --yes, and the database stays as it was.
    auto r = runSa({"--db", db, "update"}, {}, "y\ny\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(db), before);
}

TEST(SaUpdate, KilledAtRandomMomentsNeverPostsHalfOrTwice) {
    TempDir dir;
    auto report = sa::test::killSoak(30, 20261222, dir.path());
    EXPECT_EQ(report.failure, "");
    EXPECT_EQ(report.finalFailure, "");
    // All 30 kills asked for must have happened. Runs that ended before their kill are counted
    // apart, in `finished`.
    EXPECT_EQ(report.kills, 30);
    std::printf("kills %d, runs that finished first %d\n", report.kills, report.finished);
}

TEST(SaUpdate, TwoRunsAtOnceOnePostsTheOtherIsRefused) {
    TempDir dir;
    const std::string pristine = makeSampleCompany(dir.path(), "pristine.db", "medium");
    const std::string quiet = dir.file("quiet.db"), db = dir.file("c.db");
    // This copy is updated with no other run beside it and serves as the reference for the
    // contested one.
    copyFile(pristine, quiet);
    copyFile(pristine, db);
    ASSERT_EQ(runSa({"--db", quiet, "update", "--yes"}).status, 0);

    sa::test::SaResult first;
    // The thread writes `first`, so it must not be read before join().
    std::thread runner([&] { first = runSa({"--db", db, "update", "--yes"}); });
    // The second starts once the first has made its run's lock file (trying
    // the lock here could refuse the first).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(db + ".update.lock") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Must get here while the first run still holds its lock. Once that had finished, a second
    // update would simply succeed, as a repeated run does, and the check for status 1 would fail.
    auto second = runSa({"--db", db, "update", "--yes"});
    runner.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("Warning: The analysis update is already running"), std::string::npos)
        << second.err;
    // The refused run must leave no trace: the result equals that of a single undisturbed update.
    EXPECT_EQ(snapshot(db), snapshot(quiet));
    EXPECT_EQ(checkPostings(db, pristine), "");
}

}  // namespace
