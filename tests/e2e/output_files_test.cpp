// What `--out` does to what is already there: regular files are replaced
// whole, symlinks followed, devices and FIFOs written through, never turned
// into regular files; temporary files of dead runs are swept away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

namespace fs = std::filesystem;
using sa::test::folderEntries;
using sa::test::readFile;
using sa::test::runSa;
using sa::test::TempDir;
using sa::test::writeFile;

// One small company for every case; each output kind is written by the
// commands that make it.
class OutputFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        db_ = sa::test::makePostedCompany(dir_->path(), "c.db", "small");
        expected_ = runSa({"--db", db_, "export", "CUSTOMER"}).out;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    struct Writer {
        const char* name;
        std::vector<std::string> args;  // --out follows
    };
    static std::vector<Writer> writers() {
        return {{"export", {"export", "CUSTOMER"}},
                {"text report",
                 {"--today", "2024-03-07", "report", "customer-analysis", "--format", "text"}},
                {"xlsx report",
                 {"--today", "2024-03-07", "report", "customer-analysis", "--format", "xlsx"}}};
    }
    static sa::test::SaResult run(const Writer& w, const std::string& out) {
        std::vector<std::string> args = {"--db", db_};
        args.insert(args.end(), w.args.begin(), w.args.end());
        args.push_back("--out");
        args.push_back(out);
        return runSa(args);
    }
    static TempDir* dir_;
    static std::string db_;
    static std::string expected_;
};

TempDir* OutputFiles::dir_ = nullptr;
std::string OutputFiles::db_;
std::string OutputFiles::expected_;

TEST_F(OutputFiles, ASymlinkIsFollowedAndItsTargetReplacedWhole) {
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        TempDir out;
        fs::create_directory(out.file("elsewhere"));
        writeFile(out.file("elsewhere/real"), std::string(100000, '\x01'));
        ::chmod(out.file("elsewhere/real").c_str(), 0600);
        fs::create_symlink("elsewhere/real", out.file("link"));
        auto r = run(w, out.file("link"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(out.file("link")));
        std::string written = readFile(out.file("elsewhere/real"));
        EXPECT_EQ(written.find(std::string(64, '\x01')), std::string::npos) << "not replaced whole";
        EXPECT_FALSE(written.empty());
        struct stat st;
        ASSERT_EQ(::stat(out.file("elsewhere/real").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(folderEntries(out.file("elsewhere")), std::vector<std::string>{"real"});
        EXPECT_EQ(folderEntries(out.path()), (std::vector<std::string>{"elsewhere", "link"}));
    }
    TempDir out;
    fs::create_symlink("missing-target", out.file("dangling"));
    ASSERT_EQ(run(writers()[0], out.file("dangling")).status, 0);
    EXPECT_EQ(readFile(out.file("missing-target")), expected_);
}

TEST_F(OutputFiles, AFifoIsWrittenThroughOrRefusedWhenNobodyReads) {
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        TempDir out;
        ASSERT_EQ(::mkfifo(out.file("fifo").c_str(), 0600), 0);
        auto unread = run(w, out.file("fifo"));
        EXPECT_EQ(unread.status, 1);
        EXPECT_NE(
            unread.err.find("Cannot write " + out.file("fifo") + ": no program is reading from it"),
            std::string::npos)
            << unread.err;
        auto reader = std::async(std::launch::async, [&] { return readFile(out.file("fifo")); });
        auto r = run(w, out.file("fifo"));
        EXPECT_EQ(r.status, 0) << r.err;
        std::string got = reader.get();
        EXPECT_FALSE(got.empty());
        if (std::string(w.name) == "export") {
            EXPECT_EQ(got, expected_);
        }
        struct stat st;
        ASSERT_EQ(::lstat(out.file("fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(folderEntries(out.path()), std::vector<std::string>{"fifo"});
    }
}

TEST_F(OutputFiles, ADeviceStaysADevice) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a device node needs root";
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        TempDir out;
        // A private null device: what a report to /dev/null would meet.
        ASSERT_EQ(::mknod(out.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        auto r = run(w, out.file("null"));
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(::lstat(out.file("null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
        EXPECT_EQ(folderEntries(out.path()), std::vector<std::string>{"null"});
    }
}

TEST_F(OutputFiles, FoldersAndOtherKindsAreRefusedUntouched) {
    TempDir out;
    fs::create_directory(out.file("folder"));
    writeFile(out.file("folder/keep"), "kept");
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        auto r = run(w, out.file("folder"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(out.file("folder") + ": it is a folder"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(out.file("folder/keep")), "kept");
    }
    EXPECT_EQ(folderEntries(out.path()), std::vector<std::string>{"folder"});
}

// HTML and PNG reports put their folder in place of the old one whole: a
// folder of an earlier report's pages goes, a folder of anything else is
// refused untouched.
TEST_F(OutputFiles, AFolderReportReplacesOnlyAFolderOfReportPages) {
    for (const char* format : {"html", "png"}) {
        SCOPED_TRACE(format);
        TempDir out;
        const Writer w{
            "folder report",
            {"--today", "2024-03-07", "report", "customer-analysis", "--format", format}};
        ASSERT_EQ(run(w, out.file("pages")).status, 0);
        EXPECT_EQ(run(w, out.file("pages")).status, 0);
        writeFile(out.file("mine/keep"), "kept");
        auto r = run(w, out.file("mine"));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("The folder " + out.file("mine") +
                             " holds files that are not a "
                             "report's pages"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(folderEntries(out.file("mine")), std::vector<std::string>{"keep"});
        EXPECT_EQ(readFile(out.file("mine/keep")), "kept");
    }
}

// A run killed before its commit may have left a named temporary file (where
// unnamed ones are not to be had); the next run removes those of dead runs
// and leaves a live run's alone.
TEST_F(OutputFiles, TemporaryFilesOfDeadRunsAreRemoved) {
    TempDir out;
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    std::string stale = ".out.csv.sa-" + std::to_string(dead) + ".AbCdEf123456";
    std::string live = ".out.csv.sa-" + std::to_string(::getpid()) + ".AbCdEf123456";
    std::string other = ".out.csv.sa-x.keep";
    for (const auto& name : {stale, live, other})
        writeFile(out.file(name), "partial");
    auto r = run(writers()[0], out.file("out.csv"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(out.file("out.csv")), expected_);
    EXPECT_EQ(folderEntries(out.path()), (std::vector<std::string>{live, other, "out.csv"}));
}

// The temporary name is not the target's name plus something a user could
// predict: a symlink planted where the old writer put its temporary file
// (PATH.tmpPID) is never written through.
TEST_F(OutputFiles, APlantedTemporaryNameIsNeverFollowed) {
    TempDir out;
    writeFile(out.file("victim"), "precious");
    // Every pid the child could get next is far too many to plant; the
    // writer's names are random, so a handful of plausible ones suffice.
    for (int pid = ::getpid(); pid < ::getpid() + 50; ++pid)
        fs::create_symlink(out.file("victim"), out.file("out.csv.tmp" + std::to_string(pid)));
    ASSERT_EQ(run(writers()[0], out.file("out.csv")).status, 0);
    EXPECT_EQ(readFile(out.file("victim")), "precious");
    EXPECT_EQ(readFile(out.file("out.csv")), expected_);
}

}  // namespace
