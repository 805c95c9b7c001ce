// Batch commands never load Qt; `sa gui` is the one that does. The dynamic
// loader says which libraries a run loads (LD_DEBUG=libs, on stderr),
// dlopen'ed ones included.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::runSa;
using sa::test::TempDir;

// Only this test's children see these: each test runs in a process of its own.
class LoadedLibraries : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LD_DEBUG", "libs", 1);
        // Without a display the desktop host says so and ends.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            unsetenv(name);
    }
    void TearDown() override { unsetenv("LD_DEBUG"); }
};

bool loadsQt(const std::string& loaderTrace) {
    return loaderTrace.find("libQt6") != std::string::npos;
}

TEST_F(LoadedLibraries, OnlyTheDesktopLoadsQt) {
    TempDir dir;
    const std::string db = sa::test::makePostedCompany(dir.path(), "c.db", "small");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool qt;
        bool module;  // runs a procedure: libsa.so is loaded
    };
    const Case cases[] = {
        {"version", {"--version"}, 0, false, false},
        {"report",
         {"--db", db, "--today", "2026-06-30", "report", "customer-analysis", "--format", "xml",
          "--out", dir.file("ca.xml")},
         0,
         false,
         true},
        {"update", {"--db", db, "update", "--yes"}, 0, false, true},
        // The chart is Qt Charts on the desktop, figures in batch.
        {"sales chart", {"--db", db, "run", "WIN_SALESCHART"}, 0, false, true},
        {"gui without a display", {"--db", db, "gui"}, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = runSa(c.args, dir.path());
        EXPECT_EQ(r.status, c.status)
            << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        EXPECT_EQ(loadsQt(r.err), c.qt);
        // The trace does name what a run loads.
        EXPECT_EQ(r.err.find("libsa.so") != std::string::npos, c.module);
    }
}

}  // namespace
