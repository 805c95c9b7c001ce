#pragma once
// What posting one invoice changes, worked out without touching storage.
//
// The update procedure reads the headers in posted-key order (`READY`, posted
// mark, `DATE`, from the year start) and asks headerStep what to do with each.
// For a header to post it fetches the customer or supplier and the lines and
// asks for the plan: a value holding the analysis deltas to add (one per
// analysis key, in the order of the first line of each key), the lines passed
// over, or why the invoice cannot be posted. Applying the deltas together with
// the posted mark, as one unit per invoice, is the caller's (AnalysisBook
// applies them in memory).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "update/analysis_record.h"
#include "update/financial_year.h"
#include "update/line_values.h"

namespace sa::update {

// `INHEAD`: the fields the sales posting reads.
struct SalesHeader {
    std::int32_t INHNO = 0;
    std::int32_t DOCNO = 0;
    std::string DOCTYPE = "I";
    std::int32_t CUSNO = 0;
    DayNumber DATE = kNoDate;
};

// `SUPPHEAD`: the fields the purchases posting reads. `DOCTYPE` tells a credit
// note as `INH:DOCTYPE` does; files without the field read "I".
struct SupplierHeader {
    std::int32_t INHNO = 0;
    std::int32_t DOCNO = 0;
    std::string DOCTYPE = "I";
    std::int32_t SUPNO = 0;
    DayNumber DATE = kNoDate;
};

// `INLINE` or `SUPPLINE` (the same fields under `INL:` and `SNL:`).
struct InvoiceLine {
    std::int32_t INHNO = 0;
    std::string PROCODE;
    Decimal QTY;
    Decimal PRICE;
    Decimal DISCOUNT;
    Decimal TAX;
    Decimal COST;
};

struct Customer {
    std::int32_t CUSNO = 0;
    std::string CGRCODE;
};

struct Supplier {
    std::int32_t SUPNO = 0;
    std::string SGRCODE;
};

struct Product {
    std::string PROCODE;
    std::string PGRCODE;
    std::uint8_t PURCH_ANALYSIS = 0;
};

// Fetches a product by `PRO:PROCODE_KEY`; null when there is none. The
// product stays valid while the plan is made.
using ProductLookup = std::function<const Product*(std::string_view PROCODE)>;

enum class LineSkip {
    ProductNotFound,        // the caller shows text::kProductNotFound ("Post Error")
    NotInPurchaseAnalysis,  // `PRO:PURCH_ANALYSIS` = 0: no message
};

struct SkippedLine {
    std::size_t line = 0;  // index into the lines given
    std::string PROCODE;
    LineSkip reason = LineSkip::ProductNotFound;
    Decimal net;  // ProductNotFound: what the line would have added to the net
};

enum class PlanStatus {
    Post,           // apply `deltas`, then mark the header posted
    PartyNotFound,  // text::kCustomerNotFound or kSupplierNotFound: the run stops here
    Overflow,       // a line value does not fit a bucket: the run stops here (`overflow`)
};

struct InvoicePlan {
    PlanStatus status = PlanStatus::Post;
    Kind kind = Kind::Sales;
    std::int32_t DOCNO = 0;
    std::int32_t party = 0;  // the header's CUSNO or SUPNO, found or not
    bool creditNote = false;
    int period = 0;  // 1..12
    std::vector<AnalysisDelta> deltas;
    std::vector<SkippedLine> skipped;  // in line order
    std::size_t postedLines = 0;
    std::optional<AnalysisOverflow> overflow;
};

// `header.DATE` must lie in `year` (checked) and every line must carry the
// header's `INHNO` (checked). `customer` is the result of the fetch by
// `CUS:CUSNO_KEY`. An invoice without lines, or with every line skipped, is a
// Post plan without deltas: it is still marked posted.
InvoicePlan planSalesInvoice(const FinancialYear& year, const SalesHeader& header,
                             const std::optional<Customer>& customer,
                             std::span<const InvoiceLine> lines, const ProductLookup& products);

// As planSalesInvoice, for kind "S"; lines of products with
// `PRO:PURCH_ANALYSIS` = 0 are passed over silently.
InvoicePlan planSupplierInvoice(const FinancialYear& year, const SupplierHeader& header,
                                const std::optional<Supplier>& supplier,
                                std::span<const InvoiceLine> lines, const ProductLookup& products);

// The message of a PartyNotFound plan.
std::string_view partyNotFoundMessage(Kind kind);

// What the header loop does with the next header read in posted-key order.
enum class HeaderStep {
    Post,      // plan and post it
    PassOver,  // dated before the year start: stays unposted, read the next
    End,       // no further header of the year is unposted: leave the loop
};
// `READY` and the posted mark (`INH:SAUPDATED` or `SHD:PAUPDATED`) as read.
// A header not ready or already posted ends the loop (every later one in key
// order is too); so does a date after the year end, for both kinds: all later
// unposted headers are later still, so ending there posts exactly what
// passing over them would, and they all stay unposted.
HeaderStep headerStep(const FinancialYear& year, std::uint8_t READY, std::uint8_t posted,
                      DayNumber DATE);

// A header as the posting read it: what its plan was made from.
struct PlannedHeader {
    std::int32_t INHNO = 0;
    std::int32_t DOCNO = 0;
    std::int32_t party = 0;  // `INH:CUSNO` or `SHD:SUPNO`
    DayNumber DATE = kNoDate;
    std::string DOCTYPE;
    friend bool operator==(const PlannedHeader&, const PlannedHeader&) = default;
};
// Whether the header, read again just before its changes are written, is
// still the one planned: ready, not posted, and of the same number, party,
// date and kind of document. Another program may have changed it meanwhile; such a
// header is left as it is now, for the next run.
bool stillPostable(const PlannedHeader& planned, const PlannedHeader& now, std::uint8_t READY,
                   std::uint8_t posted);

// What a run did, for its closing summary.
struct SkippedProduct {
    std::size_t lines = 0;
    Decimal net;
};

struct PostingTally {
    std::size_t invoices = 0;     // posted invoices ("I")
    std::size_t creditNotes = 0;  // posted credit notes
    std::size_t linesPosted = 0;
    std::size_t productsNotFound = 0;         // lines skipped with their message
    std::size_t outsidePurchaseAnalysis = 0;  // lines skipped silently
    // The lines skipped with their message, by the code they named.
    std::map<std::string, SkippedProduct> skippedByProduct;

    // Counts a plan whose deltas and posted mark have been written.
    void count(const InvoicePlan& posted);
    // Adds another tally's counts (a batch's into its run's).
    void add(const PostingTally& more);
};

// "invoice 10234, line 3, product OBS-00417": where a skipped line is.
std::string skippedLineDetail(const InvoicePlan& plan, const SkippedLine& line);
// "invoice 10234, customer 1001" (supplier for purchases): whose party is missing.
std::string partyNotFoundDetail(const InvoicePlan& plan);

}  // namespace sa::update
