#pragma once
// The company's year and month totals of the control record, recomputed from
// every analysis record of the year and kind after each update.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "update/analysis_record.h"
#include "update/line_values.h"

namespace sa::update {

// TY: the year to date (all twelve buckets); MTD: the bucket of `CTL:PERIOD`.
enum class TotalScope { TY, MTD };

// The control field of a total, without prefix: "TY_SALES_QTY" ..
// "MTD_PURCH_COP" (the purchase cost fields end in COP).
std::string_view controlTotalField(Kind kind, TotalScope scope, Measure measure);

// The twenty totals fields of `CONTROL`.
struct ControlTotals {
    Decimal TY_SALES_QTY, TY_SALES_AMT, TY_SALES_NET, TY_SALES_DIS, TY_SALES_COS;
    Decimal MTD_SALES_QTY, MTD_SALES_AMT, MTD_SALES_NET, MTD_SALES_DIS, MTD_SALES_COS;
    Decimal TY_PURCH_QTY, TY_PURCH_AMT, TY_PURCH_NET, TY_PURCH_DIS, TY_PURCH_COP;
    Decimal MTD_PURCH_QTY, MTD_PURCH_AMT, MTD_PURCH_NET, MTD_PURCH_DIS, MTD_PURCH_COP;

    Decimal& field(Kind kind, TotalScope scope, Measure measure);
    const Decimal& field(Kind kind, TotalScope scope, Measure measure) const;
    friend bool operator==(const ControlTotals&, const ControlTotals&) = default;
};

// The ten totals of one kind, as the control record holds them (11.2).
struct KindTotals {
    Kind kind = Kind::Sales;
    MeasureValues year;
    MeasureValues month;
};

// One of the ten fields an update writes: name without prefix, and value.
struct ControlField {
    std::string_view name;
    Decimal value;
};
// The five year fields, then the five month fields, in measure order. An
// update writes these ten and no other field of `CONTROL`.
std::array<ControlField, 10> controlFields(const KindTotals& totals);
void assignTo(ControlTotals& control, const KindTotals& totals);

// A total that does not fit 11.2: `CONTROL` is left unwritten.
struct ControlTotalOverflow {
    Kind kind = Kind::Sales;
    TotalScope scope = TotalScope::TY;
    Measure measure = Measure::QTY;
    // "CTL:TY_SALES_AMT"
    std::string field() const;
    // "Control total too large: Sales MEASURE" (or Purchases)
    std::string message() const;
    friend bool operator==(const ControlTotalOverflow&, const ControlTotalOverflow&) = default;
};

struct ControlTotalsResult {
    std::optional<KindTotals> totals;
    std::optional<ControlTotalOverflow> overflow;  // set exactly when totals is not
};

// Sums the analysis records of one analysis year and kind, read in any order,
// one at a time (memory does not grow with the file).
class ControlTotalsAccumulator {
  public:
    // `period` is `CTL:PERIOD`; outside 1..12 the month totals stay 0.
    ControlTotalsAccumulator(Kind kind, std::string eoy, int period);

    // Whether the record is of this year (all of `ANS:EOY`) and kind; the
    // reading loop ends at the first that is not.
    bool belongs(const AnalysisRecord& record) const;
    // Adds a record that belongs (checked).
    void add(const AnalysisRecord& record);
    // Adds what records that belong hold, summed elsewhere: over the year's
    // twelve buckets and over the bucket of the period.
    void addSums(const MeasureValues& year, const MeasureValues& month);
    std::size_t records() const { return records_; }
    // The ten totals at 11.2, or the first (year before month, measure order)
    // that does not fit.
    ControlTotalsResult finish() const;

  private:
    Kind kind_;
    std::string eoy_;
    int period_;
    MeasureValues year_;
    MeasureValues month_;
    std::size_t records_ = 0;
};

}  // namespace sa::update
