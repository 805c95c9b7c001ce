// The `sa` binary as a user runs it: options, exit statuses, messages.
#include <gtest/gtest.h>

#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;

// Only fragments of the output are searched for, so the version number and the rest of the help
// text can change without breaking this test.
TEST(Cli, VersionAndHelpExitZero) {
    auto version = runSa({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("sa "), std::string::npos);
    auto help = runSa({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--today"), std::string::npos);
}

TEST(Cli, BadArgumentsExitTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    for (const auto& c : std::vector<Case>{{"no command", {}},
                                           {"unknown command", {"frobnicate"}},
                                           {"unknown option", {"--nope", "demo"}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runSa(c.args).status, 2);
    }
}

}  // namespace

namespace {

TEST(Cli, TodayMustBeARealDate) {
    // Each value fails in its own way: February has no 30th, there is no month 13, one is not a
    // date at all, and 2025-1-1 lacks the zero padding.
    for (const char* bad : {"2025-02-30", "2025-13-01", "yesterday", "2025-1-1"}) {
        SCOPED_TRACE(bad);
        auto result = sa::test::runSa({"--today", bad, "demo", "--dir", "/nonexistent"});
        EXPECT_EQ(result.status, 2);
        // Other bad arguments exit with 2 as well, so the message has to name the option.
        EXPECT_NE(result.err.find("--today"), std::string::npos);
    }
}

}  // namespace
