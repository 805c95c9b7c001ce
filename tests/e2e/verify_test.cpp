// `sa verify` on the small sample company: it agrees however the company was
// posted, and names every record changed behind the posting's back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::makeSampleCompany;
using sa::test::runProgram;
using sa::test::runSa;
using sa::test::SaResult;
using sa::test::snapshot;
using sa::test::TempDir;

// Builds the small sample company, posts it with the sa program and checks what its verify command
// prints and returns. The helpers run sa or the sqlite3 command line on the file named by db_, so
// a test that points db_ at another company takes them along. A test posts first, then edits
// tables directly where it needs a fault, then verifies, because the expected figures come from
// the posted records. Status 0 stands for agreement, 1 for differences or a refused run, 2 for a
// malformed year. Snapshots around a run show that verifying leaves the database as it was.
class Verify : public ::testing::Test {
  public:  // the cases of a table post through these too
    void SetUp() override { db_ = makeSampleCompany(dir_.path(), "co.db", "small"); }

    // The ASSERT leaves this helper alone, not the test that called it: after a failed statement
    // the test records the failure and runs on.
    void sql(const std::string& statements) {
        SaResult r = runProgram({"sqlite3", db_, statements});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Returns a value, so it has to use EXPECT: the ASSERT macros return without one and compile
    // only in void functions.
    std::string query(const std::string& statement) {
        SaResult r = runProgram({"sqlite3", db_, statement});
        EXPECT_EQ(r.status, 0) << r.err;
        // Keeps the first line of output. Without a newline find gives npos and the whole output
        // is returned; a query without rows gives an empty string. Several columns come joined by
        // '|', the sqlite3 default separator.
        return r.out.substr(0, r.out.find('\n'));
    }
    void update() {
        SaResult r = runSa({"--db", db_, "update", "--yes"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    SaResult verify(std::vector<std::string> args = {}) {
        // The database and command go in front of the test's own arguments: {"--all"} becomes
        // --db, the path, verify, --all.
        args.insert(args.begin(), {"--db", db_, "verify"});
        return runSa(args);
    }
    // "N: N equal, 0 different, 0 missing, 0 extra" with N above 0.
    static void expectAgrees(const SaResult& r) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // A comparison of no records would also show no differences, so the count has to be above
        // zero.
        EXPECT_GT(sa::test::recordsAllEqual(r.out), 0) << r.out;
        EXPECT_NE(r.out.find("Control totals: 20 compared, 0 different\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("The stored analysis agrees with the posted invoices.\n"),
                  std::string::npos);
    }

    TempDir dir_;
    std::string db_;
};

TEST_F(Verify, AgreesHoweverTheCompanyWasPosted) {
    struct Case {
        const char* name;
        // A plain function pointer takes lambdas without captures, so the fixture is handed in as
        // an argument.
        void (*post)(Verify&);
    };
    const std::vector<Case> cases = {
        {"one update", [](Verify& t) { t.update(); }},
        {"an update in two halves",
         [](Verify& t) {
             // The last four months held back, then posted by a second run.
             t.sql(
                 "UPDATE INHEAD SET READY = 2 WHERE READY = 1 AND DATE > "
                 "(SELECT YEAREND - 120 FROM CONTROL); UPDATE SUPPHEAD SET READY = 2 WHERE "
                 "READY = 1 AND DATE > (SELECT YEAREND - 120 FROM CONTROL)");
             t.update();
             // With a third of the year held back the stored records must still agree: invoices
             // not yet posted may not be reported as missing.
             expectAgrees(t.verify());
             t.sql(
                 "UPDATE INHEAD SET READY = 1 WHERE READY = 2; "
                 "UPDATE SUPPHEAD SET READY = 1 WHERE READY = 2");
             t.update();
         }},
        {"reset totals, then update",
         [](Verify& t) {
             // Posts the same invoices twice with a reset between. If the reset left figures
             // behind, the second posting would come on top of them and verify would disagree.
             t.update();
             SaResult reset = runSa({"--db", t.db_, "reset-totals", "--yes"});
             ASSERT_EQ(reset.status, 0) << reset.err;
             t.update();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir fresh;
        // The helpers and the lambdas all read db_, so moving it to a new file gives this case a
        // company without the postings of the case before.
        db_ = makeSampleCompany(fresh.path(), "co.db", "small");
        c.post(*this);
        // Taken after posting, so that a difference below can come from verify alone.
        const std::string before = snapshot(db_);
        expectAgrees(verify());
        EXPECT_EQ(snapshot(db_), before);  // it changes nothing
    }
}

TEST_F(Verify, CountsTheLinesPostingSkipsApart) {
    // Calls the program directly instead of update(), because the printed report is needed below.
    SaResult posted = runSa({"--db", db_, "update", "--yes"});
    ASSERT_EQ(posted.status, 0) << posted.err;
    const std::string head = "Lines skipped (product not found): ";
    const std::size_t at = posted.out.find(head);
    ASSERT_NE(at, std::string::npos) << posted.out;
    // Cuts out the number between the heading and the end of its line. For "...not found): 7" the
    // start is at + head.size() and the length is newline - at - head.size(), here 1.
    const std::string skipped =
        posted.out.substr(at + head.size(), posted.out.find('\n', at) - at - head.size());
    ASSERT_NE(skipped, "0");  // the sample has such lines
    SaResult r = verify();
    expectAgrees(r);
    // Verify must arrive at the same number as the posting run. The colon and space before it and
    // the space after it keep 7 from matching 17 or 70.
    EXPECT_NE(r.out.find("Lines that posting skips: " + skipped + " product not found, "),
              std::string::npos)
        << r.out;
}

TEST_F(Verify, NamesEachRecordChangedDeletedOrAddedByHand) {
    update();
    // Read before the edits below. This is the row that the UPDATE finds again with min(rowid).
    const std::string changed = query(
        "SELECT EOY||'/'||TYPE||'/'||SUPCUSNO||'/'||GRPCODE||'/'||PROCODE||'/'||PGRCODE FROM "
        "ANALYSIS WHERE TYPE = 'C' ORDER BY rowid LIMIT 1");
    // The key and the quantity are gone after the DELETE, so both are fetched now, joined by '|'.
    // QTY_P01 > 0 makes sure the missing record leaves a figure to report. Quantities are held in
    // hundredths: 250 prints as 2.50.
    const std::string deleted = query(
        "SELECT EOY||'/'||TYPE||'/'||SUPCUSNO||'/'||GRPCODE||'/'||PROCODE||'/'||PGRCODE||'|'||"
        "printf('%.2f', QTY_P01/100.0) FROM ANALYSIS WHERE TYPE = 'S' AND QTY_P01 > 0 ORDER BY "
        "rowid LIMIT 1");
    ASSERT_FALSE(changed.empty());
    ASSERT_NE(deleted.find('|'), std::string::npos);
    // The figure before and after the edit, as verify should print them. Adding 100000000
    // hundredths is adding 1000000.00, so 12345 comes back as "123.45|1000123.45".
    const std::string stored = query(
        "SELECT printf('%.2f', NET_P05/100.0), printf('%.2f', NET_P05/100.0 + 1000000) FROM "
        "ANALYSIS WHERE TYPE = 'C' ORDER BY rowid LIMIT 1");
    // One record is changed, one deleted, one added. The million makes the change the largest
    // difference, which the order check below relies on. The added row copies year and customer
    // from a posted record, so it counts as extra and not among the records that no posted invoice
    // accounts for; its 4200 prints as 42.00.
    sql("UPDATE ANALYSIS SET NET_P05 = NET_P05 + 100000000 WHERE rowid = (SELECT min(rowid) FROM "
        "ANALYSIS WHERE TYPE = 'C');"
        "DELETE FROM ANALYSIS WHERE rowid = (SELECT min(rowid) FROM ANALYSIS WHERE TYPE = 'S' AND "
        "QTY_P01 > 0);"
        "INSERT INTO ANALYSIS (EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE, COS_P12) SELECT "
        "EOY, TYPE, SUPCUSNO, GRPCODE, 'HANDMADE', PGRCODE, 4200 FROM ANALYSIS WHERE TYPE = 'C' "
        "ORDER BY rowid LIMIT 1");
    const std::string added = query(
        "SELECT EOY||'/'||TYPE||'/'||SUPCUSNO||'/'||GRPCODE||'/'||PROCODE||'/'||PGRCODE FROM "
        "ANALYSIS WHERE PROCODE = 'HANDMADE'");

    const std::string before = snapshot(db_);
    // The list stops at ten lines by default; --all makes sure that none of the three expected
    // lines is cut off.
    SaResult r = verify({"--all"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(" 1 different, 1 missing, 1 extra\n"), std::string::npos) << r.out;
    const std::string oldNet = stored.substr(0, stored.find('|'));
    const std::string newNet = stored.substr(stored.find('|') + 1);
    const std::string deletedKey = deleted.substr(0, deleted.find('|'));
    const std::string deletedQty = deleted.substr(deleted.find('|') + 1);
    // A changed record shows both figures, a deleted one just the figure from the invoices, an
    // added one just the stored figure.
    for (const std::string& line :
         {"  " + changed + " NET_P05: stored " + newNet + ", from the invoices " + oldNet + "\n",
          "  " + deletedKey + " QTY_P01: no record, from the invoices " + deletedQty + "\n",
          "  " + added + " COS_P12: stored 42.00, no posted invoice gives it\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
    // The largest first.
    EXPECT_EQ(r.out.find("\n  ", r.out.find("Differences: ")), r.out.find("\n  " + changed))
        << r.out;
    EXPECT_NE(r.out.find("The stored analysis differs from the posted invoices.\n"),
              std::string::npos);
    EXPECT_EQ(snapshot(db_), before);
}

TEST_F(Verify, ListsTheTenLargestUnlessAskedForAll) {
    update();
    // Every quantity bucket of two dozen records off by a different amount.
    sql("UPDATE ANALYSIS SET QTY_P02 = QTY_P02 + rowid WHERE rowid IN (SELECT rowid FROM ANALYSIS "
        "WHERE TYPE = 'C' ORDER BY rowid LIMIT 24)");
    // Returns the first listed difference together with the newline before it, which is why the
    // comparison at the end of the test starts with a newline too.
    auto first = [](const std::string& out) {
        std::size_t at = out.find("\n  ", out.find("Differences: "));
        return out.substr(at, out.find('\n', at + 1) - at);
    };
    // Counts the lines indented by two spaces in the whole output, so it is right just as long as
    // verify indents nothing but differences.
    auto listed = [](const std::string& out) {
        std::size_t n = 0;
        for (std::size_t at = out.find("\n  "); at != std::string::npos;
             at = out.find("\n  ", at + 1))
            ++n;
        return n;
    };
    SaResult some = verify();
    EXPECT_EQ(some.status, 1);
    EXPECT_NE(some.out.find("Differences: 24, the 10 largest first (--all for every one)\n"),
              std::string::npos)
        << some.out;
    EXPECT_EQ(listed(some.out), 10u) << some.out;
    SaResult all = verify({"--all"});
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.out.find("Differences: 24\n"), std::string::npos) << all.out;
    EXPECT_EQ(listed(all.out), 24u) << all.out;
    // Both begin with the largest: the last of the records changed.
    EXPECT_EQ(first(some.out), first(all.out));
    // Each record is off by its own rowid, whatever quantity it held, so the highest rowid has the
    // largest difference. OFFSET 23 picks the last of the 24.
    const std::string last = query(
        "SELECT EOY||'/'||TYPE||'/'||SUPCUSNO||'/'||GRPCODE||'/'||PROCODE||'/'||PGRCODE FROM "
        "ANALYSIS WHERE TYPE = 'C' ORDER BY rowid LIMIT 1 OFFSET 23");
    EXPECT_EQ(first(some.out).find("\n  " + last + " QTY_P02: "), 0u) << first(some.out);
}

TEST_F(Verify, RecordsNotFromPostedInvoicesAreCountedNotFaulted) {
    update();
    // Last year's analysis, and this year's of a customer who bought nothing
    // this year, imported from elsewhere.
    sql("INSERT INTO ANALYSIS (EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE, AMT_P01) SELECT "
        "'202506', TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE, AMT_P01 FROM ANALYSIS WHERE TYPE = "
        "'C' ORDER BY rowid LIMIT 3;"
        "INSERT INTO ANALYSIS (EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE, AMT_P01) VALUES "
        "('202606', 'C', 99999999, 'OLD', 'ANY', 'ANY', 12345)");
    SaResult r = verify();
    // Such records are reported apart but leave the status at 0 and the agreement line in place.
    expectAgrees(r);
    EXPECT_NE(r.out.find("Not from posted invoices: 4 records (3 of other years, 1 for customers "
                         "or suppliers without a posted invoice of the year)\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Verify, ControlTotalsChangedByHand) {
    update();
    // Read before the edit, as this is the figure verify has to work out again from the invoices.
    const std::string amount = query("SELECT printf('%.2f', TY_SALES_AMT/100.0) FROM CONTROL");
    // One hundredth is the smallest possible change, so the comparison has to be exact.
    sql("UPDATE CONTROL SET TY_SALES_AMT = TY_SALES_AMT + 1");
    SaResult r = verify();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Control totals: 20 compared, 1 different\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  CTL:TY_SALES_AMT: stored "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", from the invoices " + amount + "\n"), std::string::npos) << r.out;
}

TEST_F(Verify, Years) {
    update();
    struct Case {
        const char* year;
        int status;
        const char* shown;
    };
    // 202506 is a valid year that the control record does not hold: it passes with the totals left
    // out. 2026 is too short, 202613 has a thirteenth month and 20260x ends in a letter, so these
    // three are refused with status 2.
    for (const Case& c : std::vector<Case>{
             {"202606", 0, "Analysis year 202606\n"},
             {"202506", 0, "Control totals: not compared (the control record holds another year)"},
             {"2026", 2, "--year: a year end as YYYYMM"},
             {"202613", 2, "--year: a year end as YYYYMM"},
             {"20260x", 2, "--year: a year end as YYYYMM"},
         }) {
        SCOPED_TRACE(c.year);
        SaResult r = verify({"--year", c.year});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Searches both streams together, so one table can hold reports as well as error messages.
        EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
    }
    // Last year: nothing posted, and this year's records are of another year.
    SaResult last = verify({"--year", "202506"});
    EXPECT_NE(last.out.find("Records compared: 0: "), std::string::npos) << last.out;
}

TEST_F(Verify, RefusedWhileTheUpdateRuns) {
    // flock(1) holds the lock a running update holds.
    SaResult r = runProgram({"flock", "-n", db_ + ".update.lock",
                             std::string(SA_BINARY_DIR) + "/bin/sa", "--db", db_, "verify"});
    // With -n flock itself also exits with 1 when it cannot get the lock, so the status alone
    // proves little; the message below shows that sa ran and refused.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("The analysis update is already running"), std::string::npos) << r.err;
}

}  // namespace
