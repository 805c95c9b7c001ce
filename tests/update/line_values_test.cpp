/*
 * Checks the arithmetic that turns one invoice line into five analysis values and then fits them
 * to storage. Amounts go through lineValues, which computes at full precision and applies the
 * credit sign, and then through storeLineValues, which rounds to cents and reports the first
 * measure that does not fit. Results are compared as text, so the number of decimals and the sign
 * count too.
 */
#include "update/line_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sa::update {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

std::vector<std::string> texts(const MeasureValues& values) {
    std::vector<std::string> out;
    for (Measure m : kMeasures)
        out.push_back(values[m].toString());
    return out;
}

TEST(LineValues, InvoiceAndCreditNote) {
    // The amounts are quantity, price, discount, tax and cost. Net is 2 x 10.00 - 1.00 = 19.00 and
    // gross is 19.00 + 2.85 = 21.85; the texts below follow the order of kMeasures, gross before
    // net.
    LineAmounts line{d("2"), d("10.00000000"), d("1.00"), d("2.85"), d("7.40")};
    StoredValues invoice = storeLineValues(lineValues(line, false));
    ASSERT_FALSE(invoice.overflow);
    EXPECT_EQ(texts(invoice.values),
              (std::vector<std::string>{"2.00", "21.85", "19.00", "1.00", "7.40"}));
    StoredValues credit = storeLineValues(lineValues(line, true));
    ASSERT_FALSE(credit.overflow);
    EXPECT_EQ(texts(credit.values),
              (std::vector<std::string>{"-2.00", "-21.85", "-19.00", "-1.00", "-7.40"}));
}

TEST(LineValues, FullPrecisionUntilStored) {
    // 3 x 0.33333333 = 0.99999999: the net is stored once, as 1.00, and the
    // gross adds the tax before it is rounded.
    LineAmounts line{d("3"), d("0.33333333"), d("0"), d("0.004"), d("0")};
    MeasureValues full = lineValues(line, false);
    EXPECT_EQ(full[Measure::NET], d("0.99999999"));
    EXPECT_EQ(full[Measure::AMT], d("1.00399999"));
    StoredValues stored = storeLineValues(full);
    EXPECT_EQ(stored.values[Measure::NET].toString(), "1.00");
    EXPECT_EQ(stored.values[Measure::AMT].toString(), "1.00");
}

TEST(LineValues, StoringRoundsHalfAwayFromZero) {
    struct Case {
        const char* name;
        const char* price;
        bool credit;
        const char* net;
    };
    // Rounding works on the magnitude, so a credit note mirrors its invoice: -0.005 becomes -0.01.
    // A negative value that rounds to nothing must print as 0.00, without a minus sign.
    for (const Case& c : std::vector<Case>{
             {"half up", "0.005", false, "0.01"},
             {"half of a credit note", "0.005", true, "-0.01"},
             {"just under half", "0.00499999", false, "0.00"},
             {"just under half, credit", "0.00499999", true, "0.00"},
             {"above half", "1.23500001", false, "1.24"},
             {"exact", "1.23000000", true, "-1.23"},
         }) {
        SCOPED_TRACE(c.name);
        LineAmounts line{d("1"), d(c.price), d("0"), d("0"), d("0")};
        EXPECT_EQ(storeLineValues(lineValues(line, c.credit)).values[Measure::NET].toString(),
                  c.net);
    }
}

TEST(LineValues, DocumentTypes) {
    struct Case {
        const char* DOCTYPE;
        bool credit;
    };
    // Only the exact text "I" makes an invoice; blank, lower case and unknown types count as
    // credit notes.
    for (const Case& c :
         std::vector<Case>{{"I", false}, {"C", true}, {"", true}, {"i", true}, {"X", true}}) {
        SCOPED_TRACE(c.DOCTYPE);
        EXPECT_EQ(isCreditNote(c.DOCTYPE), c.credit);
    }
}

TEST(LineValues, ALineTooLargeForABucket) {
    // 99999.99 x 100000: 9 999 999 000, beyond 11.2; the quantity fits, the
    // gross is the first that does not.
    LineAmounts line{d("99999.99"), d("100000"), d("0"), d("0"), d("0")};
    StoredValues stored = storeLineValues(lineValues(line, false));
    ASSERT_TRUE(stored.overflow.has_value());
    EXPECT_EQ(*stored.overflow, Measure::AMT);
    // The largest value a bucket holds, and one that rounds beyond it.
    LineAmounts largest{d("1"), d("999999999.994"), d("0"), d("0"), d("0")};
    // As a credit note this rounds to -999999999.99, which still fits, so the limit holds for both
    // signs. The next one rounds away from zero to -1000000000.00. Gross and net are equal there,
    // and gross is reported because it is checked first.
    EXPECT_FALSE(storeLineValues(lineValues(largest, true)).overflow);
    LineAmounts beyond{d("1"), d("999999999.995"), d("0"), d("0"), d("0")};
    EXPECT_EQ(storeLineValues(lineValues(beyond, true)).overflow, Measure::AMT);
}

TEST(LineValues, MeasureNames) {
    std::vector<std::string> stems;
    std::vector<std::string> words;
    for (Measure m : kMeasures) {
        stems.emplace_back(measureStem(m));
        words.emplace_back(measureWord(m));
    }
    EXPECT_EQ(stems, (std::vector<std::string>{"QTY", "AMT", "NET", "DIS", "COS"}));
    EXPECT_EQ(words, (std::vector<std::string>{"quantity", "gross", "net", "discount", "cost"}));
}

}  // namespace
}  // namespace sa::update
