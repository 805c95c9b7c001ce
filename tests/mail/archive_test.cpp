/*
 * Zips real temporary folders with zipFolder and prepareAttachment, then opens each archive again
 * with libzip and compares what it holds. writeHtmlRun lays down the same small tree for three of
 * the tests, and readZip turns an archive into a sorted map, so the order of entries in the zip
 * plays no part. The tree's five files and two sub-folder entries are the 7 that the counts refer
 * to.
 */
#include "platform/mail/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>

#include "mail/helpers.h"
#include "platform/mail/mail.h"

namespace sa::mail {
namespace {

namespace fs = std::filesystem;
using test::binaryBytes;
using test::readFile;
using test::TempFolder;
using test::writeFile;
using ::testing::HasSubstr;

// Every entry of a zip: name to bytes; folders end with '/' and hold "".
std::map<std::string, std::string> readZip(const std::string& path) {
    int code = 0;
    // ZIP_CHECKCONS has libzip run extra consistency checks while opening, so a damaged archive
    // fails here and not halfway through the entries.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << path << " (libzip error " << code << ")";
        return {};
    }
    std::map<std::string, std::string> entries;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
        std::string bytes(static_cast<std::size_t>(info.size), '\0');
        // Sized up front because zip_fread fills an existing buffer. A folder entry has size 0, so
        // it skips the read and stays "".
        if (info.size > 0) {
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            EXPECT_EQ(zip_fread(file, bytes.data(), info.size),
                      static_cast<zip_int64_t>(info.size));
            zip_fclose(file);
        }
        entries[info.name] = bytes;
    }
    zip_close(archive);
    return entries;
}

void writeHtmlRun(const std::string& folder) {
    writeFile(folder + "/Page_1.html", "<html>1</html>\n");
    writeFile(folder + "/Page_2.html", "<html>2</html>\n");
    writeFile(folder + "/_Images/logo.png", binaryBytes(5000));
    writeFile(folder + "/_Files/report.css", "body{}\n");
    writeFile(folder + "/_Files/pages.js", "var pageCount = 2;\n");
}

TEST(ZipFolder, RoundTripsPagesAndSubFolders) {
    TempFolder temp;
    std::string run = temp / "SA_CustomerAnalysis2024_03_07";
    writeHtmlRun(run);
    // The link has no entry in the expected map below, so the test requires zipFolder to leave
    // symbolic links out, neither stored nor followed.
    fs::create_symlink("/etc/hostname", run + "/_Files/link");
    std::string zip = temp / "run.zip";
    zipFolder(run, zip);

    auto entries = readZip(zip);
    std::map<std::string, std::string> expected = {
        {"Page_1.html", "<html>1</html>\n"},
        {"Page_2.html", "<html>2</html>\n"},
        {"_Files/", ""},
        {"_Files/pages.js", "var pageCount = 2;\n"},
        {"_Files/report.css", "body{}\n"},
        {"_Images/", ""},
        {"_Images/logo.png", binaryBytes(5000)},
    };
    EXPECT_EQ(entries, expected);
    // Nothing but the zip is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
}

TEST(ZipFolder, LeavesItselfOutWhenWrittenInsideTheFolder) {
    TempFolder temp;
    writeHtmlRun(temp.path().string());
    std::string zip = temp / "run.zip";
    zipFolder(temp.path().string(), zip);
    // On this second call the walk over the folder meets the finished run.zip of the first call,
    // which must not end up inside the new one.
    zipFolder(temp.path().string(), zip);  // again, over the first
    auto entries = readZip(zip);
    EXPECT_EQ(entries.count("run.zip"), 0u);
    EXPECT_EQ(entries.size(), 7u);
}

TEST(ZipFolder, WritesNothingWhenItFails) {
    TempFolder temp;
    std::string zip = temp / "run.zip";
    // An earlier zip under the target name shows whether a failing call touches it; its text has
    // to survive every case.
    writeFile(zip, "old zip");
    // This makes both "empty" and its sub-folder, so the second case has a folder entry but no
    // file, which still counts as nothing to send.
    fs::create_directories(temp / "empty/_Images");
    struct Case {
        const char* name;
        std::string folder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"folder missing", temp / "gone", "does not exist: " + (temp / "gone")},
        {"folder without files", temp / "empty", "holds no file to send"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            zipFolder(c.folder, zip);
            ADD_FAILURE() << "no error";
        } catch (const MailError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.expected));
        }
        EXPECT_EQ(readFile(zip), "old zip");
        // The two entries are run.zip and "empty"; a partly written temporary file left behind
        // would make three.
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
    }
}

TEST(PrepareAttachment, AFileAsItIsAFolderAsAZip) {
    TempFolder temp;
    std::string pdf = temp / "report.pdf";
    writeFile(pdf, "%PDF-1.4\n");
    EXPECT_EQ(prepareAttachment(pdf), pdf);

    std::string run = temp / "html run";
    writeHtmlRun(run);
    // The trailing slash must not put the zip inside the folder or leave it without a name: "html
    // run/" has to give "html run.zip" beside it.
    std::string zip = prepareAttachment(run + "/");
    EXPECT_EQ(zip, run + ".zip");
    EXPECT_EQ(readZip(zip).size(), 7u);
    EXPECT_EQ(contentTypeFor(zip), "application/zip");

    EXPECT_THROW(prepareAttachment(temp / "never written.pdf"), MailError);
}

}  // namespace
}  // namespace sa::mail
