// The real `sa` on a PostgreSQL company, against the same on SQLite: the
// demo's reports, a copy there and back, two updates at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "pg/test_server.h"

namespace {

using sa::test::readFile;
using sa::test::runSa;
using sa::test::snapshot;
using sa::test::TempDir;

// A skip in SetUp also skips the test body, so without a server none of these tests gets as far as
// creating a database.
class PostgresCli : public ::testing::Test {
  protected:
    void SetUp() override {
        if (sa::test::pgSocketFolder().empty())
            GTEST_SKIP() << "no PostgreSQL server for the tests (SA_TEST_PG_INFO)";
    }
};

// The same demo runs twice with the same date and size, once without --db and once with a server
// URL. Whatever differs between the two output folders then comes from the store.
TEST_F(PostgresCli, TheDemoGivesTheSameReportsOnBothStores) {
    TempDir dir;
    sa::test::PgDatabase db;
    const std::string onFile = dir.file("file"), onServer = dir.file("server");
    auto a = runSa({"--today", "2026-06-30", "demo", "--dir", onFile, "--size", "small"});
    ASSERT_EQ(a.status, 0) << a.err;
    auto b = runSa(
        {"--db", db.url(), "--today", "2026-06-30", "demo", "--dir", onServer, "--size", "small"});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(b.err.find("the company is on the server"), std::string::npos) << b.err;

    int compared = 0;
    // Files are paired by name, because a directory iterator gives its entries in no fixed order.
    // These three formats are compared byte for byte.
    for (const auto& entry : std::filesystem::directory_iterator(onFile + "/reports")) {
        std::string ext = entry.path().extension().string();
        if (ext != ".xml" && ext != ".txt" && ext != ".csv")
            continue;
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::string other = onServer + "/reports/" + name;
        ASSERT_TRUE(std::filesystem::exists(other));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole reports; the trace
        // above names the file.
        EXPECT_TRUE(readFile(entry.path().string()) == readFile(other));
        ++compared;
    }
    // The loop would also pass over an empty folder, so the number of files compared is checked:
    // 11 x 3 = 33.
    EXPECT_EQ(compared, 33);  // eleven reports in three formats
    // PDF by its text, XLSX by its sheets (their files also
    // carry the time they were made).
    auto text = [&](const std::string& command, const std::string& out) {
        // The command runs through the shell, which truncates the output file each time, so a.txt
        // and b.txt can be reused for every document. A missing pdftotext or unzip gives a nonzero
        // status and fails here.
        EXPECT_EQ(std::system((command + " > " + out).c_str()), 0) << command;
        return readFile(out);
    };
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(onFile + "/reports")) {
        std::string ext = entry.path().extension().string();
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::string left = entry.path().string(), right = onServer + "/reports/" + name;
        std::string a, b;
        if (ext == ".pdf") {
            a = text("pdftotext -layout " + left + " -", dir.file("a.txt"));
            b = text("pdftotext -layout " + right + " -", dir.file("b.txt"));
        } else if (ext == ".xlsx") {
            // The single quotes keep the shell from expanding the pattern; unzip itself matches it
            // against the names inside the archive.
            const std::string parts = " 'xl/worksheets/*.xml'";
            a = text("unzip -p " + left + parts, dir.file("a.txt"));
            b = text("unzip -p " + right + parts, dir.file("b.txt"));
        } else {
            continue;
        }
        // Two extractions that both gave nothing would be equal, so empty text is ruled out first.
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b);
        ++documents;
    }
    EXPECT_EQ(documents, 22);  // eleven reports as PDF and as XLSX
    for (const char* csv : {"ANALYSIS.csv", "CONTROL.csv"})
        EXPECT_TRUE(readFile(onFile + "/" + csv) == readFile(onServer + "/" + csv)) << csv;
}

// The company goes from file to server and back to a new file, and all three must give the same
// snapshot. The refused copies after that must leave the server's snapshot as it was.
TEST_F(PostgresCli, ACompanyCopiedToTheServerAndBackIsTheSameAndATargetIsNotOverwritten) {
    TempDir dir;
    sa::test::PgDatabase db;
    const std::string pristine = sa::test::makePostedCompany(dir.path(), "c.db", "small");

    auto there = runSa({"copy", "--from", pristine, "--to", db.url()});
    ASSERT_EQ(there.status, 0) << there.err;
    EXPECT_NE(there.out.find("ANALYSIS"), std::string::npos) << there.out;
    const std::string back = dir.file("back.db");
    ASSERT_EQ(runSa({"copy", "--from", db.url(), "--to", back}).status, 0);
    const std::string expected = snapshot(pristine);
    EXPECT_EQ(snapshot(db.url()), expected);
    EXPECT_EQ(snapshot(back), expected);

    // A second copy onto a company: refused, nothing changed; --replace.
    auto again = runSa({"copy", "--from", back, "--to", db.url()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
    // The refusal must not show the "sa@" user part that a connection URL can carry.
    EXPECT_EQ(again.err.find("sa@"), std::string::npos) << again.err;
    ASSERT_EQ(runSa({"copy", "--from", back, "--to", db.url(), "--replace"}).status, 0);
    EXPECT_EQ(snapshot(db.url()), expected);
    // Onto itself: refused, whatever the store.
    for (const std::string& same : {back, db.url()}) {
        auto onto = runSa({"copy", "--from", same, "--to", same, "--replace"});
        EXPECT_EQ(onto.status, 1) << onto.err;
        EXPECT_NE(onto.err.find("onto itself"), std::string::npos) << onto.err;
    }
    // Both copies onto itself asked for --replace. Had the target been emptied before the check,
    // the source would have gone with it, as they are the same company.
    EXPECT_EQ(snapshot(db.url()), expected);
    // New records after a copy get row ids of their own.
    std::ofstream(dir.file("extra.csv")) << "EOY\n209906\n";
    EXPECT_EQ(runSa({"--db", db.url(), "import", "ANPERIOD", dir.file("extra.csv")}).status, 0);
}

// libpq looks up "service=sa_books" in the file named by PGSERVICEFILE. The variable is set in
// this process and inherited by the runs it starts.
TEST_F(PostgresCli, AServiceEntryNamesTheCompany) {
    TempDir dir;
    sa::test::PgDatabase db;
    std::ofstream(dir.file("pg_service.conf")) << "[sa_books]\nhost=" << sa::test::pgSocketFolder()
                                               << "\nuser=sa\ndbname=" << db.name() << "\n";
    ::setenv("PGSERVICEFILE", dir.file("pg_service.conf").c_str(), 1);
    std::ofstream(dir.file("c.csv")) << "CUSNO,NAME,BALANCE_1\n7,Acme,10.5\n";
    auto imported = runSa({"--db", "service=sa_books", "import", "CUSTOMER", dir.file("c.csv")});
    auto exported = runSa({"--db", "service=sa_books", "export", "CUSTOMER"});
    ::unsetenv("PGSERVICEFILE");
    // The checks wait until the variable is unset: a failed ASSERT leaves the test at once and
    // would otherwise leave PGSERVICEFILE set for later tests in this process.
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The import gave no value for the column between number and name, so it comes out empty. The
    // balance was given as 10.5 and is written with two decimals, 10.50.
    EXPECT_NE(exported.out.find("\n7,,Acme,"), std::string::npos) << exported.out;
    EXPECT_NE(exported.out.find(",10.50,"), std::string::npos) << exported.out;
    // An argument taken for a path instead of a connection string could have left a database file
    // of that name.
    EXPECT_FALSE(std::filesystem::exists("service=sa_books"));
}

// One update is refused while the other runs, and the result must equal a company updated once
// with nothing beside it. The file "quiet" is that reference; "pristine" is never updated, so it
// can serve checkPostings as the state before posting.
TEST_F(PostgresCli, TwoUpdatesAtOnceOnePostsTheOtherIsRefused) {
    TempDir dir;
    sa::test::PgDatabase db;
    const std::string pristine = sa::test::makeSampleCompany(dir.path(), "pristine.db", "medium");
    const std::string quiet = dir.file("quiet.db");
    std::filesystem::copy_file(pristine, quiet);
    ASSERT_EQ(runSa({"--db", quiet, "update", "--yes"}).status, 0);
    ASSERT_EQ(runSa({"copy", "--from", pristine, "--to", db.url()}).status, 0);

    // The runner thread writes this result, and it is read only after join, so it needs no lock.
    sa::test::SaResult first;
    std::thread runner([&] { first = runSa({"--db", db.url(), "update", "--yes"}); });
    // The second starts once the first holds its run lock on the server
    // (pg_locks shows every database's).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each poll opens and closes a connection of its own. In pg_locks an objsubid of 2 marks an
    // advisory lock taken with two integer keys, objid being the second. A query that fails counts
    // as "not held", since the status is checked before the value is read.
    auto held = [&] {
        PGconn* conn = PQconnectdb(db.url().c_str());
        PGresult* r = PQexec(conn,
                             "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                             "objsubid = 2 AND objid >= 16 AND database = (SELECT oid FROM "
                             "pg_database WHERE datname = current_database())");
        bool yes = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
        PQclear(r);
        PQfinish(conn);
        return yes;
    };
    // The deadline keeps the test from hanging if the lock is never seen, for example because the
    // first update ended between two polls. The second update would then start unopposed, and the
    // check for its status 1 would fail.
    while (!held() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto second = runSa({"--db", db.url(), "update", "--yes"});
    runner.join();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("Warning: The analysis update is already running"), std::string::npos)
        << second.err;
    // Equal snapshots show that the refused run left no trace and that the other one posted
    // everything once.
    EXPECT_EQ(snapshot(db.url()), snapshot(quiet));
    EXPECT_EQ(sa::test::checkPostings(db.url(), pristine), "");
}

// An update and four reports start together. A report may succeed or be turned away, depending on
// timing, but the update must succeed and end in the same state as one run alone.
TEST_F(PostgresCli, FourReportsBesideAnUpdateFinishOrStayOutAndTheUpdateEqualsAQuietRun) {
    TempDir dir;
    sa::test::PgDatabase db;
    const std::string pristine = sa::test::makeSampleCompany(dir.path(), "pristine.db", "medium");
    // The year's analysis period, so that the reports have a year to read
    // before the update has made it.
    std::istringstream control(sa::test::exportTable(pristine, "CONTROL"));
    std::string header, row, name, value, yearEnd;
    std::getline(control, header);
    std::getline(control, row);
    std::istringstream names(header), values(row);
    // Header and row are split at their commas in step, so the value at YEAREND's position is the
    // one kept. The loop ends when either line runs out.
    while (std::getline(names, name, ',') && std::getline(values, value, ','))
        if (name == "YEAREND")
            yearEnd = value;  // YYYY-MM-DD
    // A missing column leaves the text empty, and substr(5, 2) would then throw; the length check
    // stops the test first.
    ASSERT_EQ(yearEnd.size(), 10u) << header;
    // The period is the year and month run together: 2024-12-31 becomes 202412.
    std::ofstream(dir.file("anperiod.csv")) << "EOY\n"
                                            << yearEnd.substr(0, 4) << yearEnd.substr(5, 2) << "\n";
    // This has to come before both copies below, so that the quiet file and the server start with
    // the same period. Otherwise their snapshots would differ for a reason unrelated to the
    // update.
    ASSERT_EQ(runSa({"--db", pristine, "import", "ANPERIOD", dir.file("anperiod.csv")}).status, 0);
    const std::string quiet = dir.file("quiet.db");
    std::filesystem::copy_file(pristine, quiet);
    ASSERT_EQ(runSa({"--db", quiet, "update", "--yes"}).status, 0);
    ASSERT_EQ(runSa({"copy", "--from", pristine, "--to", db.url()}).status, 0);

    const char* reports[] = {"customer-analysis", "supplier-analysis", "product-sales-analysis",
                             "product-sales-summary"};
    // Slot 0 is the update's, slots 1 to 4 the reports'. Each thread writes only its own slot and
    // the vector is not resized while they run, so no lock is needed.
    std::vector<sa::test::SaResult> results(5);
    std::vector<std::thread> runs;
    runs.emplace_back([&] { results[0] = runSa({"--db", db.url(), "update", "--yes"}); });
    // The index is captured by value because the loop changes it while the threads start.
    // Everything else is captured by reference and outlives them, as they are joined below.
    for (int i = 0; i < 4; ++i)
        runs.emplace_back([&, i] {
            results[static_cast<std::size_t>(i) + 1] =
                runSa({"--db", db.url(), "--today", "2026-06-30", "report", reports[i], "--format",
                       "xml", "--out", dir.file(std::string(reports[i]) + ".xml")});
        });
    for (auto& run : runs)
        run.join();
    EXPECT_EQ(results[0].status, 0) << results[0].err;
    // A report either ran whole on its snapshot or, started while the update
    // held the company, said so and did not start.
    for (std::size_t i = 1; i < results.size(); ++i) {
        const auto& result = results[i];
        if (result.status != 0) {
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_NE(result.err.find("the report was not started"), std::string::npos)
                << result.err;
        }
    }
    // The reports running beside it must not have changed what the update posted.
    EXPECT_EQ(snapshot(db.url()), snapshot(quiet));
    // Once it is done, the same reports as the quiet company's.
    for (const char* report : reports) {
        SCOPED_TRACE(report);
        std::string left = dir.file(std::string(report) + ".server.xml");
        std::string right = dir.file(std::string(report) + ".file.xml");
        ASSERT_EQ(runSa({"--db", db.url(), "--today", "2026-06-30", "report", report, "--format",
                         "xml", "--out", left})
                      .status,
                  0);
        ASSERT_EQ(runSa({"--db", quiet, "--today", "2026-06-30", "report", report, "--format",
                         "xml", "--out", right})
                      .status,
                  0);
        EXPECT_TRUE(readFile(left) == readFile(right));
    }
}

// An empty failure text means that a check passed. The number of kills is checked as well, so a
// soak that interrupted fewer than eight runs does not count as a success.
TEST_F(PostgresCli, AnUpdateKilledAtRandomMomentsNeverPostsHalfOrTwice) {
    TempDir dir;
    sa::test::PgDatabase db;
    auto report = sa::test::killSoak(8, 20261224, dir.path(), db.url());
    EXPECT_EQ(report.failure, "");
    EXPECT_EQ(report.finalFailure, "");
    EXPECT_EQ(report.kills, 8);
}

}  // namespace
