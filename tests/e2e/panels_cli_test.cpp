// `sa run SALESANALYSIS` and `sa run PURCHASESANALYSIS` in batch: the listing
// of groups and tasks, the flags, and clicks that start tasks by their text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

// The posted company is made once and shared by the suite, while work_ is new for each test. The
// settings file points PathDocument into work_, so documents() counts only what this test's runs
// wrote.
class SaPanels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        db_ = sa::test::makePostedCompany(dir_->path(), "c.db", "small");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        std::filesystem::create_directories(work_.file("docs"));
        writeIni("");
    }
    // Opening the stream truncates the file, so each call replaces all earlier settings. The extra
    // lines land inside [Global] and must bring their own newline. The temporary stream closes at
    // the end of the statement, so the file is complete before a run reads it.
    void writeIni(const std::string& global) {
        std::ofstream(work_.file("SA.INI"))
            << "[Global]\nPathDocument=" << work_.file("docs") << "\n"
            << global;
    }
    // The fixed options end with "run", so the caller's list has to start with the procedure name,
    // followed by its flags.
    sa::test::SaResult run(std::vector<std::string> args) {
        std::vector<std::string> all = {"--db",    db_,          "--ini", work_.file("SA.INI"),
                                        "--today", "2026-06-30", "run"};
        all.insert(all.end(), args.begin(), args.end());
        return runSa(all, work_.path());
    }
    // Counts the entries directly in docs. Nothing empties the folder between the cases of one
    // test, so a stray document would also fail the cases after it.
    std::size_t documents() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(work_.file("docs")))
            ++count;
        return count;
    }
    static TempDir* dir_;
    static std::string db_;
    TempDir work_;
};

TempDir* SaPanels::dir_ = nullptr;
std::string SaPanels::db_;

// Without clicks the panel is only printed: the status is 0 and no document appears. Expected
// texts that span several lines also pin the order and the indentation of neighbouring rows.
TEST_F(SaPanels, WithoutClicksListsGroupsAndTasksWithTheirState) {
    struct Case {
        const char* what;
        std::string global;  // [Global] lines
        std::vector<std::string> args;
        std::vector<std::string> lines;  // each on stdout
    };
    // The flag arrives by --set in one case and by the settings file in another. In both, the
    // reports turn unusable while other tasks stay usable: Re-Index with sales at 0, Analysis
    // Update with purchases at 2.
    const std::vector<Case> cases = {
        {"sales, every flag 1",
         "",
         {"SALESANALYSIS"},
         {"Sales Analysis\nProcess\n  Analysis Update: usable\nSales Reports\n"
          "  Product Analysis: usable\n  Customer Analysis: usable\n",
          "Utilities\n  Re-Index: usable\n  Reset Totals: usable\nRelated\n"
          "  Products: usable\n"}},
        {"sales flag 0 from --set",
         "",
         {"SALESANALYSIS", "--set", "GLO:DW_SALES=0"},
         {"  Customer Analysis: not usable\n", "Utilities\n  Re-Index: usable\n"}},
        {"purchases flag 2 from the settings file",
         "DW_PURCHASES=2\n",
         {"PURCHASESANALYSIS"},
         {"Purchases Analysis Reporting\nProcess\n  Analysis Update: usable\n"
          "Purchase Reports\n  Prod Purchase Analysis: not usable\n"
          "  Supplier Analysis: not usable\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten for each case, so that a flag set for one does not carry over to the next.
        writeIni(c.global);
        auto result = run(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        for (const auto& line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << result.out;
        EXPECT_EQ(documents(), 0u);
    }
}

// The answers file mixes "click" and "CLICK", and "product analysis" stands for the task shown as
// "Product Analysis", so neither the key nor the task's text depends on case. The last line
// answers a question by its wording.
TEST_F(SaPanels, ClicksRunTheirTasksToTheEnd) {
    std::ofstream(work_.file("answers.txt"))
        << "# two reports from the panel\nclick=Customer Analysis\nCLICK=product analysis\n"
        << "Email this Report?=No\n";
    auto result = run(
        {"SALESANALYSIS", "--answers", work_.file("answers.txt"), "--set", "REPORT:Target=xml"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Both reports wrote their files before the run ended.
    EXPECT_EQ(documents(), 2u) << result.out << result.err;
    // The group heading "Process" belongs to the listing, so its absence shows that clicks take
    // the listing's place.
    EXPECT_EQ(result.out.find("Process\n"), std::string::npos) << "no listing with clicks";
}

// A task switched off by its flag and a task the panel does not have fail alike: status 1, a
// message that opens with the panel's title, and no document written.
TEST_F(SaPanels, AClickThatCannotBeUsedFailsTheRun) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unusable by its flag",
         {"SALESANALYSIS", "--click", "Customer Analysis", "--set", "GLO:DW_SALES=0"},
         "Sales Analysis: \"Customer Analysis\" cannot be used here."},
        {"no such task",
         {"PURCHASESANALYSIS", "--click", "Customer Analysis"},
         "Purchases Analysis Reporting: \"Customer Analysis\" cannot be used here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = run(c.args);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(documents(), 0u);
    }
}

}  // namespace
