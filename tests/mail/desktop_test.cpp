/*
 * Runs DesktopMailSender against a small shell script that answers to the name xdg-email, then
 * compares the arguments the script recorded or the error that was raised. The script is found
 * through PATH, so a FakeXdgEmail has to exist before send() is called and restores PATH when it
 * goes out of scope. The test for relative paths starts no process and looks at arguments()
 * directly.
 */
#include "platform/mail/desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mail/helpers.h"

namespace sa::mail {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;
using ::testing::HasSubstr;

// A stand-in `xdg-email` first on PATH that records its arguments, each
// ended by a NUL byte, and exits with `exitCode`.
class FakeXdgEmail {
  public:
    explicit FakeXdgEmail(int exitCode = 0) {
        record_ = bin_ / "arguments";
        std::string script = bin_ / "xdg-email";
        // The shell's printf repeats its format for each argument, and "$@" keeps an argument with
        // spaces in one piece. The NUL after each one is a separator that no argument can contain,
        // so the list can be split again without doubt.
        writeFile(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record_ + "'\nexit " +
                              std::to_string(exitCode) + "\n");
        // The PATH search only starts files with the execute bit, which a newly written file
        // lacks.
        chmod(script.c_str(), 0755);
        const char* path = getenv("PATH");
        oldPath_ = path ? path : "/usr/bin:/bin";
        // The fake's folder goes in front of the old PATH and doesn't replace it, so other
        // programs are still found.
        setenv("PATH", (bin_.path().string() + ":" + oldPath_).c_str(), 1);
    }
    // A destructor's body runs before the members are destroyed, so PATH stops naming the folder
    // before bin_ removes it.
    ~FakeXdgEmail() { setenv("PATH", oldPath_.c_str(), 1); }

    // The shell creates the record file when it starts printf, so the file's existence shows that
    // the script ran.
    bool ran() const { return std::filesystem::exists(record_); }
    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        std::string bytes = readFile(record_);
        // For "--subject", NUL, "T", NUL the first NUL is at 9, so start moves to 10; the next is
        // at 11, start becomes 12, the size, and the loop ends. An empty argument is kept as "".
        for (std::size_t start = 0; start < bytes.size();) {
            auto end = bytes.find('\0', start);
            args.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }

  private:
    TempFolder bin_;
    std::string record_;
    std::string oldPath_;
};

TEST(DesktopMailSender, PassesThePathAsOneArgumentAsItIs) {
    TempFolder folder;
    // Spaces, both kinds of quotes, a variable and backticks would all change if the path went
    // through a shell on its way.
    std::string pdf = folder / "My Reports/SA_CustomerAnalysis \"2024\" it's $HOME `x`.pdf";
    writeFile(pdf, "%PDF-1.4\n");
    FakeXdgEmail fake;
    DesktopMailSender().send({"Customer Analysis Report", "", {pdf}});

    ASSERT_TRUE(fake.ran());
    // With an empty body there is no --body option at all, not one with an empty value.
    EXPECT_EQ(fake.arguments(),
              (std::vector<std::string>{"--subject", "Customer Analysis Report", "--attach", pdf}));
}

TEST(DesktopMailSender, PassesTheBodyAndEveryAttachment) {
    TempFolder folder;
    std::string zip = folder / "report.zip";
    std::string csv = folder / "lines.csv";
    writeFile(zip, "PK");
    writeFile(csv, "1\n");
    FakeXdgEmail fake;
    DesktopMailSender().send({"Customer Analysis Report", "See attached.", {zip, csv}});
    EXPECT_EQ(fake.arguments(),
              (std::vector<std::string>{"--subject", "Customer Analysis Report", "--body",
                                        "See attached.", "--attach", zip, "--attach", csv}));
}

TEST(DesktopMailSender, MakesRelativePathsAbsolute) {
    // A name that starts with a dash would read as an option; made absolute, it starts with a
    // slash.
    MailRequest request{"T", "", {"-report.pdf"}};
    auto args = DesktopMailSender::arguments(request);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[3], (std::filesystem::current_path() / "-report.pdf").string());
}

TEST(DesktopMailSender, Failures) {
    TempFolder folder;
    std::string pdf = folder / "report.pdf";
    writeFile(pdf, "%PDF-1.4\n");
    struct Case {
        const char* name;
        std::string program;
        int exitCode;
        std::vector<std::string> attachments;
        std::string expected;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"program missing", "sa-test-no-such-mail-program", 0, {pdf}, "was not found", false},
        {"no mail program set up", "xdg-email", 3, {pdf}, "found no mail program", true},
        {"action failed", "xdg-email", 4, {pdf}, "could not be started", true},
        {"other exit code", "xdg-email", 9, {pdf}, "exit code 9", true},
        {"nothing written", "xdg-email", 0, {}, "Nothing to send", false},
        {"missing file", "xdg-email", 0, {folder / "gone.pdf"}, folder / "gone.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so ran() starts out false and the exit code is the case's own.
        FakeXdgEmail fake(c.exitCode);
        try {
            DesktopMailSender(c.program).send({"Customer Analysis Report", "", c.attachments});
            ADD_FAILURE() << "no error";
        } catch (const MailError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.expected));
        }
        EXPECT_EQ(fake.ran(), c.runs);
    }
}

}  // namespace
}  // namespace sa::mail
