#pragma once
// The line computation every period analysis report shares: month to date
// (the control record's current period) and year to date of one analysis
// record, with tax and margins, and the shares that divide a line's net by
// a party's, a product's or the company's totals.
//
// Month to date takes bucket p for p = 1..12. For any other period every
// month-to-date figure is 0, the quantity included: the quantity of period
// 12 beside money columns of 0 would be a figure of no month at all.
// Divisions by zero give 0 (the pictures print them blank).
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "data/view.h"
#include "platform/core/decimal.h"
#include "platform/report/model.h"

namespace sa::reports {

// True for a period that names a bucket (1..12).
inline bool isBucketPeriod(int period) {
    return period >= 1 && period <= 12;
}

// One measure's twelve buckets in a buffer ("ANS:NET" -> ANS:NET_P01..P12),
// resolved once.
class Buckets {
  public:
    explicit Buckets(std::string_view prefixedBase);
    // Bucket `period` (1..12); 0 for any other period.
    Decimal month(const data::Buffer& buffer, int period) const;
    // The sum of the twelve buckets.
    Decimal year(const data::Buffer& buffer) const;
    // The same, added up by a view that readMonthAndYear shaped.
    Decimal year(const data::View& view) const { return view.sum(fields_); }
    // A view that reads bucket `period` alone and adds up the twelve: the
    // store sends one value for the year instead of twelve.
    void readMonthAndYear(data::ViewSpec& view, int period) const;

  private:
    data::FieldId fields_[12];
};

struct PeriodLine {
    Decimal mtdQty, mtdAmt, mtdNet, mtdDis, mtdCos, mtdTax;
    Decimal ytdQty, ytdAmt, ytdNet, ytdDis, ytdCos, ytdTax;
    Decimal mtdMarginAmount, ytdMarginAmount;    // net - cost
    Decimal mtdMarginPercent, ytdMarginPercent;  // margin on cost, 4 places

    // From the calling thread's ANALYSIS buffer. Every value is stored with
    // its variable's places (2, percentages 4).
    static PeriodLine fromAnalysis(int period);

    // Sets MtdQty, MtdAmt, MtdNet, MtdDis, MtdTax, MtdCos, the Ytd six,
    // MTDMarginAmount, YTDMarginAmount, MTDMarginPercent, YTDMarginPercent.
    void fill(report::Record& record) const;
};

// part / whole x 100, stored with `places` (4 or 5); 0 when whole is 0.
Decimal percentOf(const Decimal& part, const Decimal& whole, int places = 4);

// The group heading of a party: six digits with leading zeros, ": ", the
// name without trailing blanks, cut to 45 characters. A missing record
// (number 0, blank name) gives "000000: ".
std::string partyHeading(std::int64_t number, std::string_view name);

}  // namespace sa::reports
