#pragma once
// Exact decimal numbers for money, quantities and percentages.
//
// A Decimal is a 128-bit integer mantissa and a scale (places after the
// point). Arithmetic keeps full precision: + and - align scales, * adds them,
// / gives at least kDivisionPlaces places. Only storing into a field rounds,
// half away from zero (see FieldSpec::store). A division by zero yields 0.
// The one exception: a sum, difference or product whose exact mantissa would
// not fit 128 bits is rounded once, half away from zero, at the widest scale
// that fits (10^30 + 0.123456789 is 1000...000.12345679). A result whose
// integer digits do not fit throws DecimalOverflow; nothing ever wraps.
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sa {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

class DecimalOverflow : public std::overflow_error {
  public:
    using std::overflow_error::overflow_error;
};

// A text that is not a number, or a value that does not fit the field it is
// stored into. The message names the field when one is known.
class DecimalError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

class Decimal {
  public:
    static constexpr int kMaxScale = 36;
    static constexpr int kDivisionPlaces = 20;

    constexpr Decimal() = default;
    constexpr Decimal(int value) : mantissa_(value) {}  // NOLINT: numbers read as numbers
    constexpr Decimal(long value) : mantissa_(value) {}
    constexpr Decimal(long long value) : mantissa_(value) {}

    // mantissa / 10^scale; scale 0..kMaxScale.
    static Decimal fromParts(Int128 mantissa, int scale);

    // "-1234.56", "+7", ".5", "12." ; no exponent, no grouping, no blanks.
    // Throws DecimalError naming the text when it is not a number.
    static Decimal parse(std::string_view text);
    static std::optional<Decimal> tryParse(std::string_view text);

    Int128 mantissa() const { return mantissa_; }
    int scale() const { return scale_; }
    bool isZero() const { return mantissa_ == 0; }
    bool isNegative() const { return mantissa_ < 0; }
    int sign() const { return mantissa_ < 0 ? -1 : (mantissa_ > 0 ? 1 : 0); }

    // Half away from zero to `places` (0..kMaxScale); more places than the
    // value has only widens the scale.
    Decimal rounded(int places) const;
    // Toward zero to `places`.
    Decimal truncated(int places) const;
    // The same value with trailing zero places dropped.
    Decimal normalized() const;
    // Digits before the point, at least 1 (0.5 has 1).
    int integerDigits() const;

    // Plain text: minus sign when negative, the value's own places
    // ("-1234.50" for scale 2); `places` >= 0 rounds to that many first.
    std::string toString(int places = -1) const;
    // Whole part toward zero; throws DecimalOverflow beyond 64 bits.
    std::int64_t toInt64() const;
    // For output formats that only hold binary numbers (XLSX cells).
    double toDouble() const;

    Decimal operator-() const;
    Decimal& operator+=(const Decimal& other) {
        Int128 sum;
        if (scale_ == other.scale_ && !__builtin_add_overflow(mantissa_, other.mantissa_, &sum) &&
            sum != kMostNegative) {
            mantissa_ = sum;
            return *this;
        }
        return *this = add(*this, other);
    }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
    Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

    // Sums of equal scales (the posting's money and quantities) stay inline.
    friend Decimal operator+(const Decimal& a, const Decimal& b) {
        Decimal sum;
        if (a.scale_ == b.scale_ &&
            !__builtin_add_overflow(a.mantissa_, b.mantissa_, &sum.mantissa_) &&
            sum.mantissa_ != kMostNegative) {
            sum.scale_ = a.scale_;
            return sum;
        }
        return add(a, b);
    }
    friend Decimal operator-(const Decimal& a, const Decimal& b) {
        Decimal difference;
        if (a.scale_ == b.scale_ &&
            !__builtin_sub_overflow(a.mantissa_, b.mantissa_, &difference.mantissa_) &&
            difference.mantissa_ != kMostNegative) {
            difference.scale_ = a.scale_;
            return difference;
        }
        return add(a, -b);
    }
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

  private:
    // -2^127 has no positive counterpart; mantissas stay above it.
    static constexpr Int128 kMostNegative = -static_cast<Int128>(~UInt128{0} >> 1) - 1;
    static Decimal add(const Decimal& a, const Decimal& b);

    Int128 mantissa_ = 0;
    int scale_ = 0;
};

// A declared decimal field: `digits` in all, `places` of them after the point
// (11.2 holds -999999999.99 .. 999999999.99).
struct FieldSpec {
    int digits = 11;
    int places = 2;

    // The largest magnitude the field holds. These three throw DecimalError
    // for a field that cannot exist (more than 38 digits, places > digits).
    Decimal maxValue() const;
    bool fits(const Decimal& value) const;
    // Rounds half away from zero to `places`; throws DecimalError naming
    // `field` ("ANS:AMT_P01") when the rounded value does not fit.
    Decimal store(const Decimal& value, std::string_view field) const;
};

inline constexpr FieldSpec kMoney{11, 2};
// Report percentages: a margin on a cost of a cent runs to millions.
inline constexpr FieldSpec kPercent4{15, 4};
inline constexpr FieldSpec kPercent5{15, 5};
// Report sums of money fields: twelve 11.2 buckets and their group totals.
inline constexpr FieldSpec kWideMoney{15, 2};

}  // namespace sa
