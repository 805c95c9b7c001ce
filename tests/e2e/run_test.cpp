// `sa run`: the host loads the module, finds procedures in its export table
// and refuses what it does not export, before touching any company.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

TEST(Run, ListsTheExportTable) {
    auto result = runSa({"run", "--list"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Each entry is a number, a space and the name, with the line ending right after it.
    EXPECT_NE(result.out.find("1 SA_INIT\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("2 SA_KILL\n"), std::string::npos) << result.out;
}

TEST(Run, RefusesWhatIsNotARunnableProcedure) {
    TempDir dir;
    std::ofstream(dir.file("answers.txt")) << "# answers\nEmail this Report?=No\nProceed\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // SA_INIT stands in the export table listed above, yet SA:INIT is refused, so being exported
    // is not enough to be run.
    for (const auto& c : std::vector<Case>{
             {"unknown", {"run", "RPT_NOSUCHREPORT"}, "no procedure RPT_NOSUCHREPORT"},
             {"SA_INIT is no procedure", {"run", "SA:INIT"}, "no procedure SA:INIT"},
             {"none named", {"run"}, "name a procedure"},
             {"answers file missing",
              {"run", "X", "--answers", dir.file("missing.txt")},
              "cannot read"},
             {"answers file line without an answer",
              {"run", "X", "--answers", dir.file("answers.txt")},
              "answers.txt:3: not TEXT=ANSWER"},
             {"bad --answer", {"run", "X", "--answer", "Proceed?=Maybe"}, "--answer"},
         }) {
        SCOPED_TRACE(c.name);
        // No case passes --db, so each refusal has to come without a company; the empty-handed run
        // with no name is refused the same way, with status 2.
        auto result = runSa(c.args, dir.path());
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
