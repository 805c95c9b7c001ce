#pragma once
// What posted invoices add into the analysis records: per record and period,
// the sum of each measure and the highest and lowest running sums after each
// invoice. A bucket takes the sum only when it would have fitted 11.2 after
// every single invoice, so posting one by one, in a batch, and a batch
// posted again one by one all stop at the same invoice. Verifying the stored
// analysis sums the posted invoices the same way.
//
// Sums are held in hundredths: the plan stores every line value at two
// places, and a batch holds many of these.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/decimal.h"
#include "update/analysis_record.h"
#include "update/line_values.h"
#include "update/posting_plan.h"

namespace sa::update {

// What invoices add into one period of one record.
class PeriodSums {
  public:
    explicit PeriodSums(int period);
    int period() const { return period_; }
    // One invoice's values (two places, checked).
    void add(const MeasureValues& values);
    // The sum of the invoices added so far.
    Decimal sum(Measure measure) const;
    // The bucket after the invoices: `bucket` plus the sum, or std::nullopt
    // when the bucket would not fit 11.2 after one of them.
    std::optional<Decimal> after(const Decimal& bucket, Measure measure) const;

  private:
    int period_;
    bool empty_ = true;
    std::array<std::int64_t, kMeasureCount> sum_{}, high_{}, low_{};
};

// The five buckets of the sums' period after them, or the overflow (the
// first measure that would not fit, naming `DOCNO` and the record's product).
struct BucketsAfter {
    MeasureValues values;
    std::optional<AnalysisOverflow> overflow;
};
BucketsAfter bucketsAfter(const AnalysisRecord& record, const PeriodSums& sums, std::int32_t DOCNO);

// Adds the sums (at most one per period, checked) into the record's buckets:
// all of them, or none when a bucket would not fit (the overflow of the
// first in the order given).
std::optional<AnalysisOverflow> applySums(AnalysisRecord& record, std::span<const PeriodSums> sums,
                                          std::int32_t DOCNO);

// Adds one delta into its period's five buckets: all five, or none when a
// sum does not fit (the delta's key must be the record's, checked).
std::optional<AnalysisOverflow> addInto(AnalysisRecord& record, const AnalysisDelta& delta,
                                        std::int32_t DOCNO);

// The sums of many invoices, per analysis key in key order.
class PostingSums {
  public:
    using Records = std::map<AnalysisKey, std::vector<PeriodSums>>;

    // Every delta of a Post plan (checked), as one invoice.
    void add(const InvoicePlan& plan);
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }
    void clear() { records_.clear(); }
    const Records& records() const { return records_; }

  private:
    Records records_;
};

// What a batch of invoices adds into each record, held for the posting's
// batch: per record and period the five sums and how large, in hundredths,
// any running sum of any measure grew after one of the invoices. A record
// whose buckets, as stored, are each at most 11.2's largest value less that
// size takes the sums without any bucket leaving 11.2 on the way, as posting
// one by one would; otherwise the batch is posted again one by one.
//
// Held compactly, so that a batch can be large: the texts of the keys once
// each, a record and period in a few words.
class BatchSums {
  public:
    struct Sums {
        std::array<std::int64_t, kMeasureCount> sum{};
        std::int64_t reach = 0;
    };
    struct Period {
        int period = 0;
        const Sums* sums = nullptr;
    };

    // Every delta of a Post plan (checked), as one invoice. Every plan of a
    // batch is of one analysis year and kind (checked).
    void add(const InvoicePlan& plan);
    bool empty() const { return count_ == 0; }
    // Sums held: one per record and period.
    std::size_t size() const { return count_; }
    void clear();
    // Each record in key order, as storage's index holds them, with its
    // periods in order.
    void forEachRecord(
        const std::function<bool(const AnalysisKey&, std::span<const Period>)>& record) const;

  private:
    struct Key {
        std::int32_t SUPCUSNO = 0;
        std::uint32_t GRPCODE = 0, PROCODE = 0, PGRCODE = 0;  // into texts_
        std::int32_t period = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Held {
        Key key;
        Sums sums;
    };
    // In chunks, so that a growing batch never holds its sums twice.
    static constexpr std::size_t kChunk = 4096;
    Held& held(std::size_t n) { return chunks_[n / kChunk][n % kChunk]; }
    const Held& held(std::size_t n) const { return chunks_[n / kChunk][n % kChunk]; }
    static std::size_t hash(const Key& key);
    std::uint32_t text(const std::string& value);
    // The id of a key part's text: the part's last text is most often met
    // again (an invoice's group codes).
    std::uint32_t text(std::size_t part, const std::string& value);
    Sums& sumsOf(const Key& key);
    void grow();

    std::string eoy_, type_;
    std::vector<std::string> texts_;
    std::unordered_map<std::string, std::uint32_t> textIds_;
    struct LastText {
        bool held = false;
        std::string value;
        std::uint32_t id = 0;
    };
    std::array<LastText, 3> last_;
    std::vector<std::unique_ptr<Held[]>> chunks_;
    std::size_t count_ = 0;
    // Open addressing into the sums: 0 empty, else the place + 1; a power of
    // two long, at most half full.
    std::vector<std::uint32_t> index_;
};

}  // namespace sa::update
