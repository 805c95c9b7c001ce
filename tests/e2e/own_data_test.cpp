// Getting a company's own data in: a whole folder at once, file names in
// any case, and what the data files hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

using sa::test::writeFile;

// The import runs on a folder whose file names were partly re-cased, and the order is read off
// stderr, where each data file has a line starting with its upper-case name. The update at the end
// shows that what came in can be posted.
TEST(OwnData, AFolderImportsInDependencyOrderAndPosts) {
    TempDir dir;
    ASSERT_EQ(runSa({"sample", "--size", "small", "--seed", "3", "--dir", dir.file("csv")}).status,
              0);
    // Lower-case names, as a user's own files often are.
    std::filesystem::rename(dir.file("csv/INLINE.csv"), dir.file("csv/inline.csv"));
    // Here the extension changes case as well as the name, so both have to be matched without
    // regard to case.
    std::filesystem::rename(dir.file("csv/CONTROL.csv"), dir.file("csv/Control.CSV"));
    // The import still has to end with status 0, so a .txt file in the folder does not count as an
    // unknown data file, while CUSTOMERS.csv in the next test does.
    writeFile(dir.file("csv/README.txt"), "not a data file\n");

    auto imported = runSa({"--db", dir.file("co.db"), "import", dir.file("csv")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Headers before their lines, groups before their members.
    auto at = [&](const std::string& file) { return imported.err.find(file + ": "); };
    // npos is the largest size_t, so a missing INLINE would satisfy the EXPECT_LT checks. Once it
    // is known to be there, the chain CUSGROUP < CUSTOMER < INHEAD < INLINE proves the other three
    // present too.
    ASSERT_NE(at("INLINE"), std::string::npos) << imported.err;
    EXPECT_LT(at("CUSGROUP"), at("CUSTOMER"));
    EXPECT_LT(at("CUSTOMER"), at("INHEAD"));
    EXPECT_LT(at("INHEAD"), at("INLINE"));
    EXPECT_LT(at("SUPPHEAD"), at("SUPPLINE"));
    EXPECT_NE(at("CONTROL"), std::string::npos);
    EXPECT_NE(imported.err.find("CONTROL: 1 record imported"), std::string::npos) << imported.err;

    auto posted = runSa({"--db", dir.file("co.db"), "--today", "2026-06-30", "update", "--yes"});
    EXPECT_EQ(posted.status, 0) << posted.err;
}

// Each case puts one bad file beside a good CUSTOMER.csv. The import is all or nothing, so the
// good Acme record must be absent afterwards as well.
TEST(OwnData, OneBadFileOfAFolderImportsNothingAtAll) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"bad value", "INHEAD.csv", "INHNO,CUSNO,DATE\n1,1,2026-02-30\n",
         "INHEAD.csv, line 2, field INH:DATE"},
        {"unknown file", "CUSTOMERS.csv", "CUSNO\n9\n", "no data file is named CUSTOMERS"},
        {"alias", "cusalias.csv", "CUSNO\n9\n", "CUSALIAS is a second view of CUSTOMER"},
        {"two for one", "customer.csv", "CUSNO\n9\n", "a second file for CUSTOMER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.file("csv"));
        writeFile(dir.file("csv/CUSTOMER.csv"), "CUSNO,NAME\n1,Acme\n");
        // For customer.csv this needs a case-sensitive file system. Elsewhere the write would
        // replace CUSTOMER.csv and leave only one file for the table.
        writeFile(dir.file("csv/") + c.file, c.text);
        auto result = runSa({"--db", dir.file("co.db"), "import", dir.file("csv")});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nothing was imported"), std::string::npos) << result.err;
        auto customers = runSa({"--db", dir.file("co.db"), "export", "CUSTOMER"});
        EXPECT_EQ(customers.out.find("Acme"), std::string::npos) << customers.out;
    }
}

TEST(OwnData, FileNamesInAnyCaseAndWhatTheFilesHold) {
    TempDir dir;
    writeFile(dir.file("c.csv"), "CUSNO,NAME\n1,Acme\n");
    auto one = runSa({"--db", dir.file("co.db"), "import", "customer", dir.file("c.csv")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.err.find("CUSTOMER: 1 record imported"), std::string::npos) << one.err;

    // A wrong name or a wrong kind of argument ends with status 2, while bad data in the test
    // above ends with 1.
    auto unknown = runSa({"--db", dir.file("co.db"), "import", "customers", dir.file("c.csv")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("No such data file: customers"), std::string::npos);
    // With a single argument, import expects a folder, so a plain file is refused.
    auto notFolder = runSa({"--db", dir.file("co.db"), "import", dir.file("c.csv")});
    EXPECT_EQ(notFolder.status, 2);

    auto files = runSa({"files"});
    ASSERT_EQ(files.status, 0);
    // The newline before and the space after pin each name to the start of its own row, so a
    // mention elsewhere in the listing does not match.
    EXPECT_LT(files.out.find("\nINHEAD "), files.out.find("\nINLINE "));
    EXPECT_NE(files.out.find("CUSALIAS"), std::string::npos);

    auto fields = runSa({"fields", "inline"});
    ASSERT_EQ(fields.status, 0);
    EXPECT_NE(fields.out.find("PRICE            decimal     15      8"), std::string::npos)
        << fields.out;
    EXPECT_NE(fields.out.find("PROCODE          text        10"), std::string::npos);

    // No --db is given: the header comes from the file's definition, not from a company. The exact
    // comparison also shows that no record follows it.
    auto header = runSa({"export", "anperiod", "--template"});
    ASSERT_EQ(header.status, 0) << header.err;
    EXPECT_EQ(header.out, "EOY\n");
    auto toFile = runSa({"export", "ANPERIOD", "--template", "--out", dir.file("t.csv")});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    std::ifstream in(dir.file("t.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "EOY");
}

}  // namespace
