// The hard cases of Decimal by name: signs, carries, the edges of the money
// field, percentages, divisions and overflow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/decimal.h"

namespace sa {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

// The largest magnitude a Decimal holds, on either side of zero. Places use up the same digits, so
// a value this size has no room for even one.
const Decimal kLargest = d("170141183460469231731687303715884105727");  // 2^127 - 1

// The value is computed while the list of cases is being built. An operation that throws therefore
// ends the test before any case is compared, and without its name in the trace.
struct Case {
    const char* name;
    Decimal value;
    const char* text;
};

// Compares text and not values, because equality ignores trailing zeros: 1.5 equals 1.50, but
// their texts differ. This way the number of places in each result is checked as well.
void expectTexts(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toString(), c.text);
    }
}

// A sum takes the larger number of places of its operands, so 1.5 + -0.005 gives 1.495, and a zero
// result keeps its places without a minus sign. Places are given up only when the digits run out:
// 170141183460469231731687303715884105726 + 0.4 has no room for a tenth and rounds back to the
// whole number.
TEST(DecimalCases, AdditionCarriesAndSigns) {
    expectTexts({
        {"carry through the point", d("0.99") + d("0.01"), "1.00"},
        {"carry at the last place", d("999999999.99") + d("0.01"), "1000000000.00"},
        {"negative carry", d("-999999999.99") - d("0.01"), "-1000000000.00"},
        {"cancel to zero", d("-0.01") + d("0.01"), "0.00"},
        {"mixed scales", d("1.5") + d("-0.005"), "1.495"},
        {"sign change", d("0.01") - d("0.02"), "-0.01"},
        {"minus a negative", d("5") - d("-5"), "10"},
        {"negate", -d("-12.30"), "12.30"},
        {"largest plus nothing", kLargest + d("0"), "170141183460469231731687303715884105727"},
        {"largest minus largest", kLargest - kLargest, "0"},
        {"places give way to integer digits",
         d("170141183460469231731687303715884105726") + d("0.4"),
         "170141183460469231731687303715884105726"},
    });
    // Starts at zero without places and takes on two from the first addend. A thousand cents must
    // come to exactly 10.00, where binary fractions would drift.
    Decimal total;
    for (int i = 0; i < 1000; ++i)
        total += d("0.01");
    EXPECT_EQ(total.toString(), "10.00");
}

// Aligning the scales of two wide operands would overflow: the low places
// go, rounded half away from zero, never cut off or dropped whole.
TEST(DecimalCases, WideSumsRoundAtTheWidestScaleThatFits) {
    struct Case {
        const char *a, *b, *sum, *difference;
    };
    const char* big = "1000000000000000000000000000000";  // 10^30
    // With 10^30 on one side, eight places fit, since 10^38 is below 2^127, and a ninth would not.
    // The exact result is rounded once, not the small operand beforehand. 10^30 - 0.000000005 lies
    // halfway and rounds away from zero to 10^30; rounding the operand first to 0.00000001 would
    // give a result ending in .99999999 instead.
    for (const auto& c : std::vector<Case>{
             {big, "0.123456789", "1000000000000000000000000000000.12345679",
              "999999999999999999999999999999.87654321"},
             {big, "0.123456785", "1000000000000000000000000000000.12345679",
              "999999999999999999999999999999.87654322"},
             {big, "0.000000004", "1000000000000000000000000000000.00000000",
              "1000000000000000000000000000000.00000000"},
             {big, "0.000000005", "1000000000000000000000000000000.00000001",
              "1000000000000000000000000000000.00000000"},
             {big, "0.000000006", "1000000000000000000000000000000.00000001",
              "999999999999999999999999999999.99999999"},
             {"-1000000000000000000000000000000", "-0.123456785",
              "-1000000000000000000000000000000.12345679",
              "-999999999999999999999999999999.87654322"},
         }) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        Decimal a = Decimal::parse(c.a), b = Decimal::parse(c.b);
        EXPECT_EQ((a + b).toString(), c.sum);
        // Swapping the operands must not change which places are dropped, nor may going through
        // the negated difference below.
        EXPECT_EQ((b + a).toString(), c.sum);
        EXPECT_EQ((a - b).toString(), c.difference);
        EXPECT_EQ((-(b - a)).toString(), c.difference);
        Decimal s = a;
        s += b;
        EXPECT_EQ(s.toString(), c.sum);
    }
    Decimal huge = Decimal::parse("170141183460469231731687303715884105727");
    // Only decimal places can be given up to make room. A whole number that is too large has none,
    // so it throws.
    EXPECT_THROW(huge + Decimal(1), DecimalOverflow);
    EXPECT_THROW(-huge - Decimal(1), DecimalOverflow);
}

// Rounding goes half away from zero and truncation goes toward zero, so -1.995 gives -2.00 and
// -1.99. Asking for more places than the value has pads it with zeros. toString with a number of
// places rounds just as rounded does.
TEST(DecimalCases, Rounding) {
    struct Round {
        const char* name;
        const char* value;
        int places;
        const char* rounded;
        const char* truncated;
    };
    // The pair ending in .615 and .616 has the digits of 2^64 - 1 and 2^64, so it covers both
    // sides of the point where the unscaled number outgrows 64 bits.
    for (const auto& c : std::vector<Round>{
             {"half up", "0.005", 2, "0.01", "0.00"},
             {"half away from zero", "-0.005", 2, "-0.01", "0.00"},
             {"below half", "-0.0049999", 2, "0.00", "0.00"},
             {"carry into the units", "1.995", 2, "2.00", "1.99"},
             {"negative carry into the units", "-1.995", 2, "-2.00", "-1.99"},
             {"carry into a new digit", "999999999.995", 2, "1000000000.00", "999999999.99"},
             {"whole half", "2.5", 0, "3", "2"},
             {"whole negative half", "-2.5", 0, "-3", "-2"},
             {"half, the largest 64-bit mantissa", "18446744073709551.615", 2,
              "18446744073709551.62", "18446744073709551.61"},
             {"half, a mantissa of 2^64", "18446744073709551.616", 2, "18446744073709551.62",
              "18446744073709551.61"},
             {"widen", "1.5", 4, "1.5000", "1.5000"},
             {"nothing to drop", "-7.25", 2, "-7.25", "-7.25"},
             {"many places", "0.123456789012345678901234567890123456", 35,
              "0.12345678901234567890123456789012346", "0.12345678901234567890123456789012345"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d(c.value).rounded(c.places).toString(), c.rounded);
        EXPECT_EQ(d(c.value).truncated(c.places).toString(), c.truncated);
        EXPECT_EQ(d(c.value).toString(c.places), c.rounded);
    }
    // The number of places must lie between 0 and kMaxScale; anything outside throws, even for a
    // value as simple as 1.
    EXPECT_THROW(d("1").rounded(-1), DecimalError);
    EXPECT_THROW(d("1").rounded(Decimal::kMaxScale + 1), DecimalError);
}

// The field has 11 digits, 2 of them places, which leaves 9 before the point and a maximum of
// 999999999.99. store rounds first and then checks the range, so -999999999.994999 is accepted and
// -999999999.995 is refused.
TEST(DecimalCases, MoneyFieldEdges) {
    EXPECT_EQ(kMoney.maxValue().toString(), "999999999.99");
    EXPECT_EQ(kMoney.store(d("999999999.99"), "ANS:AMT_P01").toString(), "999999999.99");
    EXPECT_EQ(kMoney.store(d("-999999999.99"), "ANS:AMT_P01").toString(), "-999999999.99");
    EXPECT_EQ(kMoney.store(d("-999999999.994999"), "ANS:AMT_P01").toString(), "-999999999.99");
    EXPECT_EQ(kMoney.store(d("-0.005"), "ANS:AMT_P01").toString(), "-0.01");
    EXPECT_EQ(kMoney.store(d("12"), "ANS:AMT_P01").toString(), "12.00");
    EXPECT_TRUE(kMoney.fits(d("999999999.99")));
    EXPECT_FALSE(kMoney.fits(d("1000000000.00")));
    // fits does not round. It refuses a value with more places than the field has, although store
    // would turn this one into 999999999.99.
    EXPECT_FALSE(kMoney.fits(d("999999999.991")));  // only once rounded
    for (const char* tooBig :
         {"1000000000.00", "999999999.995", "-999999999.995", "-1000000000",
          "170141183460469231731687303715884105727", "-1701411834604692317316873037158841057.27"}) {
        SCOPED_TRACE(tooBig);
        try {
            kMoney.store(d(tooBig), "ANS:NET_P12");
            // ADD_FAILURE lets the loop go on to the remaining values, where FAIL would leave the
            // test.
            ADD_FAILURE() << "stored";
        } catch (const DecimalError& error) {
            EXPECT_NE(std::string(error.what()).find("ANS:NET_P12"), std::string::npos);
            // The message names the size of the field as digits.places as well as the field
            // itself.
            EXPECT_NE(std::string(error.what()).find("11.2"), std::string::npos);
        }
    }
}

TEST(DecimalCases, Percentages) {
    // A margin on a cost of one cent: (500.00 - 0.01) / 0.01 * 100.
    Decimal margin = (d("500.00") - d("0.01")) / d("0.01") * d("100");
    // 499.99 / 0.01 is 49999, and times 100 that is 4999900. A tiny cost gives a huge percentage,
    // which the percentage fields must still hold.
    EXPECT_EQ(margin.rounded(0).toString(), "4999900");
    for (FieldSpec field : {kPercent4, kPercent5}) {
        SCOPED_TRACE(field.places);
        // The two fields store different numbers of places, so the trailing zeros are removed
        // before one expected text can serve both.
        EXPECT_EQ(field.store(margin, "MarginPercent").normalized().toString(), "4999900");
        EXPECT_EQ(field.store(-margin, "MarginPercent").normalized().toString(), "-4999900");
        EXPECT_EQ(field.store(d("2") / d("3") * d("100"), "Percent").scale(), field.places);
    }
    EXPECT_EQ(FieldSpec({15, 4}).store(d("1") / d("3") * d("100"), "P").toString(), "33.3333");
    // The quotient is first rounded at 20 places, then multiplied by 100, and only store cuts it
    // to the field: 66.66667.
    EXPECT_EQ(FieldSpec({15, 5}).store(d("2") / d("3") * d("100"), "P").toString(), "66.66667");
    EXPECT_EQ(FieldSpec({15, 5}).maxValue().toString(), "9999999999.99999");
    // A share of nothing is nothing.
    EXPECT_TRUE((d("123.45") / d("0.00") * d("100")).isZero());
}

TEST(DecimalCases, FieldProducts) {
    // Quantity 15.8 times price 7.2: the exact product, then money.
    expectTexts({
        {"largest", d("9999999.99999999") * d("99999.99"), "999999899999.9990000001"},
        {"negative", d("-1234567.12345678") * d("12345.67"), "-15241558299.0466651426"},
        {"both negative", d("-0.00000001") * d("-0.01"), "0.0000000001"},
        {"zero", d("0.00000000") * d("-99999.99"), "0.0000000000"},
        {"money of a product", kMoney.store(d("2.5") * d("0.01"), "AMT"), "0.03"},
        {"negative money of a product", kMoney.store(d("-2.5") * d("0.01"), "AMT"), "-0.03"},
        {"wide places", d("0.000000000000000001") * d("0.000000000000000000001"),
         "0.000000000000000000000000000000000000"},
    });
    EXPECT_EQ((d("0.5") * d("0.000000000000000000000000000000000001")).scale(), Decimal::kMaxScale);
}

// A quotient has 20 places, or as many as the dividend if that is more, rounded half away from
// zero. 1 / 200000000000000000000 is exactly half of the 20th place and so becomes
// 0.00000000000000000001. A zero dividend or divisor gives a plain 0 without places. Large
// quotients keep fewer places: 10^20 / 0.000001 is 10^26, which leaves room for 12.
TEST(DecimalCases, Division) {
    expectTexts({
        {"exact", d("10") / d("4"), "2.50000000000000000000"},
        {"a seventh rounds down", d("1") / d("7"), "0.14285714285714285714"},
        {"two thirds round up", d("2") / d("3"), "0.66666666666666666667"},
        {"negative two thirds", d("-2") / d("3"), "-0.66666666666666666667"},
        {"negative divisor", d("1") / d("-8"), "-0.12500000000000000000"},
        {"two negatives", d("-1") / d("-8"), "0.12500000000000000000"},
        {"by a cent", d("123.45") / d("0.01"), "12345.00000000000000000000"},
        {"the dividend's places kept", d("0.000000000000000000005") / d("1"),
         "0.000000000000000000005"},
        {"below half at the 20th place", d("1") / d("16000000000000000000"),
         "0.00000000000000000006"},
        {"half at the 20th place", d("1") / d("200000000000000000000"), "0.00000000000000000001"},
        {"negative half at the 20th place", d("-1") / d("200000000000000000000"),
         "-0.00000000000000000001"},
        // Either side of the widest native quotient and of a 64-bit divisor.
        {"quotient just below 10^16", d("29999999999999999") / d("3"),
         "9999999999999999.66666666666666666667"},
        {"negative quotient just below 10^16", d("-29999999999999999") / d("3"),
         "-9999999999999999.66666666666666666667"},
        {"quotient of 10^16", d("30000000000000000") / d("3"),
         "10000000000000000.00000000000000000000"},
        {"by the largest 64-bit divisor", d("3") / d("18446744073709551615"),
         "0.00000000000000000016"},
        {"by 2^64", d("3") / d("18446744073709551616"), "0.00000000000000000016"},
        {"places by a 64-bit divisor", d("12345678901234567890.12") / d("18446744073709551615"),
         "0.66926059427634869180"},
        {"by zero", d("100") / d("0"), "0"},
        {"zero by zero", d("0") / d("0"), "0"},
        {"by a zero with places", d("-5") / d("0.000"), "0"},
        {"zero by a number", d("0.00") / d("7"), "0"},
        {"large quotient keeps what fits", d("100000000000000000000") / d("0.000001"),
         "100000000000000000000000000.000000000000"},
    });
    Decimal total = d("10");
    // The compound form follows the same rule for a zero divisor and leaves the variable at zero,
    // not at its old value.
    total /= d("0");
    EXPECT_TRUE(total.isZero());
}

TEST(DecimalCases, OverflowThrowsAndNeverWraps) {
    EXPECT_THROW(kLargest + d("1"), DecimalOverflow);
    EXPECT_THROW(kLargest + d("0.5"), DecimalOverflow);  // rounds up to 2^127
    // The result would be -2^127, which a signed 128-bit integer can hold, yet it is refused. The
    // range is the same on both sides of zero, so negating a value cannot overflow.
    EXPECT_THROW(-kLargest - d("1"), DecimalOverflow);
    EXPECT_THROW(kLargest * d("2"), DecimalOverflow);
    EXPECT_THROW(kLargest * d("-1.5"), DecimalOverflow);
    EXPECT_THROW(d("10000000000000000000") * d("100000000000000000000"), DecimalOverflow);
    EXPECT_THROW(kLargest / d("0.5"), DecimalOverflow);
    EXPECT_THROW(d("100000000000000000000") / d("0.00000000000000000001"), DecimalOverflow);
    // Widening to one place multiplies the unscaled digits by ten, for which there is no room.
    EXPECT_THROW(kLargest.rounded(1), DecimalOverflow);
    EXPECT_THROW(d("100000000000000000000").toInt64(), DecimalOverflow);
    // Conversion to an integer cuts the fraction off before the range check; rounding would give
    // -9223372036854775809, one below the smallest 64-bit value.
    EXPECT_EQ(d("-9223372036854775808.9").toInt64(), INT64_MIN);
    EXPECT_EQ((kLargest * d("1")).toString(), kLargest.toString());
    // The exact product ends in 863.5. Its one place does not fit, so it is rounded away from zero
    // to 864 and does not throw.
    EXPECT_EQ((kLargest * d("0.5")).toString(), "85070591730234615865843651857942052864");
    EXPECT_EQ((-kLargest).toString(), "-170141183460469231731687303715884105727");
}

TEST(DecimalCases, ParsingIsStrict) {
    // Spaces, exponents, grouping commas and a sign or point without digits are refused. So is
    // 2^127, one above the largest value, and the last text, which has one place too many. None of
    // them is rounded to fit. tryParse returns no value where parse throws.
    for (const char* bad :
         {"", "-", "+", ".", "-.", "1.2.3", "1e5", " 1", "1 ", "1,000", "--1", "0x10", "12a",
          "170141183460469231731687303715884105728", "0.0000000000000000000000000000000000001"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Decimal::tryParse(bad).has_value());
        EXPECT_THROW(Decimal::parse(bad), DecimalError);
    }
    // Leading zeros are dropped but trailing ones count as places, so -007.10 becomes -7.10. Zero
    // has no sign.
    expectTexts({
        {"plus", d("+7"), "7"},
        {"point first", d(".5"), "0.5"},
        {"point last", d("12."), "12"},
        {"negative zero", d("-0.00"), "0.00"},
        {"leading zeros", d("-007.10"), "-7.10"},
        {"largest negative", d("-170141183460469231731687303715884105727"),
         "-170141183460469231731687303715884105727"},
    });
    try {
        Decimal::parse("12,50");
        FAIL() << "parsed";
    } catch (const DecimalError& error) {
        // The message quotes the refused text in double quotes, so a decimal comma is easy to
        // spot.
        EXPECT_NE(std::string(error.what()).find("\"12,50\""), std::string::npos);
    }
}

TEST(DecimalCases, OrderAndHelpers) {
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_LT(d("-0.01"), d("0"));
    EXPECT_LT(d("-1.5"), d("-1.49"));
    // The smallest positive value must still compare above zero, so the comparison may not drop
    // places while aligning the two sides.
    EXPECT_GT(d("0.000000000000000000000000000000000001"), d("0"));
    EXPECT_EQ(d("-0"), d("0.000"));
    EXPECT_EQ(d("1.2300").normalized().toString(), "1.23");
    EXPECT_EQ(d("0.000").normalized().scale(), 0);
    EXPECT_EQ(d("-1234.5").integerDigits(), 4);
    // A value below one still counts the zero before the point as a digit.
    EXPECT_EQ(d("0.5").integerDigits(), 1);
    EXPECT_EQ(d("-2.50").sign(), -1);
    EXPECT_DOUBLE_EQ(d("-1234.25").toDouble(), -1234.25);
    EXPECT_EQ(Decimal::fromParts(-12345, 3).toString(), "-12.345");
    EXPECT_THROW(Decimal::fromParts(1, Decimal::kMaxScale + 1), DecimalError);
    // The largest value has 39 digits, but 39 nines would exceed it, so a field of that width has
    // no maximum that Decimal can hold.
    EXPECT_THROW(FieldSpec({39, 2}).maxValue(), DecimalError);
    // The places are part of the digits, so 6 places in a field of 5 digits are refused whatever
    // the value.
    EXPECT_THROW(FieldSpec({5, 6}).fits(d("1")), DecimalError);
}

}  // namespace
}  // namespace sa
