/*
 * Recomputes the analysis of a year from its posted invoices and compares it with the stored
 * records and control totals. For each kind, invoices are grouped by party, summed, and merged
 * against one forward read of the stored records; the merge works only while both sides run in the
 * same key order. The recomputed records, not the stored ones, also feed the control totals
 * compared afterwards. Counts and differences of both kinds gather in one shared result, whose
 * differences are ordered by size at the end.
 */
#include "update/verify.h"

#include <algorithm>
#include <tuple>

#include "data/company.h"
#include "data/record.h"
#include "update/invoice_files.h"
#include "update/posting_sums.h"

namespace sa::update {
namespace {

using data::Buffer;
using data::Result;

// The posted headers of the year in the order their records are keyed:
// by customer or supplier.
std::vector<PlannedHeader> postedHeaders(const InvoiceReader& reader, const FinancialYear& year) {
    const Side& s = reader.fields();
    Buffer& head = reader.headersFromYearStart(1);
    std::vector<PlannedHeader> headers;
    // Ends at the first header that is not ready, not posted or past the year end instead of
    // skipping it, so it relies on the order the reader delivers.
    while (head.next() == Result::Ok && head.byteValue(s.READY) == 1 &&
           head.byteValue(s.POSTED) == 1 && head.date(s.DATE) <= year.yearEnd())
        headers.push_back(reader.header(head));
    std::stable_sort(headers.begin(), headers.end(),
                     [](const PlannedHeader& a, const PlannedHeader& b) {
                         return std::tie(a.party, a.INHNO) < std::tie(b.party, b.INHNO);
                     });
    return headers;
}

// Must order keys as the stored index does: compareParty takes the lesser side as unmatched, so
// another order would report matching records as missing and extra.
int compare(const AnalysisRecord& record, const AnalysisKey& key) {
    auto ordering =
        std::tie(record.EOY, record.TYPE, record.SUPCUSNO, record.GRPCODE, record.PROCODE,
                 record.PGRCODE) <=>
        std::tie(key.EOY, key.TYPE, key.SUPCUSNO, key.GRPCODE, key.PROCODE, key.PGRCODE);
    return ordering < 0 ? -1 : (ordering > 0 ? 1 : 0);
}

class KindVerifier {
  public:
    KindVerifier(Kind kind, const FinancialYear& year, VerifyResult& result, KindCheck& check)
        : kind_(kind),
          year_(year),
          reader_(kind, year),
          result_(result),
          check_(check),
          analysis_(data::buffer(ans().byKey.file)) {}

    // The control totals of the recomputed records, with `period` picking
    // the month.
    ControlTotalsResult run(int period) {
        ControlTotalsAccumulator totals(kind_, year_.eoy(), period);
        // compareParty adds to this local accumulator through totals_, which is valid only until
        // run resets it at the end.
        totals_ = &totals;
        std::vector<PlannedHeader> headers = postedHeaders(reader_, year_);
        analysis_.clear();
        analysis_.setText(ans().EOY, year_.eoy());
        analysis_.setText(ans().TYPE, analysisType(kind_));
        analysis_.position(ans().byKey);
        nextStored();
        // Walks the parties of both sides, holding sums for one at a time. With stored parties 3,
        // 5, 9 and invoices for 5 and 7, party 3 is counted as without invoices, 5 is merged, 7
        // comes out as missing, and 9 is counted by the closing loop.
        for (std::size_t h = 0; h < headers.size();) {
            const std::int32_t party = headers[h].party;
            while (have_ && stored_.SUPCUSNO < party)
                withoutPostedInvoice();
            PostingSums sums;
            for (; h < headers.size() && headers[h].party == party; ++h)
                add(sums, reader_.plan(headers[h]));
            compareParty(party, sums);
        }
        while (have_)
            withoutPostedInvoice();
        totals_ = nullptr;
        return totals.finish();
    }

  private:
    void nextStored() {
        // Another year or type ends the kind. stored_ then keeps its previous contents, so have_
        // has to be tested before it is used.
        have_ = analysis_.next() == Result::Ok && analysis_.text(ans().EOY) == year_.eoy() &&
                analysis_.text(ans().TYPE) == analysisType(kind_);
        if (have_)
            readInto(analysis_, stored_);
    }

    void withoutPostedInvoice() {
        ++result_.withoutPostedInvoices;
        nextStored();
    }

    // An invoice whose plan does not post adds nothing to the sums, so a party with no other
    // invoices has its stored records reported as extra.
    void add(PostingSums& sums, const InvoicePlan& plan) {
        switch (plan.status) {
            case PlanStatus::Post:
                sums.add(plan);
                check_.posted.count(plan);
                return;
            case PlanStatus::PartyNotFound:
                ++check_.partiesMissing;
                return;
            case PlanStatus::Overflow:
                ++check_.valuesTooLarge;
                return;
        }
    }

    // Merges the party's recomputed records with its stored ones, both in
    // key order.
    void compareParty(std::int32_t party, const PostingSums& sums) {
        auto next = sums.records().begin();
        const auto end = sums.records().end();
        for (;;) {
            bool storedHere = have_ && stored_.SUPCUSNO == party;
            if (!storedHere && next == end)
                return;
            // A side that has run out counts as the greater. Stored A and C against recomputed B
            // and C give -1 (A extra), 1 (B missing), then 0 for C.
            int order = !storedHere ? 1 : (next == end ? -1 : compare(stored_, next->first));
            ++result_.compared;
            if (order < 0) {
                ++result_.extra;
                differ(stored_, AnalysisRecord::withKey(stored_.key()), RecordCheck::Extra);
                nextStored();
                continue;
            }
            expected_ = AnalysisRecord::withKey(next->first);
            for (const PeriodSums& sum : next->second)
                for (Measure m : kMeasures)
                    expected_.buckets(m)[sum.period()] = sum.sum(m);
            totals_->add(expected_);
            ++next;
            if (order > 0) {
                ++result_.missing;
                differ(AnalysisRecord::withKey(expected_.key()), expected_, RecordCheck::Missing);
                continue;
            }
            if (differ(stored_, expected_, RecordCheck::Different))
                ++result_.different;
            else
                ++result_.equal;
            nextStored();
        }
    }

    // Notes every bucket that differs; a missing or extra record is noted
    // even when all its buckets are 0. Whether any bucket differed.
    bool differ(const AnalysisRecord& stored, const AnalysisRecord& expected, RecordCheck check) {
        bool any = false;
        for (Measure m : kMeasures) {
            for (int p = 1; p <= kPeriods; ++p) {
                const Decimal& a = stored.buckets(m)[p];
                const Decimal& b = expected.buckets(m)[p];
                if (a == b)
                    continue;
                result_.differences.push_back({expected.key(), check, m, p, a, b});
                any = true;
            }
        }
        // The entry for a record without differing buckets uses period 0, outside 1..12, so it
        // cannot be taken for a bucket.
        if (!any && check != RecordCheck::Different)
            result_.differences.push_back({expected.key(), check, Measure::QTY, 0, {}, {}});
        return any;
    }

    Kind kind_;
    const FinancialYear& year_;
    InvoiceReader reader_;
    VerifyResult& result_;
    KindCheck& check_;
    Buffer& analysis_;
    AnalysisRecord stored_, expected_;
    bool have_ = false;
    ControlTotalsAccumulator* totals_ = nullptr;
};

Decimal size(const BucketDifference& d) {
    Decimal difference = d.stored - d.expected;
    return difference.isNegative() ? -difference : difference;
}

void compareControl(Kind kind, const ControlTotalsResult& recomputed, const StoredControl& stored,
                    VerifyResult& result) {
    for (TotalScope scope : {TotalScope::TY, TotalScope::MTD}) {
        for (Measure m : kMeasures) {
            const Decimal& now = stored.totals.field(kind, scope, m);
            // Stays empty when the recomputation gave no totals; each field is then reported
            // without an expected value.
            std::optional<Decimal> expected;
            if (recomputed.totals) {
                const KindTotals& totals = *recomputed.totals;
                expected = scope == TotalScope::TY ? totals.year[m] : totals.month[m];
            }
            ++result.controlFieldsCompared;
            if (!expected || *expected != now)
                result.control.push_back(
                    {"CTL:" + std::string(controlTotalField(kind, scope, m)), now, expected});
        }
    }
}

}  // namespace

// Stored records of parties without posted invoices do not count against agreement. Without a
// control record the control list is empty, so the answer then covers the analysis alone.
bool VerifyResult::agrees() const {
    return differences.empty() && control.empty() && sales.partiesMissing == 0 &&
           purchases.partiesMissing == 0 && sales.valuesTooLarge == 0 &&
           purchases.valuesTooLarge == 0;
}

VerifyResult verifyAnalysis(const FinancialYear& year,
                            const std::optional<StoredControl>& control) {
    VerifyResult result;
    result.eoy = year.eoy();
    const int period = control ? control->period : 0;
    for (Kind kind : {Kind::Sales, Kind::Purchases}) {
        KindCheck& check = kind == Kind::Sales ? result.sales : result.purchases;
        KindVerifier verifier(kind, year, result, check);
        ControlTotalsResult totals = verifier.run(period);
        if (control)
            compareControl(kind, totals, *control, result);
    }
    result.controlCompared = control.has_value();
    const std::int64_t all = data::countRecords(ans().byKey.file);
    // compared includes missing records, which are not in the file, so they are added back. With
    // 100 records on file, 40 compared of which 3 missing, and 5 without invoices: 100 - 40 + 3 -
    // 5 = 58.
    result.otherYears = static_cast<std::size_t>(all) - result.compared + result.missing -
                        result.withoutPostedInvoices;
    // Stable, so differences of one size keep the order found: sales first, each kind in key
    // order.
    std::stable_sort(
        result.differences.begin(), result.differences.end(),
        [](const BucketDifference& a, const BucketDifference& b) { return size(a) > size(b); });
    return result;
}

std::optional<FinancialYear> financialYearOf(std::string_view eoy) {
    // Checked first so that stoi below sees digits only and cannot throw.
    if (eoy.size() != kEoyTextWidth ||
        !std::all_of(eoy.begin(), eoy.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int year = std::stoi(std::string(eoy.substr(0, 4)));
    const int month = std::stoi(std::string(eoy.substr(4, 2)));
    if (month < 1 || month > 12 || year < 1802)
        return std::nullopt;
    const DayNumber end = dayNumber(year, month, daysInMonth(year, month));
    // The year starts the day after the same month's end a year earlier: 202403 runs from 1 April
    // 2023 to 31 March 2024, 202412 from 1 January to 31 December 2024.
    const DayNumber start = month == 12 ? dayNumber(year, 1, 1) : dayNumber(year - 1, month + 1, 1);
    return FinancialYear::fromControl(start, end);
}

}  // namespace sa::update
