// WIN_ANALYSISUPDATE on a company file, played by a script: start-up, the
// questions, the sales and purchases posting, failures and the run lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/company.h"
#include "data/record.h"
#include "platform/core/date.h"
#include "platform/window/scripted.h"
#include "support/company.h"
#include "update/analysis_update.h"
#include "update/texts.h"

namespace sa::update {
namespace {

using data::Buffer;
using data::Result;
using window::Button;
using window::Script;
using window::ScriptedBackend;

using Folder = ::sa::test::TempDir;

// Writes one record of `file` from NAME=VALUE texts in the import form.
constexpr auto add = &::sa::test::FixtureCompany::add;

// A document line in import texts, filled by position: {"P1", "2", "10.00", "1.00", "2.85",
// "12.00"} is two of P1 at 10.00, discount 1.00, tax 2.85, cost 12.00. Discount, tax and cost
// default to 0.
struct Line {
    std::string PROCODE, QTY, PRICE, DISCOUNT = "0", TAX = "0", COST = "0";
};

// Gives each test a company whose year runs from July 2025 to June 2026, at period 1. Tests add
// documents with sale() and purchase(), play the procedure with run(), then read the outcome from
// the files through head(), record() and ctl(). Customers 1 and 2 share the group TRADE, so their
// analysis records for one product differ by customer alone; P1 takes part in the purchase
// analysis, P2 does not.
class AnalysisUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // On a second call emplace destroys the former company, its connection and folder, before
        // it makes the new one.
        company_.emplace("sa-post");
        control("2025-07-01", "2026-06-30", 1);
        add("CUSTOMER", {{"CUSNO", "1"}, {"CGRCODE", "TRADE"}});
        add("CUSTOMER", {{"CUSNO", "2"}, {"CGRCODE", "TRADE"}});
        add("SUPPLIER", {{"SUPNO", "7"}, {"SGRCODE", "LOCAL"}});
        add("PRODUCT", {{"PROCODE", "P1"}, {"PGRCODE", "G1"}, {"PURCH_ANALYSIS", "1"}});
        add("PRODUCT", {{"PROCODE", "P2"}, {"PGRCODE", "G2"}, {"PURCH_ANALYSIS", "0"}});
    }
    void TearDown() override {
        // A test that leaves before clearing its backend would leave a pointer to a local object
        // that is gone.
        window::setBackend(nullptr);
        data::closeThreadConnection();
    }

    void control(const std::string& start, const std::string& end, int period) {
        Buffer& c = data::buffer("CONTROL");
        c.clear();
        // A cleared buffer makes next() read the first record. When there is one it is updated, so
        // repeated calls change the one CONTROL record and keep its other fields.
        bool found = c.next() == Result::Ok;
        c.fromText(c.decl().fieldIndex("YEARSTART"), start);
        c.fromText(c.decl().fieldIndex("YEAREND"), end);
        c.fromText(c.decl().fieldIndex("PERIOD"), std::to_string(period));
        c.fromText(c.decl().fieldIndex("CONAME"), "Test Co");
        ASSERT_EQ(found ? c.update() : c.insert(), Result::Ok);
    }

    void sale(int inhno, const std::string& date, std::vector<Line> lines, int cusno = 1,
              const std::string& doctype = "I") {
        // INHNO 2 gets the document number 1002, the one that messages and InvoicePlan::DOCNO
        // show. READY 1 with SAUPDATED 0 is a document waiting to be posted.
        add("INHEAD", {{"INHNO", std::to_string(inhno)},
                       {"DOCNO", std::to_string(1000 + inhno)},
                       {"DOCTYPE", doctype},
                       {"CUSNO", std::to_string(cusno)},
                       {"DATE", date},
                       {"READY", "1"},
                       {"SAUPDATED", "0"}});
        for (const Line& l : lines)
            add("INLINE", {{"INHNO", std::to_string(inhno)},
                           {"PROCODE", l.PROCODE},
                           {"QTY", l.QTY},
                           {"PRICE", l.PRICE},
                           {"DISCOUNT", l.DISCOUNT},
                           {"TAX", l.TAX},
                           {"COST", l.COST}});
    }

    void purchase(int inhno, const std::string& date, std::vector<Line> lines, int supno = 7,
                  const std::string& doctype = "I") {
        add("SUPPHEAD", {{"INHNO", std::to_string(inhno)},
                         {"DOCNO", std::to_string(4000 + inhno)},
                         {"DOCTYPE", doctype},
                         {"SUPNO", std::to_string(supno)},
                         {"DATE", date},
                         {"READY", "1"},
                         {"PAUPDATED", "0"}});
        for (const Line& l : lines)
            add("SUPPLINE", {{"INHNO", std::to_string(inhno)},
                             {"PROCODE", l.PROCODE},
                             {"QTY", l.QTY},
                             {"PRICE", l.PRICE},
                             {"DISCOUNT", l.DISCOUNT},
                             {"TAX", l.TAX},
                             {"COST", l.COST}});
    }

    // Runs the procedure with the script; returns the messages shown
    // ("caption|text"), questions included.
    std::vector<std::string> run(Script script, PostingOptions options = {}) {
        // The backend is a local object, so it has to be set after it is built and cleared before
        // it goes out of scope.
        ScriptedBackend face(std::move(script));
        window::setBackend(&face);
        AnalysisUpdate procedure(std::move(options));
        procedure.run();
        window::setBackend(nullptr);
        flags_ = procedure.startMonthFlags();
        std::vector<std::string> messages;
        std::string caption;
        // A message takes the last caption before it: "caption: Warning" and then "message: x"
        // give "Warning|x". Both prefixes are 9 characters long.
        for (const std::string& line : face.transcript()) {
            if (line.rfind("caption: ", 0) == 0)
                caption = line.substr(9);
            else if (line.rfind("message: ", 0) == 0)
                messages.push_back(caption + "|" + line.substr(9));
        }
        return messages;
    }
    // The customer's stored record of P1 with a cost just under 11.2's
    // largest value.
    void storedCostNearTheLimit(int cusno) {
        // Leaves room for exactly 1.99 in the cost bucket of period 1, since the largest value is
        // 999999999.99. The key has to be the one posting would build for P1 and this customer, or
        // the run would add a second record.
        add("ANALYSIS", {{"EOY", "202606"},
                         {"TYPE", "C"},
                         {"SUPCUSNO", std::to_string(cusno)},
                         {"GRPCODE", "TRADE"},
                         {"PROCODE", "P1"},
                         {"PGRCODE", "G1"},
                         {"COS_P01", "999999998.00"}});
    }
    static Script both() { return Script().press("OK").answer(Button::Yes).answer(Button::Yes); }

    // Field of the header INHNO (sales or supplier).
    static std::string head(const char* file, int inhno, const char* field) {
        // Works for INHEAD and SUPPHEAD because both have the field INHNO and the key INHNO_KEY. A
        // header that is not found fails the test through EXPECT_EQ, yet the call still returns a
        // text.
        Buffer& b = data::buffer(file);
        b.clear();
        b.setNumber(b.fieldId("INHNO"), inhno);
        EXPECT_EQ(b.tryFetch(b.keyId("INHNO_KEY")), Result::Ok);
        return b.toText(b.decl().fieldIndex(field));
    }
    // "QTY_P01=2.00 AMT_P01=21.85 ..." of every non-zero bucket of a record.
    static std::string record(const std::string& type, int party, const std::string& procode) {
        Buffer& b = data::buffer("ANALYSIS");
        b.clear();
        // Only the leading key fields are set, so reading starts at the party's first record and
        // goes on in key order until the party or the type changes. The year is not compared, as
        // the tests that call this hold records of 202606 alone.
        b.setText(b.fieldId("EOY"), "202606");
        b.setText(b.fieldId("TYPE"), type);
        b.setNumber(b.fieldId("SUPCUSNO"), party);
        b.position(b.keyId("ANALYSIS_KEY"));
        while (b.next() == Result::Ok && b.number(b.fieldId("SUPCUSNO")) == party &&
               std::string(b.text(b.fieldId("TYPE"))) == type) {
            if (b.text(b.fieldId("PROCODE")) != procode)
                continue;
            std::string out;
            for (int f = 0; f < static_cast<int>(b.decl().fields.size()); ++f) {
                const auto& decl = b.decl().fields[static_cast<std::size_t>(f)];
                // The result lists only buckets that are not 0.00, in field order; "zero" means a
                // record whose buckets are all 0.00, "none" no record at all.
                if (decl.type == data::FieldType::Decimal && b.toText(f) != "0.00")
                    out += (out.empty() ? "" : " ") + decl.name + "=" + b.toText(f);
            }
            return out.empty() ? "zero" : out;
        }
        return "none";
    }
    static std::string ctl(const char* field) {
        Buffer& c = data::buffer("CONTROL");
        c.clear();
        EXPECT_EQ(c.next(), Result::Ok);
        return c.toText(c.decl().fieldIndex(field));
    }

    // A new, empty company as SetUp makes it.
    void restart() {
        data::closeThreadConnection();
        SetUp();
    }

    std::optional<::sa::test::FixtureCompany> company_;
    std::array<std::uint8_t, kPeriods> flags_{};
};

const std::string kSalesQ = "Warning !|" + std::string(text::kSalesQuestion);
const std::string kPurchQ = "Warning !|" + std::string(text::kPurchasesQuestion);

// How a run writes: batches in its own transaction, batches written behind
// on a thread of their own while the next is read, or invoice by invoice.
struct WriteMode {
    const char* name;
    bool batched;
    bool behind;
    PostingOptions options() const {
        PostingOptions options;
        options.batched = batched;
        options.writeBehind = behind;
        return options;
    }
};
// Tests loop over all three and expect the same messages and records from each, so the way of
// writing must not show in the outcome.
const WriteMode kWriteModes[] = {
    {"batched", true, false}, {"written behind", true, true}, {"one by one", false, false}};

TEST_F(AnalysisUpdateTest, StartUpChecksTheControlRecord) {
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        std::string message;
    };
    // The year has to end in the month before its start month: from July it must run to June, so
    // an end in May is refused.
    const std::vector<Case> cases = {
        {"blank year end", "2025-07-01", "",
         "Warning|" + std::string(text::kFinancialYearNotValid)},
        {"blank year start", "", "2026-06-30",
         "Warning|" + std::string(text::kFinancialYearNotValid)},
        {"year end not before the start month", "2025-07-01", "2026-05-31",
         "Warning|" + std::string(text::kFinancialYearNotValid)},
    };
    // An invoice inside the year, so that a run passing the check by mistake would post it and
    // show.
    sale(1, "2025-08-01", {{"P1", "1", "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control(c.start, c.end, 1);
        EXPECT_EQ(run(both()), std::vector<std::string>{c.message});
        EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "0");
        EXPECT_EQ(data::countRecords(data::file("ANPERIOD")), 0);
    }
}

// Opens its own company without the fixture, since SetUp would write a CONTROL record.
TEST(AnalysisUpdateEmpty, AnEmptyControlFileEndsTheProcedure) {
    Folder folder;
    data::openCompany(folder.file("c.db"), {.createIfMissing = true});
    ScriptedBackend face(Script().press("OK"));
    window::setBackend(&face);
    AnalysisUpdate procedure;
    EXPECT_EQ(procedure.run(), Response::RequestCancelled);
    window::setBackend(nullptr);
    auto shown = face.shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(text::kControlFileProblem)),
              shown.end());
    EXPECT_EQ(data::countRecords(data::file("ANPERIOD")), 0);
    // Closes the company file before folder goes out of scope and removes it.
    data::closeThreadConnection();
}

TEST_F(AnalysisUpdateTest, WindowsAndProgressTexts) {
    sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
    purchase(1, "2025-07-15", {{"P1", "1", "1.00"}});
    // Drives the backend itself instead of using run(), which returns messages only; this test
    // needs every text shown and the script's problems.
    ScriptedBackend face(both());
    window::setBackend(&face);
    AnalysisUpdate procedure;
    EXPECT_EQ(procedure.run(), Response::RequestCompleted);
    window::setBackend(nullptr);
    std::vector<std::string> shown = face.shown();
    auto seen = [&](std::string_view text) {
        return std::find(shown.begin(), shown.end(), std::string(text)) != shown.end();
    };
    for (std::string_view text :
         {text::kWindowCaption, text::kWarningLine1, text::kWarningLine2, text::kImportant,
          text::kBeforeProceeding, text::kEnsureNoOtherUsers, text::kBackupDataFiles,
          text::kOkButton, text::kHelpButton, text::kExitButton, text::kProgressCaption,
          text::kProgressStart}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_TRUE(seen(text));
    }
    EXPECT_TRUE(seen("Processing INHEAD 1001"));
    EXPECT_TRUE(seen("Processing SUPPHEAD 4001"));
    EXPECT_TRUE(seen("Processing ANALYSIS 202606"));
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(AnalysisUpdateTest, AnalysisPeriodMadeOnceAndExitPostsNothing) {
    // A year ending in March 2025 gives the period 202503, the year and month of its end.
    control("2024-04-01", "2025-03-31", 1);
    sale(1, "2024-05-01", {{"P1", "1", "1"}});
    EXPECT_TRUE(run(Script().press("E&xit")).empty());
    EXPECT_TRUE(run(Script().press("E&xit")).empty());
    EXPECT_EQ(data::countRecords(data::file("ANPERIOD")), 1);
    Buffer& p = data::buffer("ANPERIOD");
    p.clear();
    ASSERT_EQ(p.next(), Result::Ok);
    EXPECT_EQ(p.text(p.fieldId("EOY")), "202503");
    EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "0");
    EXPECT_EQ(data::countRecords(data::file("ANALYSIS")), 0);
    // April start: the April flag alone.
    std::array<std::uint8_t, kPeriods> april{};
    // The array starts at January with index 0, so April is 3.
    april[3] = 1;
    EXPECT_EQ(flags_, april);
}

TEST_F(AnalysisUpdateTest, SalesPostingCases) {
    // The dates are chosen by period: with a July start, July is P01, January P07 and June P12.
    sale(1, "2025-07-15", {{"P1", "2", "10.00", "1.00", "2.85", "12.00"}});  // P01
    sale(2, "2026-06-30", {{"P1", "1", "3.00"}});                            // P12
    sale(3, "2026-01-02", {{"P1", "1", "5.00"}, {"P1", "1", "5.00"}});       // P07, one record
    sale(4, "2025-07-20", {{"P1", "2", "10.00", "1.00", "2.85", "12.00"}}, 1, "C");
    sale(5, "2025-08-01", {{"P1", "1", "7.00"}}, 2);  // same group, another customer
    sale(6, "2025-08-02", {{"NOPE", "1", "9.00"}, {"P2", "1", "4.00"}}, 2);
    sale(7, "2025-06-30", {{"P1", "1", "100.00"}});  // before the year
    sale(8, "2026-07-01", {{"P1", "1", "100.00"}});  // after the year
    auto messages = run(both());
    // An unknown product costs only its own line: the message appears, the P2 line of invoice 6 is
    // posted and the run reaches the purchases question.
    EXPECT_EQ(messages,
              (std::vector<std::string>{kSalesQ, "Post Error|Product NOT found", kPurchQ}));
    struct Case {
        int inhno;
        const char* posted;
    };
    for (Case c : std::vector<Case>{
             {1, "1"}, {2, "1"}, {3, "1"}, {4, "1"}, {5, "1"}, {6, "1"}, {7, "0"}, {8, "0"}}) {
        SCOPED_TRACE(c.inhno);
        // Invoices 7 and 8 lie a day outside the year at either end and stay unposted without a
        // message; invoice 6 counts as posted despite its unknown product.
        EXPECT_EQ(head("INHEAD", c.inhno, "SAUPDATED"), c.posted);
    }
    // Invoice 1 and its credit note 4 cancel in P01; P07 holds both lines.
    EXPECT_EQ(record("C", 1, "P1"),
              "QTY_P07=2.00 QTY_P12=1.00 AMT_P07=10.00 AMT_P12=3.00 "
              "NET_P07=10.00 NET_P12=3.00");
    EXPECT_EQ(record("C", 2, "P1"), "QTY_P02=1.00 AMT_P02=7.00 NET_P02=7.00");
    EXPECT_EQ(record("C", 2, "P2"), "QTY_P02=1.00 AMT_P02=4.00 NET_P02=4.00");
    EXPECT_EQ(record("C", 2, "NOPE"), "none");
    // 3.00 + 10.00 + 7.00 + 4.00 = 24.00 from invoices 2, 3, 5 and the P2 line of 6, while 1 and 4
    // cancel. The quantity is 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(ctl("TY_SALES_AMT"), "24.00");
    EXPECT_EQ(ctl("MTD_SALES_AMT"), "0.00");  // period 1: invoice 1 less its credit note
    EXPECT_EQ(ctl("TY_SALES_QTY"), "5.00");

    // A second run posts nothing more and gives the same totals.
    EXPECT_EQ(run(both()), (std::vector<std::string>{kSalesQ, kPurchQ}));
    EXPECT_EQ(ctl("TY_SALES_AMT"), "24.00");
}

TEST_F(AnalysisUpdateTest, OneLineValuesAndCreditNote) {
    sale(1, "2025-07-15", {{"P1", "2", "10.00", "1.00", "2.85", "12.34"}});
    run(both());
    // Net is 2 x 10.00 - 1.00 = 19.00 and gross adds the tax of 2.85 to make 21.85.
    EXPECT_EQ(record("C", 1, "P1"),
              "QTY_P01=2.00 AMT_P01=21.85 NET_P01=19.00 DIS_P01=1.00 COS_P01=12.34");
    // The same values as a credit note for customer 2: its own record shows each sign turned, and
    // the control totals over both come to 0.00.
    sale(2, "2025-07-16", {{"P1", "2", "10.00", "1.00", "2.85", "12.34"}}, 2, "C");
    run(both());
    EXPECT_EQ(record("C", 2, "P1"),
              "QTY_P01=-2.00 AMT_P01=-21.85 NET_P01=-19.00 DIS_P01=-1.00 COS_P01=-12.34");
    EXPECT_EQ(ctl("TY_SALES_AMT"), "0.00");
    EXPECT_EQ(ctl("MTD_SALES_COS"), "0.00");
}

TEST_F(AnalysisUpdateTest, MissingCustomerStopsTheRunWithTheInvoicesBeforePosted) {
    sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
    sale(2, "2025-07-16", {{"P1", "1", "1.00"}}, 99);
    sale(3, "2025-07-17", {{"P1", "1", "1.00"}});
    purchase(1, "2025-07-15", {{"P1", "1", "1.00"}});
    // Unlike an unknown product, a missing customer ends the run: invoice 3 is not posted and the
    // purchases question is not asked. Invoice 1 keeps its posting.
    EXPECT_EQ(run(both()), (std::vector<std::string>{kSalesQ, "Post Error|Customer NOT found"}));
    EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
    EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), "0");
    EXPECT_EQ(head("INHEAD", 3, "SAUPDATED"), "0");
    EXPECT_EQ(head("SUPPHEAD", 1, "PAUPDATED"), "0");
    EXPECT_EQ(ctl("TY_SALES_AMT"), "0.00");  // the totals of the last run stand
}

TEST_F(AnalysisUpdateTest, PurchasesPostingCases) {
    purchase(1, "2025-07-15", {{"P1", "3", "2.5000", "0.50", "1.00", "7.00"}, {"P2", "1", "9"}});
    purchase(2, "2025-08-15", {{"P1", "1", "2.0000"}}, 7, "C");  // a supplier credit note
    purchase(3, "2026-07-01", {{"P1", "1", "2.0000"}});          // after the year
    EXPECT_EQ(run(both()), (std::vector<std::string>{kSalesQ, kPurchQ}));
    EXPECT_EQ(head("SUPPHEAD", 1, "PAUPDATED"), "1");
    EXPECT_EQ(head("SUPPHEAD", 2, "PAUPDATED"), "1");
    EXPECT_EQ(head("SUPPHEAD", 3, "PAUPDATED"), "0");
    // P01 holds 3 x 2.5000 - 0.50 = 7.00 net and 8.00 with tax; P02 holds the credit note as
    // -2.00.
    EXPECT_EQ(record("S", 7, "P1"),
              "QTY_P01=3.00 QTY_P02=-1.00 AMT_P01=8.00 AMT_P02=-2.00 "
              "NET_P01=7.00 NET_P02=-2.00 DIS_P01=0.50 COS_P01=7.00");
    EXPECT_EQ(record("S", 7, "P2"), "none");  // outside the purchase analysis, silently
    // 7.00 - 2.00 = 5.00: the 9 of the P2 line does not count in the total. The month's cost is
    // the 7.00 of period 1.
    EXPECT_EQ(ctl("TY_PURCH_NET"), "5.00");
    EXPECT_EQ(ctl("MTD_PURCH_COP"), "7.00");
}

TEST_F(AnalysisUpdateTest, NoToThePurchasesQuestionKeepsTheSalesPostings) {
    sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
    purchase(1, "2025-07-15", {{"P1", "1", "1.00"}});
    // Sales are posted before the second question, so No there leaves them and their totals in
    // place and only keeps purchases out.
    auto messages = run(Script().press("OK").answer(Button::Yes).answer(Button::No).press("E&xit"));
    EXPECT_EQ(messages, (std::vector<std::string>{kSalesQ, kPurchQ}));
    EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
    EXPECT_EQ(head("SUPPHEAD", 1, "PAUPDATED"), "0");
    EXPECT_EQ(ctl("TY_SALES_AMT"), "1.00");
    EXPECT_EQ(ctl("TY_PURCH_AMT"), "0.00");
    // No to the sales question: nothing, and OK asks again.
    purchase(2, "2025-07-16", {{"P1", "1", "1.00"}});
    messages =
        run(Script().press("OK").answer(Button::No).press("OK").answer(Button::No).press("E&xit"));
    EXPECT_EQ(messages, (std::vector<std::string>{kSalesQ, kSalesQ}));
    EXPECT_EQ(head("SUPPHEAD", 2, "PAUPDATED"), "0");
}

TEST_F(AnalysisUpdateTest, ManyHeadersOnOneDateAreEachPostedOnce) {
    // Every header is rewritten ahead of the read position; each must be
    // met once, the first of them and the last page included.
    const int kHeaders = 700;
    for (const WriteMode& mode : kWriteModes) {
        SCOPED_TRACE(mode.name);
        restart();
        for (int i = 1; i <= kHeaders; ++i)
            sale(i, "2025-09-09", {{"P1", "1", std::to_string(i) + ".00"}}, 1 + i % 2);
        PostingOptions options = mode.options();
        // In the batched modes 700 headers make ten batches of 64 and a last one of 60, so a batch
        // that is not full is covered too.
        options.invoicesPerCommit = 64;
        std::map<int, int> seen;
        options.afterInvoice = [&](const InvoicePlan& plan) {
            // Counts how often each document reaches the hook; returning true lets its posting
            // stand, false would make it a failed write.
            ++seen[plan.DOCNO];
            return true;
        };
        run(both(), options);
        EXPECT_EQ(static_cast<int>(seen.size()), kHeaders);
        for (const auto& [docno, times] : seen)
            EXPECT_EQ(times, 1) << docno;
        // 1 + 2 + ... + 700
        EXPECT_EQ(ctl("TY_SALES_AMT"), std::to_string(kHeaders * (kHeaders + 1) / 2) + ".00");
        EXPECT_EQ(ctl("TY_SALES_QTY"), std::to_string(kHeaders) + ".00");
        EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
        EXPECT_EQ(head("INHEAD", kHeaders, "SAUPDATED"), "1");
    }
}

TEST_F(AnalysisUpdateTest, AFailedWriteLeavesThatInvoiceUnpostedAndTheRunGoesOn) {
    for (const WriteMode& mode : kWriteModes) {
        SCOPED_TRACE(mode.name);
        restart();
        sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
        sale(2, "2025-07-16", {{"P1", "1", "2.00"}});
        sale(3, "2025-07-17", {{"P1", "1", "4.00"}});
        PostingOptions failing = mode.options();
        // False from the hook counts as a failed write of invoice 2. It sits between two good
        // ones, which in the batched modes may share its batch and must still be posted.
        failing.afterInvoice = [](const InvoicePlan& plan) { return plan.DOCNO != 1002; };
        EXPECT_EQ(run(both(), failing),
                  (std::vector<std::string>{kSalesQ, "|ANALYSIS FLAG UPDATE FAILED", kPurchQ}));
        EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
        EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), "0");
        EXPECT_EQ(head("INHEAD", 3, "SAUPDATED"), "1");
        EXPECT_EQ(record("C", 1, "P1"), "QTY_P01=2.00 AMT_P01=5.00 NET_P01=5.00");
        // The next run posts it once.
        run(both());
        EXPECT_EQ(record("C", 1, "P1"), "QTY_P01=3.00 AMT_P01=7.00 NET_P01=7.00");
        EXPECT_EQ(ctl("TY_SALES_AMT"), "7.00");
    }
}

TEST_F(AnalysisUpdateTest, OnlyTheTenTotalsOfTheControlRecordAreWritten) {
    sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
    PostingOptions options;
    // Another program renames the company while the run posts.
    options.afterInvoice = [](const InvoicePlan&) {
        // Changes CONAME during the run. Writing back the whole CONTROL record as read at the
        // start would put "Test Co" there again, so the run may store only its totals.
        Buffer& c = data::buffer("CONTROL");
        c.clear();
        EXPECT_EQ(c.next(), Result::Ok);
        c.setText(c.fieldId("CONAME"), "Renamed Co");
        EXPECT_EQ(c.update(), Result::Ok);
        return true;
    };
    run(both(), options);
    EXPECT_EQ(ctl("CONAME"), "Renamed Co");
    EXPECT_EQ(ctl("TY_SALES_AMT"), "1.00");
}

TEST_F(AnalysisUpdateTest, ASecondRunIsRefused) {
    sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
    // Holding the lock here, in the same process, plays the other run. The refusal comes after Yes
    // to the sales question and before any posting, so invoice 1 stays as it is.
    UpdateLock other;
    ASSERT_TRUE(other.held());
    EXPECT_EQ(
        run(Script().press("OK").answer(Button::Yes).press("E&xit")),
        (std::vector<std::string>{kSalesQ, "Warning|The analysis update is already running"}));
    EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "0");
}

TEST_F(AnalysisUpdateTest, ValuesTooLarge) {
    struct Case {
        const char* name;
        std::vector<Line> first, second;
        std::vector<std::string> messages;
        const char* firstPosted;
        const char* secondPosted;
    };
    // 99999.99 x 99999.99999999 is close to 10000000000, too large for one line. 99999 x 6000.00 =
    // 599994000.00 fits once, but the second makes 1199988000.00, above 999999999.99.
    const std::vector<Case> cases = {
        {"a line value",
         {{"P1", "1", "1.00"}},
         {{"P1", "99999.99", "99999.99999999"}},
         {kSalesQ, "Post Error|Analysis value too large: invoice 1002, product P1, gross"},
         "1",
         "0"},
        {"a bucket sum",
         {{"P1", "99999", "6000.00"}},
         {{"P1", "99999", "6000.00"}},
         {kSalesQ, "Post Error|Analysis value too large: invoice 1002, product P1, gross"},
         "1",
         "0"},
    };
    for (const Case& c : cases) {
        for (const WriteMode& mode : kWriteModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            restart();
            sale(1, "2025-07-15", c.first);
            sale(2, "2025-07-16", c.second);
            PostingOptions options = mode.options();
            // The message names the invoice by DOCNO and the measure that did not fit. The run
            // ends there, so the purchases question is missing from the list.
            EXPECT_EQ(run(both(), options), c.messages);
            EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), c.firstPosted);
            EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), c.secondPosted);
        }
    }
}

TEST_F(AnalysisUpdateTest,
       ABucketOutOfRangeAfterOneInvoiceStopsThereEvenWhenALaterOneBringsItBack) {
    // Too large by two invoices, or too low by two credit notes; the third
    // document would bring the bucket back, but posting stops before it.
    struct Case {
        const char* name;
        const char* first;  // `DOCTYPE` of the first two
        const char* last;
    };
    for (const Case& c : std::vector<Case>{{"too large", "I", "C"}, {"too low", "C", "I"}}) {
        for (const WriteMode& mode : kWriteModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            restart();
            // Each document moves the bucket by 599994000.00, so two of one sign pass the limit at
            // 1199988000.00, while all three together come to 599994000.00. A check of the sum
            // alone would accept them; the limit has to hold after each invoice.
            sale(1, "2025-07-15", {{"P1", "99999", "6000.00"}}, 1, c.first);
            sale(2, "2025-07-16", {{"P1", "99999", "6000.00"}}, 1, c.first);
            sale(3, "2025-07-17", {{"P1", "99999", "6000.00"}}, 1, c.last);
            PostingOptions options = mode.options();
            EXPECT_EQ(run(both(), options),
                      (std::vector<std::string>{
                          kSalesQ,
                          "Post Error|Analysis value too large: invoice 1002, product P1, gross"}));
            EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
            EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), "0");
            EXPECT_EQ(head("INHEAD", 3, "SAUPDATED"), "0");
        }
    }
}

TEST_F(AnalysisUpdateTest, ABucketNearTheLimitLetsTheOthersTakeWhatFitsAndStopsAtWhatDoesNot) {
    // The stored record holds a cost just under 11.2's largest value; the
    // second invoice adds into other buckets (more than the cost has room
    // for, which a batch cannot tell apart without posting one by one), or
    // into that one.
    struct Case {
        const char* name;
        const char* date;  // of the second invoice: P02 or P01
        const char* qty;
        const char* cost;
        std::vector<std::string> messages;
        const char* secondPosted;
        const char* after;
    };
    // The room left is 1.99. August is P02, so its 3.00 does not touch the full bucket; a cost of
    // 1.99 in July reaches 999999999.99 exactly and is accepted; 2.00 would make 1000000000.00 and
    // is refused.
    const std::vector<Case> cases = {
        {"other buckets",
         "2025-08-10",
         "3",
         "0",
         {kSalesQ, kPurchQ},
         "1",
         "QTY_P01=1.00 QTY_P02=3.00 AMT_P01=1.00 AMT_P02=3.00 NET_P01=1.00 NET_P02=3.00 "
         "COS_P01=999999998.00"},
        {"that bucket, to the limit",
         "2025-07-20",
         "1",
         "1.99",
         {kSalesQ, kPurchQ},
         "1",
         "QTY_P01=2.00 AMT_P01=2.00 NET_P01=2.00 COS_P01=999999999.99"},
        {"that bucket, over it",
         "2025-07-20",
         "1",
         "2.00",
         {kSalesQ, "Post Error|Analysis value too large: invoice 1002, product P1, cost"},
         "0",
         "QTY_P01=1.00 AMT_P01=1.00 NET_P01=1.00 COS_P01=999999998.00"},
    };
    for (const Case& c : cases) {
        for (const WriteMode& mode : kWriteModes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
            restart();
            // Stored before any invoice, so the run adds to this record instead of making a new
            // one. Invoice 1 has no cost and leaves the room as it is.
            storedCostNearTheLimit(1);
            sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
            sale(2, c.date, {{"P1", c.qty, "1.00", "0", "0", c.cost}});
            PostingOptions options = mode.options();
            EXPECT_EQ(run(both(), options), c.messages);
            EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
            EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), c.secondPosted);
            // In the refused case the whole of invoice 2 stays out: its quantity and amount would
            // have fitted, yet the record gains invoice 1 only.
            EXPECT_EQ(record("C", 1, "P1"), c.after);
        }
    }
}

TEST_F(AnalysisUpdateTest, ABatchWrittenBehindThatStopsWhenPostedAgainLeavesTheNextUnwritten) {
    // Invoice 2's batch goes over a bucket's limit on the writer while
    // invoice 3's is summed; posted again, invoice 2 meets its customer gone.
    storedCostNearTheLimit(2);
    // Only invoice 2 belongs to customer 2, whose stored cost of 999999998.00 cannot take another
    // 2.00. Invoices 1 and 3 belong to customer 1 and would post without trouble by themselves.
    sale(1, "2025-07-15", {{"P1", "1", "1.00"}});
    sale(2, "2025-07-16", {{"P1", "1", "1.00", "0", "0", "2.00"}}, 2);
    sale(3, "2025-07-17", {{"P1", "1", "1.00"}});
    PostingOptions options = WriteMode{"written behind", true, true}.options();
    // One invoice per batch, so that invoices 2 and 3 do not share a transaction.
    options.invoicesPerCommit = 1;
    options.afterInvoice = [](const InvoicePlan& plan) {
        if (plan.DOCNO == 1002) {
            // Another program, on its own connection.
            std::thread([] {
                // Connections belong to threads, so a thread of its own deletes the customer as
                // another program would, and closes its connection before it ends. The join makes
                // the deletion complete before the hook returns.
                Buffer& customer = data::buffer("CUSTOMER");
                customer.clear();
                customer.setNumber(customer.fieldId("CUSNO"), 2);
                EXPECT_EQ(customer.tryFetch(data::key("CUS:CUSNO_KEY")), Result::Ok);
                EXPECT_EQ(customer.remove(), Result::Ok) << customer.lastError();
                data::closeThreadConnection();
            }).join();
        }
        return true;
    };
    EXPECT_EQ(run(both(), options),
              (std::vector<std::string>{kSalesQ, "Post Error|Customer NOT found"}));
    // Invoice 3 stays unposted though its own values fit: its batch was waiting behind the one
    // that stopped the run, and writing it would post past the stop.
    EXPECT_EQ(head("INHEAD", 1, "SAUPDATED"), "1");
    EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), "0");
    EXPECT_EQ(head("INHEAD", 3, "SAUPDATED"), "0");
}

TEST_F(AnalysisUpdateTest, AControlTotalTooLargeLeavesControlUnwritten) {
    // Each customer's bucket holds 599994000.00 and fits, but the total over both is
    // 1199988000.00.
    sale(1, "2025-07-15", {{"P1", "99999", "6000.00"}}, 1);
    sale(2, "2025-07-16", {{"P1", "99999", "6000.00"}}, 2);
    EXPECT_EQ(run(both()),
              (std::vector<std::string>{kSalesQ, "Post Error|Control total too large: Sales gross",
                                        kPurchQ}));
    EXPECT_EQ(head("INHEAD", 2, "SAUPDATED"), "1");
    // The quantity total of 199998 would fit by itself; it stays 0.00 because one total that is
    // too large keeps the sales totals from being written. The invoices remain posted.
    EXPECT_EQ(ctl("TY_SALES_AMT"), "0.00");
    EXPECT_EQ(ctl("TY_SALES_QTY"), "0.00");
}

}  // namespace
}  // namespace sa::update
