// `--set NAME=VALUE` presets a field by its use variable; a name no window
// of the run uses is a mistake (a typo would otherwise be ignored and the
// run go on with the default), refused before anything is done.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

TEST(Presets, ANameNoWindowUsesIsRefusedAndNothingIsDone) {
    TempDir dir;
    const std::string db = sa::test::makeSampleCompany(dir.path(), "c.db", "small");
    const std::string unposted = sa::test::snapshot(db);
    const std::string out = dir.file("ca.xml");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string unknown;  // empty: accepted
    };
    for (const auto& c : std::vector<Case>{
             {"update, unknown name",
              {"run", "WIN_ANALYSISUPDATE", "--yes", "--set", "NOPE=1"},
              2,
              "NOPE"},
             {"report, misspelt year",
              {"--today", "2024-03-07", "report", "customer-analysis", "--format", "xml", "--out",
               out, "--set", "LOC:Perod=2024"},
              2,
              "LOC:Perod"},
             {"report, a field of its output window",
              {"--today", "2024-03-07", "report", "customer-analysis", "--format", "xml", "--set",
               "REPORT:File=" + out},
              0,
              ""},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--db", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runSa(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.unknown.empty()) {
            EXPECT_NE(r.err.find("--set: no window of this run uses " + c.unknown + "\n"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_EQ(r.err.find("--set:"), std::string::npos) << r.err;
            EXPECT_TRUE(std::filesystem::exists(out));
        }
        EXPECT_EQ(sa::test::snapshot(db), unposted);
    }
}

}  // namespace
