// Where settings come from: the default file, a missing --ini, --lang, and
// `sa settings` saying which rule applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

// Runs the program with different sources of settings and checks what it reports or refuses. The
// first test gives it a missing settings file and a language the company lacks, then names that
// language in a settings file and runs the same report again. The second test builds up settings
// files step by step, since a file in the current folder takes the place of the one in the config
// folder.
TEST(Settings, AMissingIniFileAndAnUnknownLanguageAreBadArguments) {
    TempDir dir;
    const std::string db = sa::test::makePostedCompany(dir.path(), "c.db", "small");
    auto missing = runSa({"--db", db, "--ini", dir.file("nope.ini"), "update", "--yes"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("--ini: no such settings file: " + dir.file("nope.ini")),
              std::string::npos)
        << missing.err;

    const std::vector<std::string> report{"report", "customer-analysis", "--format", "csv",
                                          "--out",  dir.file("ca.csv")};
    // Runs the same report each time with only the language and the settings file changed. An
    // empty `ini` leaves the option out altogether instead of passing an empty path.
    auto withLanguage = [&](const std::string& language, const std::string& ini) {
        std::vector<std::string> args{"--db", db, "--lang", language};
        if (!ini.empty())
            args.insert(args.end(), {"--ini", ini});
        args.insert(args.end(), report.begin(), report.end());
        return runSa(args);
    };
    auto unknown = withLanguage("xx", "");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--lang xx: the company holds no texts in that language"),
              std::string::npos)
        << unknown.err;
    // The language must be refused before the report file is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ca.csv")));

    // Naming it in the settings begins a translation.
    std::ofstream(dir.file("own.ini")) << "[Global]\nLanguages=de, xx\n";
    auto begun = withLanguage("xx", dir.file("own.ini"));
    EXPECT_EQ(begun.status, 0) << begun.err;
}

TEST(Settings, TheConfigFolderIsTheDefaultAndSettingsSaysWhy) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("cfg/sa"));
    std::filesystem::create_directories(dir.file("docs"));
    std::ofstream(dir.file("cfg/sa/SA.INI"))
        << "; kept by the user\n[Global]\nPathDocument=" << dir.file("docs") << "\n";
    // Given to the child process through runSa, so the run looks in the test's own folder and not
    // in the settings of whoever runs the tests.
    const sa::test::Environment config{{"XDG_CONFIG_HOME", dir.file("cfg")}};
    // Run before the working folder has an SA.INI of its own; with one there, the config folder's
    // file would not be picked.
    auto shown = runSa({"settings"}, dir.path(), {}, config);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Settings file: " + dir.file("cfg/sa/SA.INI") + " (the default"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("Reports go to: " + dir.file("docs") + " ([Global] PathDocument)"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("[Email] Server: not set"), std::string::npos) << shown.out;

    // A folder's own SA.INI wins over the config folder's.
    std::ofstream(dir.file("SA.INI")) << "[Email]\nServer=smtp://127.0.0.1:2525\n";
    // Same folder and environment as before: the new SA.INI is the only difference, so it alone
    // explains the changed answer.
    auto local = runSa({"settings"}, dir.path(), {}, config);
    EXPECT_NE(local.out.find("Settings file: SA.INI (the SA.INI of the current folder)"),
              std::string::npos)
        << local.out;
    EXPECT_NE(local.out.find("[Email] Server = smtp://127.0.0.1:2525 (the settings file)"),
              std::string::npos)
        << local.out;
}

}  // namespace
