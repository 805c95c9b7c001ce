/*
 * Checks the stored analysis of one financial year against its posted invoices and turns the
 * result into printed lines and an exit status. runVerify settles the year, takes the update lock
 * and then a read snapshot, reads the CONTROL record, and hands year and totals to verifyAnalysis.
 * The VerifyResult goes to verifyReport, which only formats it, so text and exit status come from
 * the same data. The lock has to be held before anything is read, because a half-done update would
 * show up as false differences.
 */
#include "update/verify_run.h"

#include <fmt/format.h>

#include <algorithm>

#include "data/company.h"
#include "data/record.h"
#include "update/texts.h"
#include "update/update_lock.h"

namespace sa::update {
namespace {

// Joins the six key parts with slashes in a fixed order, so a printed difference can be traced to
// one analysis record.
std::string keyText(const AnalysisKey& key) {
    return fmt::format("{}/{}/{}/{}/{}/{}", key.EOY, key.TYPE, key.SUPCUSNO, key.GRPCODE,
                       key.PROCODE, key.PGRCODE);
}

// Words one differing bucket according to its check. Period 0 is handled first, because it marks a
// whole record whose buckets are all 0 and there is no single bucket to name.
std::string differenceLine(const BucketDifference& d) {
    const std::string key = keyText(d.key);
    if (d.period == 0) {
        return d.check == RecordCheck::Missing
                   ? fmt::format("  {}: no record, from the invoices every bucket 0.00", key)
                   : fmt::format("  {}: stored with every bucket 0.00, no posted invoice gives it",
                                 key);
    }
    // From here the period is that of a real bucket, so measure and period together give its field
    // name.
    const std::string bucket = bucketFieldName(d.measure, d.period);
    switch (d.check) {
        case RecordCheck::Missing:
            return fmt::format("  {} {}: no record, from the invoices {}", key, bucket,
                               d.expected.toString(2));
        case RecordCheck::Extra:
            return fmt::format("  {} {}: stored {}, no posted invoice gives it", key, bucket,
                               d.stored.toString(2));
        // Leaves the switch for the shared return below, the one wording that needs both the
        // stored and the expected amount.
        case RecordCheck::Different:
            break;
    }
    return fmt::format("  {} {}: stored {}, from the invoices {}", key, bucket,
                       d.stored.toString(2), d.expected.toString(2));
}

// The tally counts invoices and credit notes apart, so they are added for the total: 40 invoices
// and 3 credit notes print as "43 (credit notes 3)".
std::string postedText(const PostingTally& t) {
    return fmt::format("{} (credit notes {})", t.invoices + t.creditNotes, t.creditNotes);
}

// Copies the period and each kind, scope and measure total out of the buffer. The caller must
// already have read the CONTROL record into it, since nothing is fetched here.
StoredControl storedControl(data::Buffer& control) {
    StoredControl stored;
    stored.period = control.byteValue(control.fieldId("PERIOD"));
    // Field names come from controlTotalField, so a total is read from the field that matches its
    // slot in `totals`.
    for (Kind kind : {Kind::Sales, Kind::Purchases})
        for (TotalScope scope : {TotalScope::TY, TotalScope::MTD})
            for (Measure m : kMeasures)
                stored.totals.field(kind, scope, m) = control.decimal(
                    control.fieldId(std::string(controlTotalField(kind, scope, m))));
    return stored;
}

}  // namespace

std::vector<std::string> verifyReport(const VerifyResult& r, std::size_t limit) {
    std::vector<std::string> lines;
    lines.push_back("Analysis year " + r.eoy);
    lines.push_back(fmt::format("Posted invoices read: sales {}, purchases {}",
                                postedText(r.sales.posted), postedText(r.purchases.posted)));
    lines.push_back(fmt::format(
        "Lines that posting skips: {} product not found, {} outside the purchase analysis",
        r.sales.posted.productsNotFound + r.purchases.posted.productsNotFound,
        r.sales.posted.outsidePurchaseAnalysis + r.purchases.posted.outsidePurchaseAnalysis));
    lines.push_back(
        fmt::format("Records compared: {}: {} equal, {} different, {} missing, {} extra",
                    r.compared, r.equal, r.different, r.missing, r.extra));
    // These records are left out of the compared count and do not appear as differences; the sum
    // is split so the reader sees why they were set aside.
    lines.push_back(fmt::format(
        "Not from posted invoices: {} records ({} of other years, {} for customers or suppliers "
        "without a posted invoice of the year)",
        r.otherYears + r.withoutPostedInvoices, r.otherYears, r.withoutPostedInvoices));
    if (r.controlCompared)
        lines.push_back(fmt::format("Control totals: {} compared, {} different",
                                    r.controlFieldsCompared, r.control.size()));
    else
        lines.push_back("Control totals: not compared (the control record holds another year)");
    // This line and the next appear only for a count above 0. Both name posted invoices that could
    // not be recomputed, which keeps the check from agreeing even with no difference listed.
    if (std::size_t n = r.sales.partiesMissing + r.purchases.partiesMissing; n > 0)
        lines.push_back(
            fmt::format("Posted invoices whose customer or supplier is missing: {}", n));
    if (std::size_t n = r.sales.valuesTooLarge + r.purchases.valuesTooLarge; n > 0)
        lines.push_back(fmt::format("Posted invoices with a value too large to post: {}", n));
    const std::size_t count = r.differences.size();
    if (count > 0) {
        // A limit of 0 means no limit. With 25 differences and a limit of 10 the heading says 25,
        // the 10 largest first; with 7 it says just 7 and lists them all.
        const std::size_t shown = limit == 0 ? count : std::min(limit, count);
        lines.push_back(shown == count ? fmt::format("Differences: {}", count)
                                       : fmt::format("Differences: {}, the {} largest first "
                                                     "(--all for every one)",
                                                     count, shown));
        // Taking the first `shown` entries gives the largest ones only because the differences
        // arrive sorted that way; nothing is sorted here.
        for (std::size_t i = 0; i < shown; ++i)
            lines.push_back(differenceLine(r.differences[i]));
    }
    if (!r.control.empty()) {
        lines.push_back("Control totals that differ:");
        for (const ControlDifference& c : r.control)
            lines.push_back(
                c.expected ? fmt::format("  {}: stored {}, from the invoices {}", c.field,
                                         c.stored.toString(2), c.expected->toString(2))
                           : fmt::format("  {}: stored {}, from the invoices too large for the "
                                         "field",
                                         c.field, c.stored.toString(2)));
    }
    // Uses the same agrees() as the exit status, so the closing sentence and the status cannot
    // contradict each other.
    lines.push_back(r.agrees() ? "The stored analysis agrees with the posted invoices."
                               : "The stored analysis differs from the posted invoices.");
    return lines;
}

int runVerify(const VerifyRequest& request, const VerifyOutput& output) {
    std::optional<FinancialYear> asked;
    if (!request.year.empty()) {
        // The year text is checked before any lock or read, so a mistyped year gets status 2 even
        // while an update is running.
        asked = financialYearOf(request.year);
        if (!asked) {
            output(true, "--year: a year end as YYYYMM (202606), not " + request.year);
            return 2;
        }
    }
    try {
        // A run half done has posted invoices whose control totals it has
        // not written yet.
        UpdateLock lock;
        if (!lock.held()) {
            output(true, std::string(text::kAlreadyRunning));
            return 1;
        }
        // Opened before the CONTROL record is read, so the control totals and the records they are
        // compared with come from one state of the company. Being declared after the lock, it is
        // released first.
        data::ReadSnapshot snapshot;
        data::Buffer& control = data::buffer("CONTROL");
        control.clear();
        std::optional<FinancialYear> current;
        std::optional<StoredControl> stored;
        // Without a record both optionals stay empty. With one, `stored` is filled even when its
        // dates give no valid year, and the message below relies on that difference.
        if (control.next() == data::Result::Ok) {
            current = FinancialYear::fromControl(control.date(control.fieldId("YEARSTART")),
                                                 control.date(control.fieldId("YEAREND")));
            stored = storedControl(control);
        }
        if (!asked && !current) {
            output(true,
                   std::string(stored ? text::kFinancialYearNotValid : text::kControlFileProblem));
            return 1;
        }
        // Another year's totals are not in the control record.
        const bool controlYear = current && (!asked || asked->eoy() == current->eoy());
        // Dereferencing is sound on both sides: when controlYear is false, either there is no
        // current year, and the test above guarantees `asked`, or `asked` names a different year.
        const FinancialYear& year = controlYear ? *current : *asked;
        VerifyResult result = verifyAnalysis(year, controlYear ? stored : std::nullopt);
        // The whole report is built before its first line is output, so an error while checking or
        // formatting does not leave half a report.
        for (const std::string& line : verifyReport(result, request.all ? 0 : kDifferencesShown))
            output(false, line);
        return result.agrees() ? 0 : 1;
    } catch (const std::exception& error) {
        output(true, std::string("verify: ") + error.what());
        return 1;
    }
}

}  // namespace sa::update
