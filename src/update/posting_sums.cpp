#include "update/posting_sums.h"

#include <algorithm>
#include <tuple>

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

std::size_t BatchSums::KeyHash::operator()(const Key& key) const {
    std::uint64_t h = static_cast<std::uint32_t>(key.SUPCUSNO);
    for (std::uint64_t part : {std::uint64_t{key.GRPCODE}, std::uint64_t{key.PROCODE},
                               std::uint64_t{key.PGRCODE}, static_cast<std::uint64_t>(key.period)})
        h = (h ^ part) * 0x100000001b3u + (h >> 29);
    return static_cast<std::size_t>(h);
}

std::uint32_t BatchSums::text(const std::string& value) {
    auto [found, added] = textIds_.try_emplace(value, static_cast<std::uint32_t>(texts_.size()));
    if (added)
        texts_.push_back(value);
    return found->second;
}

void BatchSums::clear() {
    sums_.clear();
    texts_.clear();
    textIds_.clear();
}

void BatchSums::add(const InvoicePlan& plan) {
    SA_UPDATE_CHECK(plan.status == PlanStatus::Post, "adding a plan that does not post");
    for (const AnalysisDelta& delta : plan.deltas) {
        SA_UPDATE_CHECK(delta.period >= 1 && delta.period <= kPeriods,
                        "bucket period outside 1..12");
        if (sums_.empty()) {
            eoy_ = delta.key.EOY;
            type_ = delta.key.TYPE;
        }
        SA_UPDATE_CHECK(delta.key.EOY == eoy_ && delta.key.TYPE == type_,
                        "a batch of two years or kinds");
        Sums& sums = sums_[{delta.key.SUPCUSNO, text(delta.key.GRPCODE), text(delta.key.PROCODE),
                            text(delta.key.PGRCODE), delta.period}];
        for (Measure m : kMeasures) {
            std::int64_t& sum = sums.sum[static_cast<std::size_t>(m)];
            SA_UPDATE_CHECK(!__builtin_add_overflow(sum, hundredths(delta.values[m]), &sum),
                            "a bucket sum beyond 64 bits");
            sums.reach = std::max(sums.reach, sum < 0 ? -sum : sum);
        }
    }
}

void BatchSums::forEachRecord(
    const std::function<bool(const AnalysisKey&, std::span<const Period>)>& record) const {
    using Held = std::pair<const Key, Sums>;
    std::vector<const Held*> order;
    order.reserve(sums_.size());
    for (const Held& held : sums_)
        order.push_back(&held);
    auto key = [this](const Key& k) {
        return std::tie(k.SUPCUSNO, texts_[k.GRPCODE], texts_[k.PROCODE], texts_[k.PGRCODE]);
    };
    std::sort(order.begin(), order.end(), [&](const Held* a, const Held* b) {
        auto x = key(a->first), y = key(b->first);
        return x != y ? x < y : a->first.period < b->first.period;
    });
    AnalysisKey current{eoy_, type_, 0, {}, {}, {}};
    std::vector<Period> periods;
    for (std::size_t i = 0; i < order.size();) {
        const Key& first = order[i]->first;
        periods.clear();
        for (; i < order.size() && key(order[i]->first) == key(first); ++i)
            periods.push_back({order[i]->first.period, &order[i]->second});
        current.SUPCUSNO = first.SUPCUSNO;
        current.GRPCODE = texts_[first.GRPCODE];
        current.PROCODE = texts_[first.PROCODE];
        current.PGRCODE = texts_[first.PGRCODE];
        if (!record(current, periods))
            return;
    }
}

}  // namespace sa::update
