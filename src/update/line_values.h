#pragma once
// The five measures of an invoice line and how a line's values are computed
// and brought to the 11.2 of a bucket.
//
// Rounding rule (both updates, insert and add alike): each line value is
// computed at full precision, then stored once, half away from zero to two
// places (FieldSpec::store); a bucket is the exact sum of the stored values
// of its lines. So a bucket does not depend on the order in which lines are
// posted, and a credit note that repeats an invoice cancels it to 0.00.
#include <array>
#include <optional>
#include <string_view>

#include "platform/core/decimal.h"

namespace sa::update {

// The bucket families of an analysis record, in their field order.
enum class Measure { QTY, AMT, NET, DIS, COS };
inline constexpr int kMeasureCount = 5;
inline constexpr std::array<Measure, kMeasureCount> kMeasures = {
    Measure::QTY, Measure::AMT, Measure::NET, Measure::DIS, Measure::COS};

// "QTY", "AMT", "NET", "DIS", "COS": the stem of the bucket field names.
std::string_view measureStem(Measure measure);
// "quantity", "gross", "net", "discount", "cost": the word in messages.
std::string_view measureWord(Measure measure);

// One value per measure.
class MeasureValues {
  public:
    Decimal& operator[](Measure m) { return values_[static_cast<int>(m)]; }
    const Decimal& operator[](Measure m) const { return values_[static_cast<int>(m)]; }
    friend bool operator==(const MeasureValues&, const MeasureValues&) = default;

  private:
    std::array<Decimal, kMeasureCount> values_{};
};

// "I" is an invoice; any other value (blank too) a credit note. The same rule
// holds for `INH:DOCTYPE` and `SHD:DOCTYPE`.
bool isCreditNote(std::string_view DOCTYPE);

// The fields of an invoice line that the posting reads (`INL:` and `SNL:`
// lines have the same ones).
struct LineAmounts {
    Decimal QTY;
    Decimal PRICE;
    Decimal DISCOUNT;
    Decimal TAX;
    Decimal COST;
};

// quantity QTY; gross QTY x PRICE - DISCOUNT + TAX; net QTY x PRICE - DISCOUNT;
// discount DISCOUNT; cost COST. Full precision, all negated for a credit note.
MeasureValues lineValues(const LineAmounts& line, bool creditNote);

// The line values as a bucket holds them (two places, half away from zero),
// or the first measure whose value does not fit 11.2.
struct StoredValues {
    MeasureValues values;
    std::optional<Measure> overflow;
};
StoredValues storeLineValues(const MeasureValues& full);

}  // namespace sa::update
