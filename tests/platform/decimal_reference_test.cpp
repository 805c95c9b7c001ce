// Decimal against a naive exact reference: boost's arbitrary precision
// integers, with each operation's rounding rule written out plainly.
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "platform/core/decimal.h"

namespace sa {
namespace {

using boost::multiprecision::cpp_int;

// Splits the value into two 64-bit words, since cpp_int is built here from 64-bit pieces. The
// magnitude is taken in unsigned arithmetic, where subtracting from zero wraps: for -5 the cast
// gives 2^128 - 5 and the subtraction gives 5. Negating the signed value instead would overflow
// for the most negative Int128.
cpp_int big(Int128 value) {
    bool negative = value < 0;
    UInt128 m = negative ? UInt128(0) - static_cast<UInt128>(value) : static_cast<UInt128>(value);
    // The high word goes in first and is shifted up before the low word is added. The sign comes
    // back last, so the shift works on a magnitude.
    cpp_int r = cpp_int(static_cast<std::uint64_t>(m >> 64));
    r <<= 64;
    r += static_cast<std::uint64_t>(m);
    return negative ? cpp_int(-r) : r;
}

// Callers pass a difference of scales that is never negative; zero gives 1, which leaves the other
// factor unchanged.
cpp_int pow10(int n) {
    cpp_int r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// 2^127 - 1, compared with absolute values, so the range is symmetric: -2^127 counts as overflow
// although an Int128 could hold it.
const cpp_int kLargest = (cpp_int(1) << 127) - 1;

// n / d rounded half away from zero; d > 0.
cpp_int roundedQuotient(const cpp_int& n, const cpp_int& d) {
    // Rounding the magnitude and restoring the sign afterwards treats both signs alike. For -5 /
    // 2, m is 5, q is 2 and the remainder 1 doubled reaches 2, so q becomes 3 and the result is
    // -3.
    cpp_int m = abs(n);
    cpp_int q = m / d;
    if ((m % d) * 2 >= d)
        ++q;
    return n < 0 ? cpp_int(-q) : q;
}

// An exact value held by the reference: mantissa / 10^scale.
struct Exact {
    // Mantissa and scale are compared separately by expectSame, so 1.5 (15, 1) and 1.50 (150, 2)
    // are different results here.
    cpp_int mantissa;
    int scale = 0;
};

Exact exact(const Decimal& d) {
    return {big(d.mantissa()), d.scale()};
}

// The expected Decimal for the exact rational n / (d 10^scale): the most
// places up to `maxScale` whose rounded mantissa fits, or nothing (overflow).
std::optional<Exact> expected(const cpp_int& n, const cpp_int& d, int scale, int maxScale) {
    // Each pass rounds again from the exact n and d, never from the previous pass, which avoids
    // rounding twice: 0.45 cut to one place and then to none would give 1 instead of 0. With n
    // 12345, d 1, scale 4 and maxScale 2, the first pass divides by 100 and returns 123 at two
    // places.
    for (int places = std::min(scale, maxScale); places >= 0; --places) {
        cpp_int q = roundedQuotient(n, d * pow10(scale - places));
        // The limit is tested after rounding, because rounding up can itself push a mantissa past
        // it.
        if (abs(q) <= kLargest)
            return Exact{q, places};
    }
    return std::nullopt;
}

// Counts the cases that overflow, so that a test can show it met both kinds.
int overflows = 0;

// Takes the operation as a callable so that it runs in here, where a throw can be matched against
// the expectation. An empty `want` demands DecimalOverflow and adds to `overflows`.
void expectSame(const std::optional<Exact>& want, const std::function<Decimal()>& compute,
                const std::string& what) {
    SCOPED_TRACE(what);
    if (!want) {
        ++overflows;
        EXPECT_THROW(compute(), DecimalOverflow);
        return;
    }
    Decimal got;
    // An unexpected exception becomes an ordinary failure carrying the operands from the trace,
    // and the caller's loop goes on to its next case.
    try {
        got = compute();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "threw " << error.what();
        return;
    }
    EXPECT_EQ(big(got.mantissa()), want->mantissa);
    EXPECT_EQ(got.scale(), want->scale);
}

// Random decimal texts of every size, sign and scale, with leading zeros now
// and then; the generator is seeded so every run checks the same cases.
class Numbers {
  public:
    explicit Numbers(std::uint64_t seed) : random_(seed) {}

    // Gives 0 to n - 1; n must be positive, as zero would divide by zero. Each call advances the
    // generator, so adding or reordering draws changes all later cases of a test.
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

    // The scale never exceeds the digit count. Five digits at scale 2 put the point before index
    // 3, as in 123.45; a scale equal to the count starts with the point, as in .25; scale 0 writes
    // no point. The extra leading zero is not counted in `digits`.
    std::string text(int maxDigits, int maxScale, int minDigits = 1) {
        int digits = minDigits + below(maxDigits - minDigits + 1);
        int scale = below(std::min(maxScale, digits) + 1);
        std::string out;
        if (below(2))
            out += '-';
        if (below(8) == 0)
            out += '0';
        for (int i = 0; i < digits; ++i) {
            if (i == digits - scale)
                out += '.';
            // Nines and zeros make carries and exact halves likely.
            int kind = below(4);
            // Nine and zero each come up three times in ten: a quarter of the time outright, plus
            // a tenth of the remaining half.
            out += static_cast<char>(kind == 0 ? '9' : kind == 1 ? '0' : '0' + below(10));
        }
        return out;
    }

    Decimal value(int maxDigits, int maxScale, int minDigits = 1) {
        return Decimal::parse(text(maxDigits, maxScale, minDigits));
    }

    // Sizes that stay in range, then some that do not.
    Decimal anyValue() {
        // No shape exceeds 38 digits, and 38 nines are still below 2^127 - 1, so the operands
        // themselves always fit and overflow comes from the operation under test.
        switch (below(5)) {
            case 0:
                return value(13, 2);  // money and quantities
            case 1:
                return value(20, 8);
            case 2:
                return value(30, 20);
            case 3:
                return value(38, 36);
            default:
                return value(38, 2, 36);  // near the largest mantissa
        }
    }

  private:
    std::mt19937_64 random_;
};

// Plain text of the exact value, as Decimal::toString writes it.
std::string plain(const Exact& e) {
    // Padding and the point are placed in the unsigned digits, with the sign added last so that it
    // cannot shift them.
    cpp_int m = abs(e.mantissa);
    std::string digits = m.str();
    if (static_cast<int>(digits.size()) <= e.scale) {
        // Guarantees one digit before the point: mantissa 5 at scale 3 gets three zeros, giving
        // 0005 and then 0.005.
        digits.insert(0, static_cast<std::size_t>(e.scale + 1) - digits.size(), '0');
    }
    if (e.scale > 0)
        digits.insert(digits.size() - static_cast<std::size_t>(e.scale), ".");
    // The sign follows the mantissa, so a zero read from -0.00 prints as 0.00.
    return (e.mantissa < 0 ? "-" : "") + digits;
}

constexpr int kCases = 20000;

// Both operands are brought to the larger scale, where the sum is exact: 1.5 + 0.25 becomes 150 +
// 25 = 175 at scale 2. Places are lost only if that mantissa does not fit.
TEST(DecimalReference, AdditionAndSubtraction) {
    overflows = 0;
    Numbers numbers(20261222);
    for (int i = 0; i < kCases; ++i) {
        Decimal a = numbers.anyValue(), b = numbers.anyValue();
        Exact x = exact(a), y = exact(b);
        int scale = std::max(x.scale, y.scale);
        cpp_int xs = x.mantissa * pow10(scale - x.scale), ys = y.mantissa * pow10(scale - y.scale);
        std::string what = a.toString() + " and " + b.toString();
        expectSame(
            expected(xs + ys, 1, scale, scale), [&] { return a + b; }, what + " +");
        expectSame(
            expected(xs - ys, 1, scale, scale), [&] { return a - b; }, what + " -");
        // A copy takes the compound assignment, leaving `a` as it was drawn.
        Decimal sum = a;
        expectSame(
            expected(xs + ys, 1, scale, scale), [&] { return sum += b; }, what + " +=");
    }
    EXPECT_GT(overflows, 0);
    // Three checks run per case, so this asks that fewer than a third of them overflow.
    EXPECT_LT(overflows, kCases);
}

// Mantissas multiply and scales add: 1.25 * 0.5 is 625 at scale 3. Places beyond kMaxScale are
// rounded away even when the mantissa would fit.
TEST(DecimalReference, Multiplication) {
    overflows = 0;
    Numbers numbers(7);
    for (int i = 0; i < kCases; ++i) {
        Decimal a = numbers.anyValue(), b = numbers.anyValue();
        Exact x = exact(a), y = exact(b);
        expectSame(
            expected(x.mantissa * y.mantissa, 1, x.scale + y.scale, Decimal::kMaxScale),
            [&] { return a * b; }, a.toString() + " * " + b.toString());
    }
    EXPECT_GT(overflows, 10);
    EXPECT_LT(overflows, kCases);
}

TEST(DecimalReference, Division) {
    overflows = 0;
    Numbers numbers(11);
    for (int i = 0; i < kCases; ++i) {
        Decimal a = numbers.anyValue(), b = numbers.anyValue();
        // One case in fifty divides by zero, with and without a sign and places.
        if (i % 50 == 0)
            b = Decimal::parse(numbers.below(2) ? "0" : "-0.000");
        Exact x = exact(a), y = exact(b);
        std::string what = a.toString() + " / " + b.toString();
        // Division by zero is expected to yield zero, not to throw. This must come before the
        // reference division, which has no answer for a zero divisor. The scale of a zero result
        // is left unchecked.
        if (y.mantissa == 0 || x.mantissa == 0) {
            SCOPED_TRACE(what);
            EXPECT_TRUE((a / b).isZero());
            continue;
        }
        // a / b = (x.m / y.m) 10^(y.s - x.s): at `target` places that is
        // x.m 10^(target - x.s + y.s) / y.m.
        int target = std::max({x.scale, y.scale, Decimal::kDivisionPlaces});
        // The exponent cannot be negative because target is at least x.scale. With a target of 6,
        // 1.5 / 0.25 gives 15 * 10^7 / 25 = 6000000, that is 6.000000.
        cpp_int n = x.mantissa * pow10(target - x.scale + y.scale);
        cpp_int d = abs(y.mantissa);
        // roundedQuotient needs a positive divisor, so the divisor's sign moves to the numerator.
        if (y.mantissa < 0)
            n = -n;
        expectSame(
            expected(n, d, target, target), [&] { return a / b; }, what);
    }
    EXPECT_GT(overflows, 10);
    EXPECT_LT(overflows, kCases);
}

TEST(DecimalReference, RoundingAndTruncation) {
    Numbers numbers(3);
    for (int i = 0; i < kCases; ++i) {
        Decimal a = numbers.anyValue();
        Exact x = exact(a);
        int places = numbers.below(12);
        std::string what = a.toString() + " to " + std::to_string(places);
        // Widening only appends zeros, so rounding and truncation must agree. Unlike arithmetic,
        // it may not settle for fewer places: if the widened mantissa is too large, both must
        // overflow.
        if (places >= x.scale) {
            cpp_int widened = x.mantissa * pow10(places - x.scale);
            std::optional<Exact> want;
            if (abs(widened) <= kLargest)
                want = Exact{widened, places};
            expectSame(
                want, [&] { return a.rounded(places); }, what + " rounded");
            expectSame(
                want, [&] { return a.truncated(places); }, what + " truncated");
            continue;
        }
        // At least one place is dropped here, so the mantissa shrinks and no overflow is possible.
        // To one place, -2.55 rounds to -2.6 and truncates to -2.5.
        cpp_int divisor = pow10(x.scale - places);
        expectSame(
            Exact{roundedQuotient(x.mantissa, divisor), places}, [&] { return a.rounded(places); },
            what + " rounded");
        // cpp_int divides toward zero, as truncation must.
        expectSame(
            Exact{x.mantissa / divisor, places}, [&] { return a.truncated(places); },
            what + " truncated");
    }
}

TEST(DecimalReference, StoringIntoFields) {
    int refused = 0;
    Numbers numbers(5);
    for (int i = 0; i < kCases; ++i) {
        Decimal a = numbers.anyValue();
        Exact x = exact(a);
        int digits = 1 + numbers.below(20);
        int places = numbers.below(std::min(digits, 8) + 1);
        FieldSpec field{digits, places};
        // The value is rounded to the field's places before its size is judged. With 5 digits and
        // 2 places, 999.994 is stored as 99999 and fits, while 999.995 becomes 100000 and is
        // refused.
        cpp_int stored = x.scale > places ? roundedQuotient(x.mantissa, pow10(x.scale - places))
                                          : cpp_int(x.mantissa * pow10(places - x.scale));
        bool fits = abs(stored) < pow10(digits);
        SCOPED_TRACE(a.toString() + " into " + std::to_string(digits) + "." +
                     std::to_string(places));
        refused += fits ? 0 : 1;
        if (fits) {
            Decimal got = field.store(a, "ANS:AMT_P01");
            EXPECT_EQ(big(got.mantissa()), stored);
            EXPECT_EQ(got.scale(), places);
            EXPECT_TRUE(field.fits(got));
        } else {
            // A refusal must name the field it was meant for, so the message is searched for the
            // name passed in.
            try {
                field.store(a, "ANS:AMT_P01");
                ADD_FAILURE() << "stored a value that does not fit";
            } catch (const DecimalError& error) {
                EXPECT_NE(std::string(error.what()).find("ANS:AMT_P01"), std::string::npos);
            }
        }
        // fits() of the value itself, at its own places.
        cpp_int largest = pow10(digits) - 1;  // at the field's places
        // The side with fewer places is scaled up, so nothing is rounded. This can differ from
        // store(): 999.994 can be stored in 5 digits with 2 places, yet is itself above 999.99 and
        // does not fit.
        bool own = x.scale <= places ? abs(x.mantissa) * pow10(places - x.scale) <= largest
                                     : abs(x.mantissa) <= largest * pow10(x.scale - places);
        EXPECT_EQ(field.fits(a), own);
    }
    // Between 5 and 95 percent of the cases must be refused, so both branches get real use.
    EXPECT_GT(refused, kCases / 20);
    EXPECT_LT(refused, kCases - kCases / 20);
}

TEST(DecimalReference, TextRoundTripAndOrder) {
    Numbers numbers(13);
    for (int i = 0; i < kCases; ++i) {
        std::string text = numbers.text(38, 36);
        SCOPED_TRACE(text);
        std::optional<Decimal> parsed = Decimal::tryParse(text);
        // The reference reads the digits itself.
        std::string digits;
        int scale = 0;
        bool point = false;
        for (char c : text) {
            if (c == '.') {
                point = true;
            } else if (c != '-') {
                digits += c;
                // Digits after the point are counted as they pass, trailing zeros included, since
                // parsing must keep them in the scale.
                scale += point ? 1 : 0;
            }
        }
        // Without leading zeros: cpp_int would read them as octal.
        std::size_t first = digits.find_first_not_of('0');
        cpp_int m(first == std::string::npos ? std::string("0") : digits.substr(first));
        if (text[0] == '-')
            m = -m;
        if (abs(m) > kLargest) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(big(parsed->mantissa()), m);
        EXPECT_EQ(parsed->scale(), scale);
        std::string printed = parsed->toString();
        EXPECT_EQ(printed, plain({m, scale}));
        // Printed text is a fixed point: parsing it and printing again must change nothing.
        EXPECT_EQ(Decimal::parse(printed).toString(), printed);
        // Ordering against another value, by cross scaling.
        Decimal other = numbers.anyValue();
        Exact y = exact(other);
        int common = std::max(scale, y.scale);
        cpp_int left = m * pow10(common - scale), right = y.mantissa * pow10(common - y.scale);
        EXPECT_EQ(*parsed < other, left < right);
        // Equality goes by value, not by scale: 1.5 against 1.50 compares 150 with 150 and is
        // equal.
        EXPECT_EQ(*parsed == other, left == right);
        EXPECT_EQ(*parsed > other, left > right);
    }
}

}  // namespace
}  // namespace sa
