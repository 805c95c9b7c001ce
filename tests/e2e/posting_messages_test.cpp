// Posting messages say where: which invoice, line and product, or which
// customer; the summary says what was skipped; a company without products
// is refused before anything is posted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::makeSampleCompany;
using sa::test::runSa;
using sa::test::snapshot;
using sa::test::TempDir;

TEST(PostingMessages, EachSaysWhereAndTheSummaryCountsTheSkippedCodes) {
    TempDir dir;
    const std::string db = makeSampleCompany(dir.path(), "c.db", "small");
    // The last header of the year, for a customer nobody has.
    std::ofstream(dir.file("extra.csv")) << "INHNO,DOCNO,DOCTYPE,CUSNO,DATE,TYPE,READY,SAUPDATED\n"
                                         << "999999,888888,I,99999999,2026-06-30,I,1,0\n";
    ASSERT_EQ(runSa({"--db", db, "import", "INHEAD", dir.file("extra.csv")}).status, 0);
    auto r = runSa({"--db", db, "update", "--yes"});
    EXPECT_EQ(r.status, 1);
    // The text stays as it is; where it happened follows in brackets.
    const std::regex skipped(
        R"(Post Error: Product NOT found \(invoice [0-9]+, line [0-9]+, product OBS-00417\)\n)");
    EXPECT_TRUE(std::regex_search(r.err, skipped)) << r.err;
    EXPECT_NE(r.err.find("Post Error: Customer NOT found (invoice 888888, customer 99999999)\n"),
              std::string::npos)
        << r.err;
    const std::regex byCode(R"(\n  OBS-00417: [0-9]+ lines?, net -?[0-9]+\.[0-9]{2}\n)");
    EXPECT_TRUE(std::regex_search(r.out, byCode)) << r.out;
}

TEST(PostingMessages, ACompanyWithoutProductsIsRefusedBeforeAnythingIsPosted) {
    TempDir dir;
    ASSERT_EQ(runSa({"sample", "--size", "small", "--seed", "2", "--dir", dir.file("csv")}).status,
              0);
    std::filesystem::remove(dir.file("csv/PRODUCT.csv"));
    const std::string db = dir.file("c.db");
    ASSERT_EQ(runSa({"--db", db, "import", dir.file("csv")}).status, 0);
    const std::string before = snapshot(db);
    auto r = runSa({"--db", db, "update", "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Post Error: The PRODUCT file is empty: import the products before posting"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(db), before);

    // Once the products are in, the same invoices post.
    ASSERT_EQ(runSa({"sample", "--size", "small", "--seed", "2", "--dir", dir.file("all")}).status,
              0);
    ASSERT_EQ(runSa({"--db", db, "import", "PRODUCT", dir.file("all/PRODUCT.csv")}).status, 0);
    auto posted = runSa({"--db", db, "update", "--yes"});
    EXPECT_EQ(posted.status, 0) << posted.err;
    EXPECT_NE(snapshot(db), before);
}

}  // namespace
