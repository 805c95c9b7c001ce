// Every batch command's exit status for completed, cancelled and failed runs,
// one case each, on copies of one small company. The host learns how a run
// ended from the module alone; these cases break the company in ways the
// module must notice (a missing party, a value too large, a write or the
// control record refused by the database) or leave it to the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/kill_harness.h"
#include "e2e/run_sa.h"

namespace {

using sa::test::exportTable;
using sa::test::makeSampleCompany;
using sa::test::runSa;
using sa::test::TempDir;

// The sales question as the update asks it.
const std::string kSalesQuestion =
    "Proceed with Sales Update ? \n   Press YES  to proceed. Press NO to Abandon";

// Runs sqlite3 on the company; true when it succeeded.
bool sql(const std::string& db, const std::string& statement) {
    return sa::test::runProgram({"sqlite3", db, statement}).status == 0;
}

// A trigger that makes the database refuse one kind of write to a table.
std::string refuse(const std::string& when, const std::string& table) {
    return "CREATE TRIGGER refused BEFORE " + when + " ON " + table +
           " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
}

class ExitStatus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        pristine_ = makeSampleCompany(dir_->path(), "pristine.db", "small");
        // The year's period, as an earlier update leaves it: a report needs
        // one, and the invoices stay unposted for the update's cases.
        std::ofstream(dir_->file("period.csv")) << "EOY\n202606\n";
        ASSERT_EQ(runSa({"--db", pristine_, "import", "ANPERIOD", dir_->file("period.csv")}).status,
                  0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A fresh copy of the company.
    std::string company(const std::string& name) {
        std::string db = work_.file(name);
        std::filesystem::copy_file(pristine_, db);
        return db;
    }
    void import(const std::string& db, const std::string& table, const std::string& csv) {
        std::string file = work_.file(table + ".csv");
        std::ofstream(file) << csv;
        ASSERT_EQ(runSa({"--db", db, "import", table, file}).status, 0);
    }
    static TempDir* dir_;
    static std::string pristine_;
    TempDir work_;
};

TempDir* ExitStatus::dir_ = nullptr;
std::string ExitStatus::pristine_;

enum class Damage {
    None,
    MissingCustomer,  // the year's last sales invoice names nobody
    MissingSupplier,  // the year's last supplier invoice names nobody
    ValueTooLarge,    // one line's amount does not fit its bucket
    AnalysisRefused,  // the database refuses every new analysis record
    ControlRefused,   // the database refuses the control record's update
    HeadersRefused,   // the database refuses the invoice headers' rewrite
};

TEST_F(ExitStatus, EveryBatchCommandForCompletedCancelledAndFailedRuns) {
    struct Case {
        const char* name;
        Damage damage;
        std::vector<std::string> args;  // after --db
        const char* input;              // standard input
        int status;
        bool headersChange;  // INHEAD differs afterwards
    };
    const std::string out = work_.file("report.xml");
    // A path inside a plain file: no folder can be made there.
    std::ofstream(work_.file("not-a-folder")) << "x";
    const std::string unwritable = work_.file("not-a-folder") + "/report.xml";
    const Case cases[] = {
        {"update completed", Damage::None, {"update", "--yes"}, "", 0, true},
        {"update stops at a missing customer",
         Damage::MissingCustomer,
         {"update", "--yes"},
         "",
         1,
         true},
        {"update stops at a missing supplier",
         Damage::MissingSupplier,
         {"update", "--yes"},
         "",
         1,
         true},
        {"update stops at a value too large",
         Damage::ValueTooLarge,
         {"update", "--yes"},
         "",
         1,
         true},
        {"update whose analysis writes fail",
         Damage::AnalysisRefused,
         {"update", "--yes"},
         "",
         1,
         false},
        {"update whose control record cannot be written",
         Damage::ControlRefused,
         {"update", "--yes"},
         "",
         1,
         true},
        {"run of the update completed",
         Damage::None,
         {"run", "WIN_ANALYSISUPDATE", "--yes"},
         "",
         0,
         true},
        {"run of the update stops at a missing customer",
         Damage::MissingCustomer,
         {"run", "WIN_ANALYSISUPDATE", "--yes"},
         "",
         1,
         true},
        {"run of the update, the sales question answered No",
         Damage::None,
         {"run", "WIN_ANALYSISUPDATE", "--answer", kSalesQuestion + "=No"},
         "",
         0,
         false},
        {"run of the update, a question nobody answers",
         Damage::None,
         {"run", "WIN_ANALYSISUPDATE"},
         "",
         1,
         false},
        {"report completed",
         Damage::None,
         {"report", "customer-analysis", "--format", "xml", "--out", out},
         "",
         0,
         false},
        {"report whose file cannot be written",
         Damage::None,
         {"report", "customer-analysis", "--format", "xml", "--out", unwritable},
         "",
         1,
         false},
        {"run of a report, the mail question nobody answers",
         Damage::None,
         {"run", "RPT_CUSTOMERANALYSIS", "--set", "REPORT:Target=xml", "--set",
          "REPORT:File=" + out},
         "",
         1,
         false},
        {"reset-totals completed", Damage::None, {"reset-totals", "--yes"}, "", 0, true},
        {"reset-totals declined", Damage::None, {"reset-totals"}, "n\n", 0, false},
        {"reset-totals, the press left unanswered", Damage::None, {"reset-totals"}, "", 1, false},
        {"reset-totals whose rewrite fails",
         Damage::HeadersRefused,
         {"reset-totals", "--yes"},
         "",
         1,
         false},
        {"reindex completed", Damage::None, {"reindex", "--yes"}, "", 0, false},
        {"reindex declined", Damage::None, {"reindex"}, "n\n", 0, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = company("c" + std::to_string(++number) + ".db");
        switch (c.damage) {
            case Damage::None:
                break;
            case Damage::MissingCustomer:
                import(db, "INHEAD",
                       "INHNO,DOCNO,DOCTYPE,CUSNO,DATE,TYPE,READY,SAUPDATED\n"
                       "999999,999999,I,99999999,2026-06-30,I,1,0\n");
                break;
            case Damage::MissingSupplier:
                import(db, "SUPPHEAD",
                       "INHNO,DOCNO,DOCTYPE,SUPNO,DATE,READY,PAUPDATED\n"
                       "999999,999999,I,99999999,2026-06-30,1,0\n");
                break;
            case Damage::ValueTooLarge:
                import(db, "INHEAD",
                       "INHNO,DOCNO,DOCTYPE,CUSNO,DATE,TYPE,READY,SAUPDATED\n"
                       "999999,999999,I,1001,2026-06-30,I,1,0\n");
                import(db, "INLINE",
                       "INHNO,PROCODE,QTY,PRICE,DISCOUNT,TAX,COST\n"
                       "999999,ELE-00006,99999.00,9999999.00,0.00,0.00,0.00\n");
                break;
            case Damage::AnalysisRefused:
                ASSERT_TRUE(sql(db, refuse("INSERT", "ANALYSIS")));
                break;
            case Damage::ControlRefused:
                ASSERT_TRUE(sql(db, refuse("UPDATE", "CONTROL")));
                break;
            case Damage::HeadersRefused:
                ASSERT_TRUE(sql(db, refuse("UPDATE", "INHEAD")));
                break;
        }
        const std::string before = exportTable(db, "INHEAD");
        std::vector<std::string> args = {"--db", db, "--today", "2026-06-30"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runSa(args, work_.path(), c.input);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(exportTable(db, "INHEAD") != before, c.headersChange) << r.err;
    }
}

}  // namespace
