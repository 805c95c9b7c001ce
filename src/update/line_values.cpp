/*
 * Computes five signed amounts from an invoice line and rounds them for storage, reporting the
 * first that does not fit. Callers run lineValues before storeLineValues, so rounding comes last.
 */
#include "update/line_values.h"

#include "update/texts.h"

namespace sa::update {

// The stems must stand in the order of Measure, whose value is the index.
std::string_view measureStem(Measure measure) {
    static constexpr std::string_view kStems[kMeasureCount] = {"QTY", "AMT", "NET", "DIS", "COS"};
    return kStems[static_cast<int>(measure)];
}

std::string_view measureWord(Measure measure) {
    return text::kMeasureWords[static_cast<int>(measure)];
}

bool isCreditNote(std::string_view DOCTYPE) {
    return DOCTYPE != "I";
}

MeasureValues lineValues(const LineAmounts& line, bool creditNote) {
    Decimal net = line.QTY * line.PRICE - line.DISCOUNT;
    MeasureValues values;
    values[Measure::QTY] = line.QTY;
    values[Measure::AMT] = net + line.TAX;
    values[Measure::NET] = net;
    values[Measure::DIS] = line.DISCOUNT;
    values[Measure::COS] = line.COST;
    if (creditNote) {
        for (Measure m : kMeasures)
            values[m] = -values[m];
    }
    return values;
}

StoredValues storeLineValues(const MeasureValues& full) {
    StoredValues stored;
    for (Measure m : kMeasures) {
        // The fit is tested after rounding, which can push a value past the limit. On overflow the
        // remaining measures stay unset.
        Decimal rounded = full[m].rounded(kMoney.places);
        if (!kMoney.fits(rounded)) {
            stored.overflow = m;
            return stored;
        }
        stored.values[m] = kMoney.store(full[m], measureStem(m));
    }
    return stored;
}

}  // namespace sa::update
