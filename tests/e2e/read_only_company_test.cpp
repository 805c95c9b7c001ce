// A company in a read-only folder, or a read-only file: reports and exports
// read it as it stands, leaving no side file; whatever would write says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

namespace fs = std::filesystem;
using sa::test::folderEntries;
using sa::test::readFile;
using sa::test::runSa;
using sa::test::TempDir;

TEST(ReadOnlyCompany, ReadsWorkAndWritesSayWhy) {
    TempDir dir;
    // Posted while still writable, because the customer analysis is refused in a company with no
    // posted period.
    const std::string posted = sa::test::makePostedCompany(dir.path(), "w.db", "small");
    // Taken from the writable original, to compare with what the read-only copy exports.
    const std::string expectedExport = sa::test::exportTable(posted, "ANALYSIS");
    // The message repeats the path as given to --db, so the runs below use the relative ro/c.db
    // from the temporary folder.
    const std::string readOnly = "The company ro/c.db is read-only: nothing can be changed in it";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The import names w.db, a database and not a CSV file; the expected answer is still the
    // read-only message, so the refusal does not depend on the file's contents.
    const std::vector<Case> cases = {
        {"report",
         {"--today", "2024-03-07", "report", "customer-analysis", "--format", "xml", "--out",
          dir.file("ca.xml")},
         0,
         "Written to " + dir.file("ca.xml")},
        {"export", {"export", "ANALYSIS", "--out", dir.file("a.csv")}, 0, ""},
        {"update", {"update", "--yes"}, 1, readOnly},
        {"reset", {"reset-totals", "--yes"}, 1, readOnly},
        {"import", {"import", "CUSTOMER", dir.file("w.db")}, 1, readOnly},
        {"reindex",
         {"reindex", "--yes"},
         1,
         "Reindexing was not completed.\nRebuilt: none\nNot rebuilt: CUSTOMER (the company is "
         "read-only)"},
    };
    struct Setup {
        const char* name;
        mode_t fileMode, folderMode;
    };
    // With 0555 on the folder the file itself is writable but nothing can be created beside it;
    // with 0444 on the file it is the other way round.
    for (const auto& setup :
         std::vector<Setup>{{"read-only folder", 0644, 0555}, {"read-only file", 0444, 0755}}) {
        SCOPED_TRACE(setup.name);
        fs::create_directory(dir.file("ro"));
        fs::copy_file(posted, dir.file("ro/c.db"));
        ASSERT_EQ(::chmod(dir.file("ro/c.db").c_str(), setup.fileMode), 0);
        // Comes after the copy and the file's own mode, since no file can be created in the folder
        // from here on.
        ASSERT_EQ(::chmod(dir.file("ro").c_str(), setup.folderMode), 0);
        const std::string bytes = readFile(dir.file("ro/c.db"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> args = {"--db", "ro/c.db"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            auto r = runSa(args, dir.path());
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            // Hidden entries are listed too, so a journal or lock file left behind by any case
            // fails here.
            EXPECT_EQ(folderEntries(dir.file("ro")), std::vector<std::string>{"c.db"});
            // A plain comparison, so that a failure does not print two whole databases.
            EXPECT_TRUE(readFile(dir.file("ro/c.db")) == bytes) << "the company changed";
        }
        EXPECT_EQ(readFile(dir.file("a.csv")), expectedExport);
        EXPECT_NE(readFile(dir.file("ca.xml")).find("<"), std::string::npos);
        ::chmod(dir.file("ro").c_str(), 0755);
        // Works only with the write permission given back just above, as entries cannot be removed
        // from a 0555 folder. The next setup then creates ro anew.
        fs::remove_all(dir.file("ro"));
    }
}

}  // namespace
