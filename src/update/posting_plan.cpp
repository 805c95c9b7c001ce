/*
 * Decides what an invoice adds to the analysis, without touching a file. Sales and purchases are
 * reduced to one form and share a planner, which turns each line into rounded values, skips or
 * refuses where needed, and merges lines with the same key into one delta. headerStep and
 * stillPostable tell a caller which headers to take and whether one is still as planned.
 * PostingTally then counts plans that post, and the last functions word the messages.
 */
#include "update/posting_plan.h"

#include <unordered_map>

#include "update/check.h"
#include "update/texts.h"

namespace sa::update {
namespace {

// Up to this many lines a linear search finds a line's delta fastest.
constexpr std::size_t kLinearLines = 32;

// The group is a view into the caller's customer or supplier, which must live as long as the
// planning call.
struct Party {
    std::int32_t number;
    std::string_view group;
};

// A skipped line's net as its bucket would have held it; 0 where even that
// would not fit (the run that posted it would have stopped).
Decimal skippedNet(const InvoiceLine& line, bool creditNote) {
    StoredValues stored = storeLineValues(
        lineValues({line.QTY, line.PRICE, line.DISCOUNT, line.TAX, line.COST}, creditNote));
    return stored.overflow ? Decimal() : stored.values[Measure::NET];
}

InvoicePlan plan(Kind kind, const FinancialYear& year, std::int32_t INHNO, std::int32_t DOCNO,
                 std::string_view DOCTYPE, DayNumber DATE, std::int32_t partyNumber,
                 const std::optional<Party>& party, std::span<const InvoiceLine> lines,
                 const ProductLookup& products) {
    InvoicePlan result;
    result.kind = kind;
    result.DOCNO = DOCNO;
    result.party = partyNumber;
    result.creditNote = isCreditNote(DOCTYPE);
    // The period is checked before the party, so a date outside the year fails the check even when
    // the party is missing.
    result.period = year.period(DATE);
    if (!party) {
        result.status = PlanStatus::PartyNotFound;
        return result;
    }
    std::unordered_map<std::string, std::size_t> byProduct;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const InvoiceLine& line = lines[i];
        SA_UPDATE_CHECK(line.INHNO == INHNO, "line of another header");
        const Product* product = products(line.PROCODE);
        if (!product) {
            result.skipped.push_back(
                {i, line.PROCODE, LineSkip::ProductNotFound, skippedNet(line, result.creditNote)});
            // A skipped line does not hold back the invoice; the other lines are still planned.
            continue;
        }
        if (kind == Kind::Purchases && product->PURCH_ANALYSIS == 0) {
            // Passed over by rule: nobody is told its value.
            result.skipped.push_back({i, line.PROCODE, LineSkip::NotInPurchaseAnalysis, {}});
            continue;
        }
        StoredValues stored = storeLineValues(lineValues(
            {line.QTY, line.PRICE, line.DISCOUNT, line.TAX, line.COST}, result.creditNote));
        // One value that does not fit refuses the whole invoice. The deltas gathered from earlier
        // lines are dropped so that no part of it can be posted.
        if (stored.overflow) {
            result.status = PlanStatus::Overflow;
            result.overflow = AnalysisOverflow{DOCNO, line.PROCODE, *stored.overflow, 0};
            result.deltas.clear();
            return result;
        }
        // The analysis key takes the product code of the line, the group
        // codes as they are now.
        AnalysisKey key{year.eoy(),    std::string(analysisType(kind)),
                        party->number, std::string(party->group),
                        line.PROCODE,  product->PGRCODE};
        // Within one invoice only the product part of the key varies.
        std::size_t index = result.deltas.size();
        if (lines.size() <= kLinearLines) {
            for (std::size_t d = 0; d < result.deltas.size(); ++d) {
                if (result.deltas[d].key == key)
                    index = d;
            }
        } else {
            // The zero character keeps the two codes apart: without it "AB" with "C" and "A" with
            // "BC" would share an entry. A new entry records the position that the delta gets when
            // it is appended just below.
            auto [found, added] = byProduct.try_emplace(key.PROCODE + '\0' + key.PGRCODE, index);
            if (!added)
                index = found->second;
        }
        if (index == result.deltas.size())
            result.deltas.push_back({std::move(key), result.period, {}});
        // Values are added after rounding, line by line: two lines of 0.005 give 0.01 + 0.01 =
        // 0.02, where rounding their sum would give 0.01.
        AnalysisDelta& delta = result.deltas[index];
        for (Measure m : kMeasures)
            delta.values[m] += stored.values[m];
        ++result.postedLines;
    }
    return result;
}

}  // namespace

InvoicePlan planSalesInvoice(const FinancialYear& year, const SalesHeader& header,
                             const std::optional<Customer>& customer,
                             std::span<const InvoiceLine> lines, const ProductLookup& products) {
    // The party stays empty when no customer was found, which plan reports as PartyNotFound. The
    // number comes from the header, the group from the customer.
    std::optional<Party> party;
    if (customer)
        party = Party{header.CUSNO, customer->CGRCODE};
    return plan(Kind::Sales, year, header.INHNO, header.DOCNO, header.DOCTYPE, header.DATE,
                header.CUSNO, party, lines, products);
}

InvoicePlan planSupplierInvoice(const FinancialYear& year, const SupplierHeader& header,
                                const std::optional<Supplier>& supplier,
                                std::span<const InvoiceLine> lines, const ProductLookup& products) {
    std::optional<Party> party;
    if (supplier)
        party = Party{header.SUPNO, supplier->SGRCODE};
    return plan(Kind::Purchases, year, header.INHNO, header.DOCNO, header.DOCTYPE, header.DATE,
                header.SUPNO, party, lines, products);
}

HeaderStep headerStep(const FinancialYear& year, std::uint8_t READY, std::uint8_t posted,
                      DayNumber DATE) {
    // Relies on headers arriving in posted-key order from the ready, unposted ones: the first with
    // other marks, or dated after the year, ends the run, while an earlier date is merely passed
    // over.
    if (READY != 1 || posted != 0)
        return HeaderStep::End;
    switch (year.classify(DATE)) {
        case HeaderDate::BeforeYear:
            return HeaderStep::PassOver;
        case HeaderDate::InYear:
            return HeaderStep::Post;
        case HeaderDate::AfterYear:
            return HeaderStep::End;
    }
    SA_UPDATE_CHECK(false, "unknown header date");
    return HeaderStep::End;
}

// Compares a header read again with the one planned from; a changed date, party or document type
// makes the plan stale even if the marks still allow posting.
bool stillPostable(const PlannedHeader& planned, const PlannedHeader& now, std::uint8_t READY,
                   std::uint8_t posted) {
    return READY == 1 && posted == 0 && now == planned;
}

void PostingTally::count(const InvoicePlan& posted) {
    SA_UPDATE_CHECK(posted.status == PlanStatus::Post, "counting a plan that does not post");
    // Counted as one document even when all its lines were skipped.
    ++(posted.creditNote ? creditNotes : invoices);
    linesPosted += posted.postedLines;
    for (const SkippedLine& line : posted.skipped) {
        if (line.reason != LineSkip::ProductNotFound) {
            ++outsidePurchaseAnalysis;
            continue;
        }
        ++productsNotFound;
        // The first skip of a code creates its entry. Nets carry their sign, so a credit note
        // offsets an invoice: 50.00 and -50.00 leave two lines and a net of 0.00.
        SkippedProduct& product = skippedByProduct[line.PROCODE];
        ++product.lines;
        product.net += line.net;
    }
}

void PostingTally::add(const PostingTally& more) {
    invoices += more.invoices;
    creditNotes += more.creditNotes;
    linesPosted += more.linesPosted;
    productsNotFound += more.productsNotFound;
    outsidePurchaseAnalysis += more.outsidePurchaseAnalysis;
    // Merged code by code, so a product skipped in both tallies ends as one entry with summed
    // lines and net.
    for (const auto& [code, product] : more.skippedByProduct) {
        SkippedProduct& into = skippedByProduct[code];
        into.lines += product.lines;
        into.net += product.net;
    }
}

std::string skippedLineDetail(const InvoicePlan& plan, const SkippedLine& line) {
    return "invoice " + std::to_string(plan.DOCNO) + ", line " + std::to_string(line.line + 1) +
           ", product " + line.PROCODE;
}

std::string partyNotFoundDetail(const InvoicePlan& plan) {
    return "invoice " + std::to_string(plan.DOCNO) +
           (plan.kind == Kind::Sales ? ", customer " : ", supplier ") + std::to_string(plan.party);
}

std::string_view partyNotFoundMessage(Kind kind) {
    return kind == Kind::Sales ? text::kCustomerNotFound : text::kSupplierNotFound;
}

}  // namespace sa::update
