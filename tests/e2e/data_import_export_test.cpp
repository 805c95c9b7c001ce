// `sa import` and `sa export` as a user runs them.
#include <gtest/gtest.h>

#include "e2e/run_sa.h"
#include "support/files.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

using sa::test::writeFile;

using ::sa::test::readFile;

TEST(DataCommands, ImportThenExportGivesTheSameValues) {
    TempDir dir;
    // The rows are deliberately out of key order, and they include a quoted comma and empty cells,
    // so the export has to sort, quote and keep blanks correctly.
    const std::string csv =
        "PROCODE,DESC,ALPHA,LONGDESC,PGRCODE,PURCH_ANALYSIS\n"
        "zz-lower,\"Comma, inside\",,Long,G1,1\n"
        "A100,Plain,ALT,,G2,0\n";
    writeFile(dir.file("p.csv"), csv);
    auto imported = runSa({"--db", dir.file("co.db"), "import", "PRODUCT", dir.file("p.csv")});
    ASSERT_EQ(imported.status, 0) << imported.err;

    auto exported = runSa({"--db", dir.file("co.db"), "export", "PRODUCT", "--csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string header = exported.out.substr(0, exported.out.find('\n'));
    // The export has more columns than the imported file, hence the comma at the end of the
    // expected prefix.
    EXPECT_EQ(header.rfind("PROCODE,DESC,ALPHA,LONGDESC,PGRCODE,PURCH_ANALYSIS,", 0), 0u);
    // Key order: upper case sorts before lower case.
    EXPECT_LT(exported.out.find("A100,"), exported.out.find("zz-lower,"));
    // The 0.00 after the six imported values belongs to a column the file did not have, which
    // exports as its empty value.
    EXPECT_NE(exported.out.find("zz-lower,\"Comma, inside\",,Long,G1,1,0.00"), std::string::npos);

    // The export imports into a new company and exports the same text.
    auto toFile =
        runSa({"--db", dir.file("co.db"), "export", "PRODUCT", "--out", dir.file("out.csv")});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(readFile(dir.file("out.csv")), exported.out);
    ASSERT_EQ(runSa({"--db", dir.file("b.db"), "import", "PRODUCT", dir.file("out.csv")}).status,
              0);
    // This export has no --csv, yet it must equal the earlier one made with it.
    EXPECT_EQ(runSa({"--db", dir.file("b.db"), "export", "PRODUCT"}).out, exported.out);
}

// The first import gives the company two good customers. The second file has a good row, Cee,
// before the bad one, so finding no Cee afterwards shows that the whole file was undone and not
// just the failing row. Bee shows that earlier data survives.
TEST(DataCommands, ABadFileImportsNothingAndSaysWhere) {
    TempDir dir;
    writeFile(dir.file("c.csv"), "CUSNO,NAME\n1,Acme\n2,Bee\n");
    ASSERT_EQ(runSa({"--db", dir.file("co.db"), "import", "CUSTOMER", dir.file("c.csv")}).status,
              0);
    writeFile(dir.file("bad.csv"), "CUSNO,NAME,BALANCE_1\n3,Cee,1.00\n4,Dee,1.005\n");
    auto bad = runSa({"--db", dir.file("co.db"), "import", "CUSTOMER", dir.file("bad.csv")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(dir.file("bad.csv") + ", line 3, field CUS:BALANCE_1"),
              std::string::npos)
        << bad.err;
    auto after = runSa({"--db", dir.file("co.db"), "export", "CUSTOMER"});
    EXPECT_EQ(after.out.find("Cee"), std::string::npos);
    EXPECT_NE(after.out.find("Bee"), std::string::npos);
}

TEST(DataCommands, MissingCompanyForeignFileAndUnknownTable) {
    TempDir dir;
    // Export needs an existing company, while import creates one, as the other tests rely on.
    auto missing = runSa({"--db", dir.file("none.db"), "export", "CUSTOMER"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such company: " + dir.file("none.db")), std::string::npos)
        << missing.err;

    writeFile(dir.file("notes.txt"), "not a company\n");
    writeFile(dir.file("c.csv"), "CUSNO\n1\n");
    auto foreign = runSa({"--db", dir.file("notes.txt"), "import", "CUSTOMER", dir.file("c.csv")});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.err.find("Not an SA company file"), std::string::npos) << foreign.err;
    // The refused import must leave the foreign file exactly as it was.
    EXPECT_EQ(readFile(dir.file("notes.txt")), "not a company\n");

    auto unknown = runSa({"--db", dir.file("co.db"), "import", "NOSUCH", dir.file("c.csv")});
    // An unknown table counts as a bad argument and exits with 2, unlike the two failures above,
    // which exit with 1.
    EXPECT_EQ(unknown.status, 2);
}

}  // namespace
