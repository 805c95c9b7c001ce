/*
 * Checks, without sending anything, which content type a path gets from its extension and which
 * attachment lists checkRequest refuses with a MailError whose text names the problem.
 */
#include "platform/mail/mail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "mail/helpers.h"

namespace sa::mail {
namespace {

using test::TempFolder;
using test::writeFile;
using ::testing::HasSubstr;

TEST(ContentTypeFor, ByExtension) {
    struct Case {
        const char* path;
        const char* type;
    };
    // The pairs fix three rules: case doesn't matter, a dot in a folder's name is no extension,
    // and an unknown or absent extension falls back to application/octet-stream.
    const Case cases[] = {
        {"a.pdf", "application/pdf"},
        {"A.PDF", "application/pdf"},
        {"run.zip", "application/zip"},
        {"page.html", "text/html; charset=utf-8"},
        {"page.htm", "text/html; charset=utf-8"},
        {"r.xml", "application/xml"},
        {"r.txt", "text/plain; charset=utf-8"},
        {"r.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"r.csv", "text/csv; charset=utf-8"},
        {"Page_1.png", "image/png"},
        {"folder.d/report", "application/octet-stream"},
        {"r.exe", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(contentTypeFor(c.path), c.type);
    }
}

TEST(CheckRequest, AttachesOnlyWhatExists) {
    TempFolder temp;
    std::string pdf = temp / "report.pdf";
    writeFile(pdf, "%PDF-1.4\n");
    // The accepted request comes first; the failing ones below differ from it only in their
    // attachments, so the errors must come from those.
    EXPECT_NO_THROW(checkRequest({"T", "", {pdf}}));

    struct Case {
        const char* name;
        std::vector<std::string> attachments;
        std::string expected;
    };
    // The second case puts a good file before the missing one, so checking the first attachment
    // alone would not be enough, and the error has to name the missing path.
    const std::vector<Case> cases = {
        {"nothing written", {}, "Nothing to send: this run wrote no file to attach."},
        {"one of two missing", {pdf, temp / "b.pdf"}, "does not exist: " + (temp / "b.pdf")},
        {"empty path", {""}, "does not exist"},
        {"a folder", {temp.path().string()}, "not a regular file: " + temp.path().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            checkRequest({"T", "", c.attachments});
            ADD_FAILURE() << "accepted";
        } catch (const MailError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.expected));
        }
    }
}

}  // namespace
}  // namespace sa::mail
