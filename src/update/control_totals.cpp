/*
 * Adds up analysis records into the year and month totals of one kind and carries them to the
 * control record's fields. An accumulator takes records through add() or ready sums through
 * addSums(), and finish() rounds the result or names the first total that does not fit. The
 * finished KindTotals then go to controlFields() for name and value pairs, or to assignTo() for
 * the struct in memory. Kind, scope and measure serve as array indexes, so the order of their
 * enumerators and the tables here must agree.
 */
#include "update/control_totals.h"

#include "update/check.h"
#include "update/texts.h"

namespace sa::update {

namespace {

constexpr std::string_view kFieldNames[2][2][kMeasureCount] = {
    {{"TY_SALES_QTY", "TY_SALES_AMT", "TY_SALES_NET", "TY_SALES_DIS", "TY_SALES_COS"},
     {"MTD_SALES_QTY", "MTD_SALES_AMT", "MTD_SALES_NET", "MTD_SALES_DIS", "MTD_SALES_COS"}},
    {{"TY_PURCH_QTY", "TY_PURCH_AMT", "TY_PURCH_NET", "TY_PURCH_DIS", "TY_PURCH_COP"},
     {"MTD_PURCH_QTY", "MTD_PURCH_AMT", "MTD_PURCH_NET", "MTD_PURCH_DIS", "MTD_PURCH_COP"}}};

}  // namespace

std::string_view controlTotalField(Kind kind, TotalScope scope, Measure measure) {
    return kFieldNames[static_cast<int>(kind)][static_cast<int>(scope)][static_cast<int>(measure)];
}

Decimal& ControlTotals::field(Kind kind, TotalScope scope, Measure measure) {
    // Field order is kind, scope, measure: five decimals per (kind, scope).
    std::array<Decimal*, 20> fields = {
        &TY_SALES_QTY,  &TY_SALES_AMT,  &TY_SALES_NET,  &TY_SALES_DIS,  &TY_SALES_COS,
        &MTD_SALES_QTY, &MTD_SALES_AMT, &MTD_SALES_NET, &MTD_SALES_DIS, &MTD_SALES_COS,
        &TY_PURCH_QTY,  &TY_PURCH_AMT,  &TY_PURCH_NET,  &TY_PURCH_DIS,  &TY_PURCH_COP,
        &MTD_PURCH_QTY, &MTD_PURCH_AMT, &MTD_PURCH_NET, &MTD_PURCH_DIS, &MTD_PURCH_COP};
    // For example, purchases and MTD give 1 * 10 + 1 * 5 = 15, the place of MTD_PURCH_QTY, to
    // which the measure adds its own offset.
    return *fields[static_cast<int>(kind) * 10 + static_cast<int>(scope) * 5 +
                   static_cast<int>(measure)];
}

const Decimal& ControlTotals::field(Kind kind, TotalScope scope, Measure measure) const {
    return const_cast<ControlTotals*>(this)->field(kind, scope, measure);
}

std::array<ControlField, 10> controlFields(const KindTotals& totals) {
    std::array<ControlField, 10> fields;
    for (Measure m : kMeasures) {
        int i = static_cast<int>(m);
        fields[i] = {controlTotalField(totals.kind, TotalScope::TY, m), totals.year[m]};
        // The month half starts at index 5, so a measure with value 2 fills places 2 and 7.
        fields[5 + i] = {controlTotalField(totals.kind, TotalScope::MTD, m), totals.month[m]};
    }
    return fields;
}

// Changes only the ten fields of the totals' own kind; those of the other kind keep their values.
void assignTo(ControlTotals& control, const KindTotals& totals) {
    for (Measure m : kMeasures) {
        control.field(totals.kind, TotalScope::TY, m) = totals.year[m];
        control.field(totals.kind, TotalScope::MTD, m) = totals.month[m];
    }
}

std::string ControlTotalOverflow::field() const {
    return "CTL:" + std::string(controlTotalField(kind, scope, measure));
}

std::string ControlTotalOverflow::message() const {
    return text::controlTotalTooLarge(kind == Kind::Sales ? text::kSalesWord : text::kPurchasesWord,
                                      measureWord(measure));
}

ControlTotalsAccumulator::ControlTotalsAccumulator(Kind kind, std::string eoy, int period)
    : kind_(kind), eoy_(std::move(eoy)), period_(period) {}

bool ControlTotalsAccumulator::belongs(const AnalysisRecord& record) const {
    return record.EOY == eoy_ && record.TYPE == analysisType(kind_);
}

void ControlTotalsAccumulator::add(const AnalysisRecord& record) {
    SA_UPDATE_CHECK(belongs(record), "control totals of another year or kind");
    // Indexing the buckets with a period outside 1..12 would abort, so the month part is skipped
    // and month_ stays 0.
    bool monthly = period_ >= 1 && period_ <= kPeriods;
    for (Measure m : kMeasures) {
        const PeriodBuckets& buckets = record.buckets(m);
        year_[m] += buckets.sum();
        if (monthly)
            month_[m] += buckets[period_];
    }
    ++records_;
}

// Leaves records_ alone, so records() counts only what came through add().
void ControlTotalsAccumulator::addSums(const MeasureValues& year, const MeasureValues& month) {
    bool monthly = period_ >= 1 && period_ <= kPeriods;
    for (Measure m : kMeasures) {
        year_[m] += year[m];
        if (monthly)
            month_[m] += month[m];
    }
}

ControlTotalsResult ControlTotalsAccumulator::finish() const {
    KindTotals totals{kind_, {}, {}};
    for (TotalScope scope : {TotalScope::TY, TotalScope::MTD}) {
        const MeasureValues& sums = scope == TotalScope::TY ? year_ : month_;
        MeasureValues& stored = scope == TotalScope::TY ? totals.year : totals.month;
        for (Measure m : kMeasures) {
            // The fit is tested on the rounded sum, the form to be stored. One misfit discards the
            // totals filled so far, so the caller gets no partial set.
            if (!kMoney.fits(sums[m].rounded(kMoney.places))) {
                return {std::nullopt, ControlTotalOverflow{kind_, scope, m}};
            }
            stored[m] = kMoney.store(sums[m], controlTotalField(kind_, scope, m));
        }
    }
    return {totals, std::nullopt};
}

}  // namespace sa::update
