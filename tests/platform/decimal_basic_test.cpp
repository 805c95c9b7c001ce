/*
 * Checks the everyday behaviour of Decimal: rounding into the money field, the error for a value
 * too large for it, and exact arithmetic. Values are built from text, so no binary fraction gets
 * in, and mostly compared as text, which also shows the number of places.
 */
#include <gtest/gtest.h>

#include "platform/core/decimal.h"

namespace sa {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

TEST(Decimal, StoringRoundsHalfAwayFromZero) {
    struct Case {
        const char* value;
        const char* stored;
    };
    for (const auto& c : std::vector<Case>{{"1.005", "1.01"},
                                           {"-1.005", "-1.01"},
                                           {"1.00499999", "1.00"},
                                           {"-0.004", "0.00"},
                                           {"999999999.994", "999999999.99"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(kMoney.store(d(c.value), "ANS:AMT_P01").toString(), c.stored);
    }
}

TEST(Decimal, FieldOverflowNamesTheField) {
    try {
        // Rounding comes before the range check: 999999999.995 becomes 1000000000.00, one cent
        // over the limit.
        kMoney.store(d("999999999.995"), "ANS:AMT_P01");
        FAIL() << "no error";
    } catch (const DecimalError& error) {
        EXPECT_NE(std::string(error.what()).find("ANS:AMT_P01"), std::string::npos);
    }
}

TEST(Decimal, ArithmeticIsExact) {
    EXPECT_EQ((d("0.1") + d("0.2")).toString(), "0.3");
    EXPECT_EQ((d("12345678.12345678") * d("12345.67")).toString(), "152415668038.4166651426");
    EXPECT_EQ((d("1") / d("3")).toString(20), "0.33333333333333333333");
    EXPECT_EQ((d("2") / d("3")).rounded(2).toString(), "0.67");
    // Dividing by zero gives zero and does not throw.
    EXPECT_EQ((d("500") / d("0")), Decimal{});
    EXPECT_LT(d("-0.01"), d("0"));
    EXPECT_EQ(d("1.50"), d("1.5"));
}

}  // namespace
}  // namespace sa
