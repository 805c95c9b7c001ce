/*
 * Exercises posting from the invoice header to the changed analysis record. A planner checks the
 * party and the lines and builds an InvoicePlan with one delta per analysis key; AnalysisBook then
 * fetches the records it needs, applies a plan completely or not at all, and hands out the changes
 * to be stored. The fixture supplies a July to June year, a small catalogue and headers whose
 * number matches its lines. Further tests cover the decisions around that path: which headers a
 * run takes, whether a header read again may still be posted, and how a run is counted.
 */
#include "update/posting_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "update/analysis_book.h"
#include "update/texts.h"

namespace sa::update {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

class PostingPlan : public ::testing::Test {
  protected:
    // The year runs from 1 July 2024 to 30 June 2025. Records are keyed by its last month, hence
    // "202506" in the keys below, and period 1 is July.
    FinancialYear year = *FinancialYear::fromControl(dayNumber(2024, 7, 1), dayNumber(2025, 6, 30));
    // The last field is the purchase analysis flag. SERVICE has 0, so purchases leave it out while
    // sales still take it.
    std::map<std::string, Product> catalogue = {
        {"WIDGET", {"WIDGET", "HW", 1}},
        {"GADGET", {"GADGET", "EL", 1}},
        {"SERVICE", {"SERVICE", "SV", 0}},
    };
    // Returns a pointer into the catalogue, or nullptr for an unknown code. The lambda holds this,
    // so it must not outlive the fixture.
    ProductLookup products = [this](std::string_view code) -> const Product* {
        auto found = catalogue.find(std::string(code));
        return found == catalogue.end() ? nullptr : &found->second;
    };

    // The header number defaults to 7, the one both header helpers use; a line carrying another
    // number makes the planner abort. Discount, tax and cost are zero, so gross equals net.
    static InvoiceLine line(const char* procode, const char* qty, const char* price,
                            std::int32_t inhno = 7) {
        return InvoiceLine{inhno, procode, d(qty), d(price), d("0"), d("0"), d("0")};
    }
    // The default date, 10 January 2025, falls in period 7.
    SalesHeader sales(const char* doctype = "I", DayNumber date = dayNumber(2025, 1, 10)) {
        return SalesHeader{7, 1001, doctype, 42, date};
    }
    // The date is the last day of July, so supplier plans land in period 1.
    SupplierHeader supplier(const char* doctype = "I") {
        return SupplierHeader{7, 2002, doctype, 42, dayNumber(2024, 7, 31)};
    }
};

// The first WIDGET line has net 20.00 - 1.00 = 19.00 and gross 21.85; the second adds 0.50 to
// both, giving 19.50 and 22.35. Deltas stand in the order in which their products first appear, so
// WIDGET stays first although GADGET comes between its two lines.
TEST_F(PostingPlan, LinesOfOneProductAddIntoOneDelta) {
    std::vector<InvoiceLine> lines = {
        {7, "WIDGET", d("2"), d("10"), d("1.00"), d("2.85"), d("7.00")},
        line("GADGET", "1", "5"),
        line("WIDGET", "1", "0.50"),
    };
    InvoicePlan plan = planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products);
    ASSERT_EQ(plan.status, PlanStatus::Post);
    EXPECT_EQ(plan.kind, Kind::Sales);
    EXPECT_EQ(plan.DOCNO, 1001);
    EXPECT_FALSE(plan.creditNote);
    EXPECT_EQ(plan.period, 7);  // January in a July year
    EXPECT_EQ(plan.postedLines, 3u);
    EXPECT_TRUE(plan.skipped.empty());
    ASSERT_EQ(plan.deltas.size(), 2u);
    EXPECT_EQ(plan.deltas[0].key, (AnalysisKey{"202506", "C", 42, "RET", "WIDGET", "HW"}));
    EXPECT_EQ(plan.deltas[1].key, (AnalysisKey{"202506", "C", 42, "RET", "GADGET", "EL"}));
    const MeasureValues& widget = plan.deltas[0].values;
    EXPECT_EQ(widget[Measure::QTY].toString(), "3.00");
    EXPECT_EQ(widget[Measure::AMT].toString(), "22.35");
    EXPECT_EQ(widget[Measure::NET].toString(), "19.50");
    EXPECT_EQ(widget[Measure::DIS].toString(), "1.00");
    EXPECT_EQ(widget[Measure::COS].toString(), "7.00");
    EXPECT_EQ(plan.deltas[0].period, 7);
}

TEST_F(PostingPlan, CreditNotesSubtract) {
    struct Case {
        const char* name;
        bool sales;
        const char* doctype;
        const char* net;
    };
    for (const Case& c : std::vector<Case>{
             {"sales invoice", true, "I", "20.00"},
             {"sales credit note", true, "C", "-20.00"},
             {"supplier invoice", false, "I", "20.00"},
             {"supplier credit note", false, "C", "-20.00"},
             {"supplier blank type", false, "", "-20.00"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<InvoiceLine> lines = {line("WIDGET", "2", "10")};
        InvoicePlan plan =
            c.sales ? planSalesInvoice(year, sales(c.doctype), Customer{42, "RET"}, lines, products)
                    : planSupplierInvoice(year, supplier(c.doctype), Supplier{42, "WHS"}, lines,
                                          products);
        ASSERT_EQ(plan.status, PlanStatus::Post);
        ASSERT_EQ(plan.deltas.size(), 1u);
        EXPECT_EQ(plan.deltas[0].values[Measure::NET].toString(), c.net);
        // The sign of the expected net doubles as the expected credit note flag.
        EXPECT_EQ(plan.creditNote, c.net[0] == '-');
    }
}

TEST_F(PostingPlan, SkippedLines) {
    std::vector<InvoiceLine> lines = {line("NOSUCH", "1", "1"), line("SERVICE", "1", "1"),
                                      line("WIDGET", "1", "1")};
    InvoicePlan sold = planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products);
    ASSERT_EQ(sold.status, PlanStatus::Post);
    // Sales take every product that exists, whatever its purchase flag.
    ASSERT_EQ(sold.skipped.size(), 1u);
    // The skip keeps the position of the line within the invoice, counted from 0.
    EXPECT_EQ(sold.skipped[0].line, 0u);
    EXPECT_EQ(sold.skipped[0].PROCODE, "NOSUCH");
    EXPECT_EQ(sold.skipped[0].reason, LineSkip::ProductNotFound);
    EXPECT_EQ(sold.postedLines, 2u);

    InvoicePlan bought =
        planSupplierInvoice(year, supplier(), Supplier{42, "WHS"}, lines, products);
    ASSERT_EQ(bought.status, PlanStatus::Post);
    ASSERT_EQ(bought.skipped.size(), 2u);
    EXPECT_EQ(bought.skipped[1].PROCODE, "SERVICE");
    EXPECT_EQ(bought.skipped[1].reason, LineSkip::NotInPurchaseAnalysis);
    EXPECT_EQ(bought.postedLines, 1u);
    ASSERT_EQ(bought.deltas.size(), 1u);
    EXPECT_EQ(bought.deltas[0].key, (AnalysisKey{"202506", "S", 42, "WHS", "WIDGET", "HW"}));
    EXPECT_EQ(bought.period, 1);

    // Every line skipped, or none at all: still posted, with nothing to add.
    std::vector<InvoiceLine> missing = {line("NOSUCH", "1", "1")};
    InvoicePlan empty = planSalesInvoice(year, sales(), Customer{42, "RET"}, missing, products);
    EXPECT_EQ(empty.status, PlanStatus::Post);
    EXPECT_TRUE(empty.deltas.empty());
    InvoicePlan none = planSalesInvoice(year, sales(), Customer{42, "RET"}, {}, products);
    EXPECT_EQ(none.status, PlanStatus::Post);
    EXPECT_TRUE(none.deltas.empty());
}

// Without a party there is no group code for the key, so planning ends with a status and no
// deltas. The two messages differ in their capitals and are compared exactly.
TEST_F(PostingPlan, MissingPartyStopsTheRun) {
    std::vector<InvoiceLine> lines = {line("WIDGET", "1", "1")};
    InvoicePlan sold = planSalesInvoice(year, sales(), std::nullopt, lines, products);
    EXPECT_EQ(sold.status, PlanStatus::PartyNotFound);
    EXPECT_TRUE(sold.deltas.empty());
    EXPECT_EQ(partyNotFoundMessage(sold.kind), "Customer NOT found");
    InvoicePlan bought = planSupplierInvoice(year, supplier(), std::nullopt, lines, products);
    EXPECT_EQ(bought.status, PlanStatus::PartyNotFound);
    EXPECT_EQ(partyNotFoundMessage(bought.kind), "SUPPLIER NOT found");
}

// The WIDGET line fits by itself, yet the plan holds no deltas: one line that overflows withdraws
// the whole invoice. The message names the document number, the product and the first measure that
// failed, here the gross of 9999999000.
TEST_F(PostingPlan, ALineTooLargeStopsTheRun) {
    std::vector<InvoiceLine> lines = {line("WIDGET", "1", "1"),
                                      line("GADGET", "99999.99", "100000")};
    InvoicePlan plan = planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products);
    ASSERT_EQ(plan.status, PlanStatus::Overflow);
    EXPECT_TRUE(plan.deltas.empty());
    ASSERT_TRUE(plan.overflow.has_value());
    EXPECT_EQ(plan.overflow->message(),
              "Analysis value too large: invoice 1001, product GADGET, gross");
}

// Customer number and group code are both part of the key. When customer 42 moves from RET to WHL,
// later postings go to a separate record instead of adding to the old one.
TEST_F(PostingPlan, GroupsAndCustomersMakeSeparateRecords) {
    std::vector<InvoiceLine> lines = {line("WIDGET", "1", "1")};
    SalesHeader other = sales();
    other.CUSNO = 43;
    auto a = planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products);
    auto b = planSalesInvoice(year, other, Customer{43, "RET"}, lines, products);
    auto moved = planSalesInvoice(year, sales(), Customer{42, "WHL"}, lines, products);
    EXPECT_NE(a.deltas[0].key, b.deltas[0].key);
    EXPECT_NE(a.deltas[0].key, moved.deltas[0].key);
    EXPECT_EQ(moved.deltas[0].key.SUPCUSNO, 42);
    EXPECT_EQ(moved.deltas[0].key.GRPCODE, "WHL");
}

// Even indexes are GADGET, so that delta comes first. Each product gets 50 lines, and 50 x 0.10 =
// 5.00.
TEST_F(PostingPlan, ManyLinesFindTheirDelta) {
    std::vector<InvoiceLine> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back(line(i % 2 ? "WIDGET" : "GADGET", "1", "0.10"));
    InvoicePlan plan = planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products);
    ASSERT_EQ(plan.deltas.size(), 2u);
    EXPECT_EQ(plan.deltas[0].key.PROCODE, "GADGET");
    EXPECT_EQ(plan.deltas[0].values[Measure::NET].toString(), "5.00");
    EXPECT_EQ(plan.deltas[1].values[Measure::QTY].toString(), "50.00");
}

TEST_F(PostingPlan, ThreeHalfCentsRoundEachLine) {
    // Each line's 0.005 is stored as 0.01: the bucket holds 0.03, the sum of
    // what the three lines are worth, whatever the order.
    std::vector<InvoiceLine> lines(3, line("WIDGET", "1", "0.005"));
    // Adding first and rounding afterwards would give 0.015, stored as 0.02.
    InvoicePlan plan = planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products);
    ASSERT_EQ(plan.deltas.size(), 1u);
    EXPECT_EQ(plan.deltas[0].values[Measure::NET].toString(), "0.03");
    // An invoice and its credit note cancel, in either order.
    std::vector<InvoiceLine> one = {line("WIDGET", "1", "0.005")};
    for (bool creditFirst : {false, true}) {
        SCOPED_TRACE(creditFirst);
        // The fetch finds nothing, so the book starts a new record for each key it is asked to
        // change.
        AnalysisBook book([](const AnalysisKey&) { return std::nullopt; });
        auto invoice = planSalesInvoice(year, sales("I"), Customer{42, "RET"}, one, products);
        auto credit = planSalesInvoice(year, sales("C"), Customer{42, "RET"}, one, products);
        // apply returns the overflow, if there is one; an empty result means that the plan was
        // applied.
        ASSERT_FALSE(book.apply(creditFirst ? credit : invoice));
        ASSERT_FALSE(book.apply(creditFirst ? invoice : credit));
        EXPECT_TRUE(book.find(invoice.deltas[0].key)->NET[7].isZero());
    }
}

// Follows one book through caching, a refused invoice, two rounds of changes and a rollback. The
// map stands for storage and the counter shows how often the book reads it.
TEST_F(PostingPlan, BookFetchesOnceAndAppliesWholeInvoices) {
    AnalysisKey widget{"202506", "C", 42, "RET", "WIDGET", "HW"};
    AnalysisKey gadget{"202506", "C", 42, "RET", "GADGET", "EL"};
    std::map<AnalysisKey, AnalysisRecord> stored;
    AnalysisRecord existing = AnalysisRecord::withKey(gadget);
    // The limit is 999999999.99, so adding 1.00 to this net overflows. The other measures start at
    // zero, which is why the message further down names net and not gross.
    existing.NET[7] = d("999999999.00");
    stored[gadget] = existing;
    int fetches = 0;
    AnalysisBook book([&](const AnalysisKey& key) -> std::optional<AnalysisRecord> {
        ++fetches;
        auto found = stored.find(key);
        if (found == stored.end())
            return std::nullopt;
        return found->second;
    });

    std::vector<InvoiceLine> widgetOnly = {line("WIDGET", "1", "1.00")};
    auto first = planSalesInvoice(year, sales(), Customer{42, "RET"}, widgetOnly, products);
    ASSERT_FALSE(book.apply(first));
    ASSERT_FALSE(book.apply(first));
    // The first apply looked up the widget and found nothing; the second used the record already
    // in the book. A missing record is therefore not looked up twice.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(book.find(widget)->NET[7].toString(), "2.00");

    // The gadget line would overflow the stored record: the widget line of the
    // same invoice is not applied either.
    std::vector<InvoiceLine> both = {line("WIDGET", "1", "1.00"), line("GADGET", "1", "1.00")};
    auto second = planSalesInvoice(year, sales(), Customer{42, "RET"}, both, products);
    auto overflow = book.apply(second);
    ASSERT_TRUE(overflow.has_value());
    EXPECT_EQ(overflow->message(), "Analysis value too large: invoice 1001, product GADGET, net");
    EXPECT_EQ(book.find(widget)->NET[7].toString(), "2.00");
    EXPECT_EQ(book.find(gadget)->NET[7].toString(), "999999999.00");

    auto changes = book.takeChanges();
    // The gadget record was fetched but not altered, so it is not among the changes. The widget
    // was not in storage, which makes its change an insert.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].insert);
    EXPECT_EQ(changes[0].record->key(), widget);
    // Taking the changes also clears them, otherwise the same record would be written twice.
    EXPECT_TRUE(book.takeChanges().empty());
    // Plays the part of the write to storage; the book is not told of it separately.
    stored[widget] = *changes[0].record;

    ASSERT_FALSE(book.apply(first));
    changes = book.takeChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].insert);  // stored by now: an update
    EXPECT_EQ(changes[0].record->NET[7].toString(), "3.00");

    // After a rollback storage is read again.
    book.forget();
    EXPECT_EQ(book.size(), 0u);
    ASSERT_FALSE(book.apply(first));
    EXPECT_EQ(book.find(widget)->NET[7].toString(), "3.00");
    EXPECT_EQ(fetches, 3);
}

// Users see these texts, so they are compared character by character, including the spaces around
// the line break. Header numbers may be negative and are printed with their sign.
TEST_F(PostingPlan, TheProcedureSpeaksTheseTexts) {
    EXPECT_EQ(text::kSalesQuestion,
              "Proceed with Sales Update ? \n   Press YES  to proceed. Press NO to Abandon");
    EXPECT_EQ(text::processingInhead(1001), "Processing INHEAD 1001");
    EXPECT_EQ(text::processingSupphead(-3), "Processing SUPPHEAD -3");
    EXPECT_EQ(text::processingAnalysis(year.eoy()), "Processing ANALYSIS 202506");
    EXPECT_EQ(text::controlTotalTooLarge(text::kPurchasesWord, "net"),
              "Control total too large: Purchases net");
}

using PostingPlanDeathTest = PostingPlan;

// These are errors of the calling code rather than of the data, so the process stops instead of
// returning a status. EXPECT_DEATH runs the statement in a child process and looks for the text in
// its error output.
TEST_F(PostingPlanDeathTest, OwnMistakesStop) {
    std::vector<InvoiceLine> lines = {line("WIDGET", "1", "1", 8)};
    EXPECT_DEATH(planSalesInvoice(year, sales(), Customer{42, "RET"}, lines, products),
                 "line of another header");
    // 1 July 2025 is the first day after the year. Dates must be filtered with headerStep before
    // planning, as the planner does not pass over such a header.
    EXPECT_DEATH(planSalesInvoice(year, sales("I", dayNumber(2025, 7, 1)), Customer{42, "RET"}, {},
                                  products),
                 "outside the year");
    // A missing party gives a plan whose status is not Post; callers must check the status before
    // they hand a plan to the book.
    InvoicePlan stop = planSalesInvoice(year, sales(), std::nullopt, {}, products);
    AnalysisBook book([](const AnalysisKey&) { return std::nullopt; });
    EXPECT_DEATH(book.apply(stop), "does not post");
}

}  // namespace
}  // namespace sa::update

namespace sa::update {
namespace {

// The outcomes fit headers read in order of ready flag, posted flag and date. A blank or early
// date sorts before the year, so the loop moves on to the next header; a later date or other flags
// mean that nothing further on can be due, so it ends. Both the first and the last day of the year
// belong to it.
TEST(HeaderLoop, StepsInPostedKeyOrder) {
    FinancialYear year = *FinancialYear::fromControl(dayNumber(2024, 7, 1), dayNumber(2025, 6, 30));
    struct Case {
        const char* name;
        std::uint8_t ready;
        std::uint8_t posted;
        DayNumber date;
        HeaderStep step;
    };
    for (const Case& c : std::vector<Case>{
             {"blank date", 1, 0, kNoDate, HeaderStep::PassOver},
             {"before the start", 1, 0, dayNumber(2024, 6, 30), HeaderStep::PassOver},
             {"first day", 1, 0, dayNumber(2024, 7, 1), HeaderStep::Post},
             {"last day", 1, 0, dayNumber(2025, 6, 30), HeaderStep::Post},
             {"after the end", 1, 0, dayNumber(2025, 7, 1), HeaderStep::End},
             {"posted already", 1, 1, dayNumber(2024, 8, 1), HeaderStep::End},
             {"not ready", 0, 0, dayNumber(2024, 8, 1), HeaderStep::End},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerStep(year, c.ready, c.posted, c.date), c.step);
    }
}

// Between planning and posting a header may change. Its flags must still be ready and not posted,
// and document number, party, date and type must equal those planned, because the deltas were
// worked out from them.
TEST(HeaderLoop, AHeaderReadAgainIsPostedOnlyAsPlanned) {
    const PlannedHeader planned{7, 1007, 42, dayNumber(2024, 8, 1), "I"};
    struct Case {
        const char* name;
        PlannedHeader now;
        std::uint8_t ready;
        std::uint8_t posted;
        bool postable;
    };
    for (const Case& c : std::vector<Case>{
             {"unchanged", planned, 1, 0, true},
             {"posted meanwhile", planned, 1, 1, false},
             {"no longer ready", planned, 0, 0, false},
             {"another customer", {7, 1007, 43, dayNumber(2024, 8, 1), "I"}, 1, 0, false},
             {"another document number", {7, 1008, 42, dayNumber(2024, 8, 1), "I"}, 1, 0, false},
             {"another date", {7, 1007, 42, dayNumber(2024, 8, 2), "I"}, 1, 0, false},
             {"now a credit note", {7, 1007, 42, dayNumber(2024, 8, 1), "C"}, 1, 0, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stillPostable(planned, c.now, c.ready, c.posted), c.postable);
    }
}

// The invoice is counted twice and the credit note once: 3 + 3 + 1 = 7 lines posted. Skipped lines
// are counted by reason and are not part of that number.
TEST(HeaderLoop, TallyOfARun) {
    PostingTally tally;
    InvoicePlan invoice;
    invoice.postedLines = 3;
    invoice.skipped = {{0, "X", LineSkip::ProductNotFound, Decimal()}};
    InvoicePlan credit;
    credit.creditNote = true;
    credit.postedLines = 1;
    credit.skipped = {{1, "S", LineSkip::NotInPurchaseAnalysis, Decimal()}};
    tally.count(invoice);
    tally.count(invoice);
    tally.count(credit);
    EXPECT_EQ(tally.invoices, 2u);
    EXPECT_EQ(tally.creditNotes, 1u);
    EXPECT_EQ(tally.linesPosted, 7u);
    EXPECT_EQ(tally.productsNotFound, 2u);
    EXPECT_EQ(tally.outsidePurchaseAnalysis, 1u);
}

}  // namespace
}  // namespace sa::update
