// Long runs show one progress line on a terminal and nothing elsewhere;
// questions the options answered are not written.
#include <gtest/gtest.h>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::makeSampleCompany;
using sa::test::runSa;
using sa::test::runSaOnTerminal;
using sa::test::TempDir;

// The one test covers an import, an update, a reset and a report on a terminal, and repeats the
// import and the report through runSa, which is the piped case.
TEST(Progress, OneLineOnATerminalNothingWhenPiped) {
    TempDir dir;
    ASSERT_EQ(runSa({"sample", "--size", "small", "--seed", "4", "--dir", dir.file("csv")}).status,
              0);
    // On a terminal the child's standard output and error arrive as one stream, so the checks look
    // in out and err stays empty.
    auto imported = runSaOnTerminal({"--db", dir.file("i.db"), "import", dir.file("csv")});
    ASSERT_EQ(imported.status, 0) << imported.out;
    // The carriage return takes the cursor back to the start of the line, so the next figure
    // overwrites the last.
    EXPECT_NE(imported.out.find("\rINLINE.csv: "), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find(" bytes (100%)"), std::string::npos) << imported.out;
    // A database of its own, so this import does not meet the rows already in i.db.
    auto importedPiped = runSa({"--db", dir.file("j.db"), "import", dir.file("csv")});
    EXPECT_EQ(importedPiped.err.find('\r'), std::string::npos) << importedPiped.err;

    const std::string db = makeSampleCompany(dir.path(), "c.db", "small");
    const std::vector<std::string> update{"--db", db, "--today", "2026-06-30", "update", "--yes"};
    // The order counts: the report further down needs a posted analysis period, which this update
    // provides.
    auto posted = runSaOnTerminal(update);
    ASSERT_EQ(posted.status, 0) << posted.out;
    EXPECT_NE(posted.out.find(" invoices (100%)"), std::string::npos) << posted.out;
    auto reset = runSaOnTerminal({"--db", db, "reset-totals", "--yes"});
    ASSERT_EQ(reset.status, 0) << reset.out;
    EXPECT_NE(reset.out.find(" headers (100%)"), std::string::npos) << reset.out;

    const std::vector<std::string> report{
        "--db",     db,     "--today", "2026-06-30",      "report", "customer-analysis",
        "--format", "text", "--out",   dir.file("ca.txt")};
    auto shown = runSaOnTerminal(report);
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("\rCustomer Analysis Report: "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(" records (100%)"), std::string::npos) << shown.out;
    // Nothing asked: the mail question was answered by the absent --email.
    EXPECT_EQ(shown.out.find("Email this Report?"), std::string::npos) << shown.out;

    // The same arguments as on the terminal, so only the kind of output differs.
    auto piped = runSa(report);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    // Looked for as well as the carriage return, since progress written on separate lines would
    // contain none.
    EXPECT_EQ(piped.err.find(" records ("), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("Email this Report?"), std::string::npos) << piped.err;
}

}  // namespace
