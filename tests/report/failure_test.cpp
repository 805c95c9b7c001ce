// Outputs that cannot be written: the old output stays, no half file is
// left, and the error names the path.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "report/sample.h"
#include "support/files.h"

namespace sa::report {
namespace {

namespace fs = std::filesystem;
using testing::runSample;
using testing::sampleLayout;

struct Named {
    const char* name;
    Format format;
    const char* file;
};

const Named kFormats[] = {
    {"pdf", Format::Pdf, "out.pdf"},   {"xml", Format::Xml, "out.xml"},
    {"text", Format::Text, "out.txt"}, {"xlsx", Format::Xlsx, "out.xlsx"},
    {"csv", Format::Csv, "out.csv"},   {"html", Format::Html, "out-html"},
    {"png", Format::Png, "out-png"},
};

class Failures : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sa-report-fail-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    Layout layout_ = sampleLayout();
};

std::string errorOf(const Layout& layout, Format format, const std::string& path) {
    try {
        auto gen = makeGenerator(format, path);
        runSample(layout, *gen);
    } catch (const ReportError& e) {
        return e.what();
    }
    return "";
}

TEST_F(Failures, AFolderThatCannotBeWrittenIsNamed) {
    std::ofstream(dir_ / "plain-file") << "x";
    const std::string places[] = {(dir_ / "missing" / "sub").string(),
                                  (dir_ / "plain-file").string(), "/proc"};
    for (const std::string& folder : places)
        for (const Named& f : kFormats) {
            SCOPED_TRACE(folder + " " + f.name);
            std::string path = folder + "/" + f.file;
            std::string error = errorOf(layout_, f.format, path);
            EXPECT_NE(error.find("Cannot write " + path), std::string::npos) << error;
        }
    // Nothing was left behind beside the plain file.
    std::size_t n = 0;
    for (auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++n;
    }
    EXPECT_EQ(n, 1u);
}

using ::sa::test::readFile;

// The error of a run of `format` (a long PDF drawn on threads when `longPdf`)
// to `target` in a child process whose files are limited to 1 KiB. The
// child is a fresh run of this binary: fork alone would inherit
// font-loading threads that no longer exist.
std::string onAFullDisk(const std::string& format, const fs::path& target, bool longPdf) {
    fs::path result = target.string() + "-result";
    std::string path = target.string(), out = result.string();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SA_CHILD_FORMAT", format.c_str(), 1);
        setenv("SA_CHILD_PATH", path.c_str(), 1);
        setenv("SA_CHILD_RESULT", out.c_str(), 1);
        if (longPdf)
            setenv("SA_CHILD_LONG", "1", 1);
        execl("/proc/self/exe", "report_tests", "--gtest_filter=FailureChild.DISABLED_Write",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "the child failed";
    std::string error = readFile(result);
    fs::remove(result);
    return error;
}

// Numbered lines, some forty pages: drawn on the PDF's threads in parts of
// two pages. `progress` may cancel the run part-way.
Result longPdf(const std::string& path, std::function<bool(const Progress&)> progress = {}) {
    Layout layout;
    layout.details = {
        {.height = 9,
         .controls = {
             {.kind = Kind::Value, .left = 30, .width = 40, .field = "Line", .picture = "N06"}}}};
    auto gen = makePdf(path, 2);
    Engine engine(layout, *gen, {.progress = std::move(progress)});
    for (int line = 1; line <= 900; ++line)
        engine.detail(engine.record().set("Line", Decimal(line)));
    return engine.finish();
}

std::string longPdfError(const std::string& path) {
    try {
        longPdf(path);
    } catch (const ReportError& e) {
        return e.what();
    }
    return "";
}

// A full disk: a child process limited to a few kilobytes per file.
TEST_F(Failures, AFullDiskKeepsTheOldOutput) {
    for (const Named& f : kFormats) {
        SCOPED_TRACE(f.name);
        fs::path target = dir_ / f.file;
        bool folder = f.format == Format::Html || f.format == Format::Png;
        if (folder) {
            fs::create_directory(target);
            std::ofstream(target / "old.txt") << "old report";
        } else {
            std::ofstream(target) << "old report";
        }
        std::string error = onAFullDisk(f.name, target, false);
        EXPECT_NE(error.find(target.string()), std::string::npos) << error;
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
        if (folder) {
            EXPECT_EQ(readFile(target / "old.txt"), "old report");
            EXPECT_FALSE(fs::exists(target / "Page_1.html"));
        } else {
            EXPECT_EQ(readFile(target), "old report");
        }
        // Only the old outputs remain: no temporary file or folder.
        for (auto& e : fs::directory_iterator(dir_))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}

// Run by AFullDiskKeepsTheOldOutput in a child process: writes one format
// with files limited to 1 KiB and leaves the error in SA_CHILD_RESULT.
TEST(FailureChild, DISABLED_Write) {
    const char* format = std::getenv("SA_CHILD_FORMAT");
    const char* path = std::getenv("SA_CHILD_PATH");
    const char* result = std::getenv("SA_CHILD_RESULT");
    ASSERT_TRUE(format && path && result);
    std::string error;
    {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        error = std::getenv("SA_CHILD_LONG") != nullptr
                    ? longPdfError(path)
                    : errorOf(sampleLayout(), *parseFormat(format), path);
        rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    std::ofstream(result) << (error.empty() ? "no error reported" : error);
}

TEST_F(Failures, ALongPdfFailingOrCancelledPartWayLeavesTheOldOutput) {
    fs::path target = dir_ / "long.pdf";
    std::ofstream(target) << "old report";
    std::string error = onAFullDisk("pdf", target, true);
    EXPECT_NE(error.find("Cannot write " + target.string()), std::string::npos) << error;
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(readFile(target), "old report");
    // Cancelled while the threads hold pages and open documents.
    Result r = longPdf(target.string(), [](const Progress& p) { return p.pages < 25; });
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(readFile(target), "old report");
    for (auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path(), target);
    // And whole when nothing stops it.
    r = longPdf(target.string());
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_GT(r.pages, 30);
    EXPECT_EQ(readFile(target).rfind("%PDF-", 0), 0u);
}

TEST_F(Failures, ACancelledRunWritesNothing) {
    for (const Named& f : kFormats) {
        SCOPED_TRACE(f.name);
        fs::path target = dir_ / f.file;
        auto gen = makeGenerator(f.format, target.string());
        Result r = runSample(layout_, *gen, {.progress = [](const Progress&) { return false; }});
        EXPECT_EQ(r.outcome, Outcome::Cancelled);
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace sa::report
