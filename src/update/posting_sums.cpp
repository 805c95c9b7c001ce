#include "update/posting_sums.h"

#include <algorithm>

#include "update/check.h"

namespace sa::update {
namespace {

std::int64_t hundredths(const Decimal& value) {
    Decimal stored = value.rounded(kMoney.places);
    SA_UPDATE_CHECK(stored == value, "a line value with more than two places");
    return static_cast<std::int64_t>(stored.mantissa());
}

Decimal fromHundredths(std::int64_t value) {
    return Decimal::fromParts(value, kMoney.places);
}

}  // namespace

PeriodSums::PeriodSums(int period) : period_(period) {
    SA_UPDATE_CHECK(period >= 1 && period <= kPeriods, "bucket period outside 1..12");
}

void PeriodSums::add(const MeasureValues& values) {
    for (Measure m : kMeasures) {
        auto i = static_cast<std::size_t>(m);
        // Each value fits 11.2, so only some 10^8 invoices into one bucket
        // could leave 64 bits.
        SA_UPDATE_CHECK(!__builtin_add_overflow(sum_[i], hundredths(values[m]), &sum_[i]),
                        "a bucket sum beyond 64 bits");
        high_[i] = empty_ ? sum_[i] : std::max(high_[i], sum_[i]);
        low_[i] = empty_ ? sum_[i] : std::min(low_[i], sum_[i]);
    }
    empty_ = false;
}

Decimal PeriodSums::sum(Measure measure) const {
    return fromHundredths(sum_[static_cast<std::size_t>(measure)]);
}

std::optional<Decimal> PeriodSums::after(const Decimal& bucket, Measure measure) const {
    auto i = static_cast<std::size_t>(measure);
    if (!kMoney.fits(bucket + fromHundredths(high_[i])) ||
        !kMoney.fits(bucket + fromHundredths(low_[i])))
        return std::nullopt;
    return bucket + fromHundredths(sum_[i]);
}

BucketsAfter bucketsAfter(const AnalysisRecord& record, const PeriodSums& sums,
                          std::int32_t DOCNO) {
    BucketsAfter result;
    for (Measure m : kMeasures) {
        std::optional<Decimal> bucket = sums.after(record.buckets(m)[sums.period()], m);
        if (!bucket) {
            result.overflow = AnalysisOverflow{DOCNO, record.PROCODE, m, sums.period()};
            return result;
        }
        result.values[m] = *bucket;
    }
    return result;
}

std::optional<AnalysisOverflow> applySums(AnalysisRecord& record, std::span<const PeriodSums> sums,
                                          std::int32_t DOCNO) {
    SA_UPDATE_CHECK(sums.size() <= kPeriods, "more sums than periods");
    // Every bucket first, so that an overflow leaves the record as it was.
    std::array<MeasureValues, kPeriods> buckets;
    for (std::size_t s = 0; s < sums.size(); ++s) {
        BucketsAfter after = bucketsAfter(record, sums[s], DOCNO);
        if (after.overflow)
            return after.overflow;
        buckets[s] = after.values;
    }
    for (std::size_t s = 0; s < sums.size(); ++s)
        for (Measure m : kMeasures)
            record.buckets(m)[sums[s].period()] = buckets[s][m];
    return std::nullopt;
}

std::optional<AnalysisOverflow> addInto(AnalysisRecord& record, const AnalysisDelta& delta,
                                        std::int32_t DOCNO) {
    SA_UPDATE_CHECK(record.key() == delta.key, "delta added into another analysis record");
    PeriodSums sums(delta.period);
    sums.add(delta.values);
    return applySums(record, std::span(&sums, 1), DOCNO);
}

void PostingSums::add(const InvoicePlan& plan) {
    SA_UPDATE_CHECK(plan.status == PlanStatus::Post, "adding a plan that does not post");
    for (const AnalysisDelta& delta : plan.deltas) {
        std::vector<PeriodSums>& periods = records_[delta.key];
        auto found = std::find_if(periods.begin(), periods.end(),
                                  [&](const PeriodSums& p) { return p.period() == delta.period; });
        if (found == periods.end())
            found = periods.insert(periods.end(), PeriodSums(delta.period));
        found->add(delta.values);
    }
}

void BatchSums::add(const InvoicePlan& plan) {
    SA_UPDATE_CHECK(plan.status == PlanStatus::Post, "adding a plan that does not post");
    for (const AnalysisDelta& delta : plan.deltas) {
        SA_UPDATE_CHECK(delta.period >= 1 && delta.period <= kPeriods,
                        "bucket period outside 1..12");
        std::vector<Period>& periods = records_[delta.key];
        auto found = std::find_if(periods.begin(), periods.end(),
                                  [&](const Period& p) { return p.period == delta.period; });
        if (found == periods.end()) {
            periods.push_back({delta.period, {}, 0});
            found = periods.end() - 1;
        }
        for (Measure m : kMeasures) {
            std::int64_t& sum = found->sum[static_cast<std::size_t>(m)];
            SA_UPDATE_CHECK(!__builtin_add_overflow(sum, hundredths(delta.values[m]), &sum),
                            "a bucket sum beyond 64 bits");
            found->reach = std::max(found->reach, sum < 0 ? -sum : sum);
        }
    }
}

std::vector<const BatchSums::Records::value_type*> BatchSums::inKeyOrder() const {
    std::vector<const Records::value_type*> order;
    order.reserve(records_.size());
    for (const auto& record : records_)
        order.push_back(&record);
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    return order;
}

}  // namespace sa::update
