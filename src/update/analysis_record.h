#pragma once
// One record of the analysis file in memory: its six key fields and the five
// bucket families of twelve periods, named as the file's fields are.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "update/financial_year.h"
#include "update/line_values.h"

namespace sa::update {

// Sales records carry `ANS:TYPE` "C" (a customer number), purchase records
// "S" (a supplier number).
enum class Kind { Sales, Purchases };
std::string_view analysisType(Kind kind);

// `ANS:ANALYSIS_KEY`: ordered by its fields in this order, strings byte-wise.
// Strings are held without trailing blanks.
struct AnalysisKey {
    std::string EOY;
    std::string TYPE;
    std::int32_t SUPCUSNO = 0;
    std::string GRPCODE;
    std::string PROCODE;
    std::string PGRCODE;

    friend auto operator<=>(const AnalysisKey&, const AnalysisKey&) = default;
    friend bool operator==(const AnalysisKey&, const AnalysisKey&) = default;
};

struct AnalysisKeyHash {
    std::size_t operator()(const AnalysisKey& key) const;
};

// Twelve period buckets _P01.._P12, indexed by period 1..12 (checked).
class PeriodBuckets {
  public:
    Decimal& operator[](int period);
    const Decimal& operator[](int period) const;
    // The year to date: the sum of the twelve.
    Decimal sum() const;
    friend bool operator==(const PeriodBuckets&, const PeriodBuckets&) = default;

  private:
    std::array<Decimal, kPeriods> buckets_{};
};

// The column of a bucket: "QTY_P01" .. "COS_P12".
std::string bucketFieldName(Measure measure, int period);

struct AnalysisRecord {
    std::string EOY;
    std::string TYPE;
    std::int32_t SUPCUSNO = 0;
    std::string GRPCODE;
    std::string PROCODE;
    std::string PGRCODE;
    PeriodBuckets QTY;
    PeriodBuckets AMT;
    PeriodBuckets NET;
    PeriodBuckets DIS;
    PeriodBuckets COS;

    // A record with this key and every bucket 0.
    static AnalysisRecord withKey(const AnalysisKey& key);
    AnalysisKey key() const;
    PeriodBuckets& buckets(Measure measure);
    const PeriodBuckets& buckets(Measure measure) const;

    friend bool operator==(const AnalysisRecord&, const AnalysisRecord&) = default;
};

// What one invoice adds into one analysis record: the stored (two-place)
// values of its lines of that key, summed, for the invoice's period.
struct AnalysisDelta {
    AnalysisKey key;
    int period = 0;  // 1..12
    MeasureValues values;
};

// A value that would not fit its bucket (or a line value that does not fit
// one): the invoice is not posted.
struct AnalysisOverflow {
    std::int32_t DOCNO = 0;
    std::string PROCODE;
    Measure measure = Measure::QTY;
    int period = 0;  // 0 when a line value alone does not fit
    // "Analysis value too large: invoice DOCNO, product PROCODE, MEASURE"
    std::string message() const;
    friend bool operator==(const AnalysisOverflow&, const AnalysisOverflow&) = default;
};

}  // namespace sa::update
