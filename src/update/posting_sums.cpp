/*
 * Totals, in 64-bit hundredths, what invoice plans add to analysis buckets, and works out whether
 * a record can take those totals. One path keeps the exact highest and lowest running sums per
 * record and period, and computes every new bucket before writing the first. The other, for large
 * batches, stores each key text once, finds its sums through a hash index and sorts only when the
 * records are walked. In both, the running extremes depend on the order in which invoices are
 * added.
 */
#include "update/posting_sums.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "update/check.h"

namespace sa::update {
namespace {

std::int64_t hundredths(const Decimal& value) {
    // Line values come stored at two places: taken as they are.
    if (value.scale() == kMoney.places && value.mantissa() >= INT64_MIN &&
        value.mantissa() <= INT64_MAX)
        return static_cast<std::int64_t>(value.mantissa());
    // Another scale is accepted only when two places hold the value exactly: 12.5 becomes 1250,
    // while 1.005 fails the check instead of being rounded silently.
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
        // The first invoice sets both extremes, so the state before it is not counted as a running
        // sum. Adding 5.00 and then -8.00 gives sums 500 and -300: high 500, low -300.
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
    // Every running sum lies between low and high, so testing these two covers every invoice
    // without replaying them. A bucket 3.00 below the largest value refuses 5.00 followed by
    // -8.00, though the end result would fit.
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
            // Stops at the first measure that does not fit, so the values from there on are not
            // filled in: callers look at overflow before values.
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
        // Each result starts from the bucket still in the record, so two sums of one period would
        // not add up: the later would replace the earlier. PostingSums::add keeps one per period.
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

std::size_t BatchSums::hash(const Key& key) {
    // Year and type are left out because a batch has only one of each.
    std::uint64_t h = static_cast<std::uint32_t>(key.SUPCUSNO);
    for (std::uint64_t part : {std::uint64_t{key.GRPCODE}, std::uint64_t{key.PROCODE},
                               std::uint64_t{key.PGRCODE}, static_cast<std::uint64_t>(key.period)})
        h = (h ^ part) * 0x100000001b3u;
    // The low bits pick the slot: mix the high ones in.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

std::uint32_t BatchSums::text(const std::string& value) {
    auto [found, added] = textIds_.try_emplace(value, static_cast<std::uint32_t>(texts_.size()));
    if (added)
        texts_.push_back(value);
    return found->second;
}

std::uint32_t BatchSums::text(std::size_t part, const std::string& value) {
    LastText& last = last_[part];
    // Without held, an empty code would match a slot never filled and take its id 0, which may
    // belong to another text.
    if (!last.held || last.value != value) {
        last.id = text(value);
        last.value = value;
        last.held = true;
    }
    return last.id;
}

void BatchSums::clear() {
    // The remembered ids point into texts_, so they must go with it. Chunks and the length of the
    // index are kept for the next batch; sumsOf overwrites a held entry before using it again.
    last_ = {};
    count_ = 0;
    std::fill(index_.begin(), index_.end(), 0);
    texts_.clear();
    textIds_.clear();
}

void BatchSums::grow() {
    std::vector<std::uint32_t> index(std::max<std::size_t>(1024, index_.size() * 2));
    const std::size_t mask = index.size() - 1;
    // Only the index is rebuilt: the sums stay where they are and their keys are known to differ,
    // so each needs just a free slot, not a comparison.
    for (std::size_t n = 0; n < count_; ++n) {
        std::size_t i = hash(held(n).key) & mask;
        while (index[i] != 0)
            i = (i + 1) & mask;
        index[i] = static_cast<std::uint32_t>(n + 1);
    }
    index_.swap(index);
}

BatchSums::Sums& BatchSums::sumsOf(const Key& key) {
    // Growing replaces the index, so it comes before any slot is looked at. With 1024 slots the
    // 513th sum triggers it (513 * 2 = 1026). An index at most half full guarantees that the probe
    // below ends.
    if ((count_ + 1) * 2 > index_.size())
        grow();
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
        std::uint32_t& slot = index_[i];
        if (slot == 0) {
            // Chunks survive clear(), so one is made only when those held are full. They never
            // move, which keeps returned references valid as more sums are added.
            if (count_ == chunks_.size() * kChunk)
                chunks_.push_back(std::make_unique<Held[]>(kChunk));
            Held& added = held(count_++);
            added = {key, {}};
            slot = static_cast<std::uint32_t>(count_);
            return added.sums;
        }
        if (held(slot - 1).key == key)
            return held(slot - 1).sums;
    }
}

void BatchSums::add(const InvoicePlan& plan) {
    SA_UPDATE_CHECK(plan.status == PlanStatus::Post, "adding a plan that does not post");
    for (const AnalysisDelta& delta : plan.deltas) {
        SA_UPDATE_CHECK(delta.period >= 1 && delta.period <= kPeriods,
                        "bucket period outside 1..12");
        if (count_ == 0) {
            eoy_ = delta.key.EOY;
            type_ = delta.key.TYPE;
        }
        SA_UPDATE_CHECK(delta.key.EOY == eoy_ && delta.key.TYPE == type_,
                        "a batch of two years or kinds");
        Sums& sums = sumsOf({delta.key.SUPCUSNO, text(0, delta.key.GRPCODE),
                             text(1, delta.key.PROCODE), text(2, delta.key.PGRCODE), delta.period});
        for (Measure m : kMeasures) {
            std::int64_t& sum = sums.sum[static_cast<std::size_t>(m)];
            SA_UPDATE_CHECK(!__builtin_add_overflow(sum, hundredths(delta.values[m]), &sum),
                            "a bucket sum beyond 64 bits");
            // One size serves all five measures and both signs: running sums 500 and -300 leave
            // reach at 500. A large fall in one measure therefore also limits a rise in another.
            sums.reach = std::max(sums.reach, sum < 0 ? -sum : sum);
        }
    }
}

void BatchSums::forEachRecord(
    const std::function<bool(const AnalysisKey&, std::span<const Period>)>& record) const {
    // Texts compared once, as ranks: byte-wise order of the texts is the
    // order of their ranks, and the sort then compares integers only.
    std::vector<std::uint32_t> rank(texts_.size());
    {
        std::vector<std::uint32_t> byText(texts_.size());
        for (std::size_t t = 0; t < byText.size(); ++t)
            byText[t] = static_cast<std::uint32_t>(t);
        std::sort(byText.begin(), byText.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return texts_[a] < texts_[b]; });
        // Turns the sorted list round: with texts B and A as ids 0 and 1, byText is {1, 0}, so id
        // 1 gets rank 0 and id 0 gets rank 1.
        for (std::size_t r = 0; r < byText.size(); ++r)
            rank[byText[r]] = static_cast<std::uint32_t>(r);
    }
    std::vector<std::uint32_t> order(count_);
    for (std::size_t n = 0; n < order.size(); ++n)
        order[n] = static_cast<std::uint32_t>(n);
    auto ranked = [&](std::uint32_t n) {
        const Key& k = held(n).key;
        return std::make_tuple(k.SUPCUSNO, rank[k.GRPCODE], rank[k.PROCODE], rank[k.PGRCODE]);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        auto x = ranked(a), y = ranked(b);
        return x != y ? x < y : held(a).key.period < held(b).key.period;
    });
    AnalysisKey current{eoy_, type_, 0, {}, {}, {}};
    std::vector<Period> periods;
    for (std::size_t i = 0; i < order.size();) {
        const std::uint32_t first = order[i];
        const Key& k = held(first).key;
        periods.clear();
        for (; i < order.size() && held(order[i]).key.SUPCUSNO == k.SUPCUSNO &&
               held(order[i]).key.GRPCODE == k.GRPCODE && held(order[i]).key.PROCODE == k.PROCODE &&
               held(order[i]).key.PGRCODE == k.PGRCODE;
             ++i)
            periods.push_back({held(order[i]).key.period, &held(order[i]).sums});
        current.SUPCUSNO = k.SUPCUSNO;
        current.GRPCODE = texts_[k.GRPCODE];
        current.PROCODE = texts_[k.PROCODE];
        current.PGRCODE = texts_[k.PGRCODE];
        // The key and the period list are reused for the next record, so the callback must copy
        // what it keeps; returning false ends the walk.
        if (!record(current, periods))
            return;
    }
}

}  // namespace sa::update
