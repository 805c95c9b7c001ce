#pragma once
// `sa report` on a small sample company that the tests of one suite share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"
#include "support/files.h"

namespace sa::test {

class ReportCli : public ::testing::Test {
  protected:
    // From SetUpTestSuite: the company, posted when `posted`.
    static void makeCompany(bool posted) {
        dir_ = new TempDir;
        db_ = makeSampleCompany(dir_->path(), "c.db", "small");
        writeFile(dir_->file("SA.INI"), "[Global]\n");  // --ini names a file that exists
        if (posted) {
            auto r = runSa({"--db", db_, "update", "--yes"});
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string readAll(const std::string& path) { return readFile(path); }
    SaResult report(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--db",    db_,          "--ini", dir_->file("SA.INI"),
                                         "--today", "2024-03-07", "report"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runSa(args);
    }
    // The report as XML into `out` in the company's folder; its text.
    std::string xml(std::vector<std::string> extra, const std::string& out) {
        extra.insert(extra.end(), {"--format", "xml", "--out", dir_->file(out)});
        SaResult r = report(extra);
        EXPECT_EQ(r.status, 0) << r.err;
        return readAll(dir_->file(out));
    }

    // Every output format writes its file or folder.
    void writesEveryFormat(const std::string& name) {
        const std::pair<const char*, const char*> formats[] = {
            {"pdf", ".pdf"}, {"xml", ".xml"},   {"text", ".txt"}, {"xlsx", ".xlsx"},
            {"csv", ".csv"}, {"html", "_HTML"}, {"png", "_PNG"},
        };
        for (const auto& [format, extension] : formats) {
            SCOPED_TRACE(name + " " + format);
            std::string out = dir_->file(name + extension);
            SaResult r = report({name, "--format", format, "--out", out});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(std::filesystem::exists(out));
        }
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::string db_;
};

}  // namespace sa::test
