#pragma once
// Proof of the stored analysis: every analysis record of a year recomputed
// from the invoices marked posted, read and planned by the posting's own
// reader and summed by its own accumulator, compared bucket by bucket with
// the analysis file; and the control totals the update writes recomputed
// from those records and compared with the control record. Reads only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"
#include "update/analysis_record.h"
#include "update/control_totals.h"
#include "update/financial_year.h"
#include "update/posting_plan.h"

namespace sa::update {

enum class RecordCheck {
    Different,  // stored and recomputed, some bucket differs
    Missing,    // the posted invoices give it, the file has none
    Extra,      // stored for a customer or supplier with posted invoices, none gives it
};

// One bucket that differs; `period` 0 for a missing or extra record whose
// buckets are all 0.
struct BucketDifference {
    AnalysisKey key;
    RecordCheck check = RecordCheck::Different;
    Measure measure = Measure::QTY;
    int period = 0;
    Decimal stored;    // 0 for a missing record
    Decimal expected;  // 0 for an extra record
};

// One control total that differs; `expected` is empty when the recomputed
// total would not fit its field (the update leaves the record unwritten then).
struct ControlDifference {
    std::string field;  // "CTL:TY_SALES_AMT"
    Decimal stored;
    std::optional<Decimal> expected;
};

struct KindCheck {
    PostingTally posted;             // the posted invoices read, as the posting counts them
    std::size_t partiesMissing = 0;  // posted invoices whose customer or supplier is gone
    std::size_t valuesTooLarge = 0;  // posted invoices with a line value beyond 11.2
};

struct VerifyResult {
    std::string eoy;
    KindCheck sales, purchases;
    // Records of the year (both kinds) compared: equal + different +
    // missing + extra.
    std::size_t compared = 0, equal = 0, different = 0, missing = 0, extra = 0;
    // Stored records that no posting of the year could have written: of
    // another year (or kind), or for a customer or supplier without a
    // posted invoice of the year (imported, say). Not differences.
    std::size_t otherYears = 0, withoutPostedInvoices = 0;
    // Every differing bucket, the largest difference first (then key order).
    std::vector<BucketDifference> differences;
    bool controlCompared = false;
    std::size_t controlFieldsCompared = 0;
    std::vector<ControlDifference> control;

    // Nothing differs, and every posted invoice could be recomputed.
    bool agrees() const;
};

// The company's stored control totals and current period, as read from the
// control record.
struct StoredControl {
    ControlTotals totals;
    int period = 0;  // `CTL:PERIOD`
};

// Checks the year's analysis in the calling thread's company. The caller
// holds one read snapshot around the call. `control` is compared when given
// (the year is the control record's); its period picks the month totals.
// Throws data::DataError when the company cannot be read.
VerifyResult verifyAnalysis(const FinancialYear& year, const std::optional<StoredControl>& control);

// The financial year whose analysis year text is `eoy` ("YYYYMM"): from the
// first day of the month after MM a year before to the last day of MM.
// std::nullopt when the text is not six digits of a valid year and month.
std::optional<FinancialYear> financialYearOf(std::string_view eoy);

}  // namespace sa::update
