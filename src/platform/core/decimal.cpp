/*
 * Implements decimal arithmetic on a signed 128-bit mantissa and a scale, the number of digits
 * after the point. Sums, products and quotients try native arithmetic first and fall back to the
 * 256-bit U256, from which fromWide returns with a single rounding. fromParts keeps mantissas
 * within plus or minus 2^127 - 1, so that negating one cannot overflow. FieldSpec builds on this
 * to decide whether a value fits a field of fixed digits and places.
 */
#include "platform/core/decimal.h"

#include <array>
#include <cstring>

namespace sa {
namespace {

// 2^127 - 1, the largest Int128. The one value below its negative, the Int128 minimum, is excluded
// because it has no positive counterpart.
constexpr Int128 kMaxMagnitude = static_cast<Int128>(~UInt128{0} >> 1);

// Holds 10^0 to 10^38; 10^39 would no longer fit 128 bits, so indexes must stay below 39.
constexpr std::array<UInt128, 39> makePowers() {
    std::array<UInt128, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}
constexpr auto kPow10 = makePowers();

// Negates in unsigned arithmetic, which is defined even for the Int128 minimum.
UInt128 magnitude(Int128 value) {
    return value < 0 ? UInt128(0) - static_cast<UInt128>(value) : static_cast<UInt128>(value);
}

// Unsigned 256-bit integer: just enough for exact products and aligned sums
// of two 128-bit mantissas before they are rounded back.
struct U256 {
    std::uint64_t w[4] = {0, 0, 0, 0};  // little end first

    static U256 from(UInt128 v) {
        U256 r;
        r.w[0] = static_cast<std::uint64_t>(v);
        r.w[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }
    bool fitsMagnitude() const {  // <= 2^127 - 1
        return w[3] == 0 && w[2] == 0 && (w[1] >> 63) == 0;
    }
    // Drops the upper half, so callers first make sure that it is zero.
    UInt128 low128() const { return (static_cast<UInt128>(w[1]) << 64) | w[0]; }
    bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    int compare(const U256& o) const {
        for (int i = 3; i >= 0; --i) {
            if (w[i] != o.w[i])
                return w[i] < o.w[i] ? -1 : 1;
        }
        return 0;
    }
    // Multiplies by a small factor; the caller keeps the product in range.
    void mulSmall(std::uint64_t factor) {
        // A limb times the factor plus the carry stays below 2^128, so `t` cannot overflow. A
        // carry out of the top limb is lost.
        UInt128 carry = 0;
        for (auto& limb : w) {
            UInt128 t = static_cast<UInt128>(limb) * factor + carry;
            limb = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }
    // Divides in place, returns the remainder.
    std::uint64_t divSmall(std::uint64_t divisor) {
        // The remainder is always below the 64-bit divisor, so the shift loses nothing and each
        // partial quotient fits one limb.
        UInt128 rest = 0;
        for (int i = 3; i >= 0; --i) {
            UInt128 t = (rest << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(t / divisor);
            rest = t % divisor;
        }
        return static_cast<std::uint64_t>(rest);
    }
    void add(const U256& o) {
        UInt128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            UInt128 t = static_cast<UInt128>(w[i]) + o.w[i] + carry;
            w[i] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }
    void sub(const U256& o) {  // requires *this >= o
        std::uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint64_t a = w[i], b = o.w[i];
            std::uint64_t d = a - b - borrow;
            // Equal limbs also borrow when the limb below did, as the difference then wraps round.
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
            w[i] = d;
        }
    }
    // 10^19 is the largest power of ten that fits 64 bits, so an exponent of 25 is done as 10^19
    // and then 10^6.
    void mulPow10(int exponent) {
        while (exponent > 0) {
            int step = exponent > 19 ? 19 : exponent;
            mulSmall(static_cast<std::uint64_t>(kPow10[step]));
            exponent -= step;
        }
    }
    // Divides by 10^exponent toward zero, returns the last digit dropped.
    int divPow10LastDigit(int exponent) {
        if (exponent <= 0)
            return 0;
        // Drops all but one of the digits in bulk, then the last by itself. For 12345 and exponent
        // 3, it divides by 100 to get 123, then by 10 to get 12, and returns 3. That digit alone
        // tells whether the dropped part is at least half.
        int rest = exponent - 1;
        while (rest > 0) {
            int step = rest > 19 ? 19 : rest;
            divSmall(static_cast<std::uint64_t>(kPow10[step]));
            rest -= step;
        }
        return static_cast<int>(divSmall(10));
    }
    bool bitsAbove(int bit) const {  // any bit >= `bit` set (bit < 256)
        // Limbs lying wholly at or above `bit` need only be nonzero; the limb containing it is
        // masked and settles the answer.
        for (int i = 3; i >= 0; --i) {
            if (i * 64 >= bit) {
                if (w[i])
                    return true;
            } else {
                std::uint64_t mask = ~std::uint64_t{0} << (bit - i * 64);
                return (w[i] & mask) != 0;
            }
        }
        return false;
    }
};

U256 mul128(UInt128 a, UInt128 b) {
    std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r;
    UInt128 p00 = static_cast<UInt128>(a0) * b0;
    UInt128 p01 = static_cast<UInt128>(a0) * b1;
    UInt128 p10 = static_cast<UInt128>(a1) * b0;
    UInt128 p11 = static_cast<UInt128>(a1) * b1;
    r.w[0] = static_cast<std::uint64_t>(p00);
    // Sums three values below 2^64, so the middle column cannot overflow; what exceeds 64 bits
    // moves into `high`.
    UInt128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    r.w[1] = static_cast<std::uint64_t>(mid);
    UInt128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<std::uint64_t>(p11);
    r.w[2] = static_cast<std::uint64_t>(high);
    r.w[3] = static_cast<std::uint64_t>((high >> 64) + (p11 >> 64));
    return r;
}

// The one place a wide exact result comes back to a Decimal: at most
// `maxScale` places, fewer when the mantissa would not fit, rounded once,
// half away from zero.
Decimal fromWide(bool negative, U256 value, int scale, int maxScale) {
    if (maxScale > Decimal::kMaxScale)
        maxScale = Decimal::kMaxScale;
    int drop = scale > maxScale ? scale - maxScale : 0;
    // The same digits as below in native arithmetic while the value has 128 bits.
    if (value.w[2] == 0 && value.w[3] == 0) {
        const UInt128 narrow = value.low128();
        // Each pass drops one more digit from the original value, not from the last result.
        // Rounding 0.449 in two steps would give 0.45 and then 0.5; going straight to one place
        // gives 0.4.
        for (;; ++drop) {
            // Once every decimal place is gone, the integer part itself is too large.
            if (drop > scale)
                throw DecimalOverflow("decimal value too large");
            UInt128 reduced = narrow;
            if (drop > 0) {
                // 2^128 is below 10^39: a longer divisor leaves nothing.
                reduced =
                    drop - 1 < static_cast<int>(kPow10.size()) ? reduced / kPow10[drop - 1] : 0;
                const bool up = reduced % 10 >= 5;
                reduced = reduced / 10 + (up ? 1 : 0);
            }
            // Checked after rounding, because rounding up can push a value just past the limit.
            if (reduced > static_cast<UInt128>(kMaxMagnitude))
                continue;
            Int128 mantissa = static_cast<Int128>(reduced);
            return Decimal::fromParts(negative ? -mantissa : mantissa, scale - drop);
        }
    }
    // Same search with 256-bit division, for values whose upper half is in use.
    for (;; ++drop) {
        if (drop > scale)
            throw DecimalOverflow("decimal value too large");
        U256 reduced = value;
        int lastDigit = reduced.divPow10LastDigit(drop);
        if (lastDigit >= 5)
            reduced.add(U256::from(1));
        if (!reduced.fitsMagnitude())
            continue;
        Int128 mantissa = static_cast<Int128>(reduced.low128());
        return Decimal::fromParts(negative ? -mantissa : mantissa, scale - drop);
    }
}

// Magnitude of `value` at `targetScale` (>= its own), exactly, in 256 bits.
U256 aligned(const Decimal& value, int targetScale) {
    U256 wide = U256::from(magnitude(value.mantissa()));
    wide.mulPow10(targetScale - value.scale());
    return wide;
}

}  // namespace

Decimal Decimal::fromParts(Int128 mantissa, int scale) {
    if (scale < 0 || scale > kMaxScale)
        throw DecimalError("decimal scale out of range");
    // Only the Int128 minimum fails here; an upper check is unnecessary because the type ends at
    // kMaxMagnitude.
    if (mantissa < -kMaxMagnitude)
        throw DecimalOverflow("decimal value too large");
    Decimal d;
    d.mantissa_ = mantissa;
    d.scale_ = scale;
    return d;
}

// Takes an optional sign, digits and at most one point. "5." and ".5" pass, while blanks,
// exponents and a second point are refused. The scale is the number of digits written after the
// point, so "1.50" keeps scale 2.
std::optional<Decimal> Decimal::tryParse(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    UInt128 mantissa = 0;
    int scale = 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        // Too many places are refused, not rounded, even when the extra digits are zeros.
        if (point && scale == kMaxScale)
            return std::nullopt;
        // Tested before multiplying: mantissa * 10 + digit stays within the limit exactly when the
        // mantissa is at most (limit - digit) / 10.
        if (mantissa > (static_cast<UInt128>(kMaxMagnitude) - (c - '0')) / 10)
            return std::nullopt;
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        if (point)
            ++scale;
    }
    if (!digits)
        return std::nullopt;
    Int128 m = static_cast<Int128>(mantissa);
    return fromParts(negative ? -m : m, scale);
}

Decimal Decimal::parse(std::string_view text) {
    if (auto value = tryParse(text))
        return *value;
    throw DecimalError("not a number: \"" + std::string(text) + "\"");
}

Decimal Decimal::rounded(int places) const {
    if (places < 0 || places > kMaxScale)
        throw DecimalError("decimal places out of range");
    // Widening appends zeros and so can overflow, whereas narrowing only shrinks the mantissa.
    if (places >= scale_) {
        Int128 widened;
        if (__builtin_mul_overflow(mantissa_, static_cast<Int128>(kPow10[places - scale_]),
                                   &widened)) {
            throw DecimalOverflow("decimal value too large");
        }
        return fromParts(widened, places);
    }
    UInt128 m = magnitude(mantissa_);
    UInt128 divisor = kPow10[scale_ - places];
    if (m <= UINT64_MAX && divisor <= UINT64_MAX) {  // one native 64-bit division
        auto m64 = static_cast<std::uint64_t>(m), d64 = static_cast<std::uint64_t>(divisor);
        std::uint64_t q64 = m64 / d64, r64 = m64 % d64;
        // Same as 2 * r64 >= d64 but without overflow. For 2.345 to two places, 2345 / 10 leaves
        // 234 and 5, and 5 >= 5 makes it 2.35; the sign is put back afterwards, so -2.345 gives
        // -2.35.
        if (r64 >= d64 - r64)
            ++q64;
        Decimal d;
        d.mantissa_ = mantissa_ < 0 ? -static_cast<Int128>(q64) : static_cast<Int128>(q64);
        d.scale_ = places;
        return d;
    }
    UInt128 quotient = m / divisor;
    UInt128 rest = m % divisor;
    if (rest * 2 >= divisor)
        ++quotient;  // half away from zero; rest*2 < 2^128
    Int128 q = static_cast<Int128>(quotient);
    return fromParts(mantissa_ < 0 ? -q : q, places);
}

Decimal Decimal::truncated(int places) const {
    if (places < 0 || places > kMaxScale)
        throw DecimalError("decimal places out of range");
    if (places >= scale_)
        return rounded(places);
    // Signed division cuts toward zero, so -1.29 to one place gives -1.2.
    Int128 q = mantissa_ / static_cast<Int128>(kPow10[scale_ - places]);
    return fromParts(q, places);
}

Decimal Decimal::normalized() const {
    Decimal d = *this;
    // Strips zeros after the point only: 1.500 becomes 1.5, but a whole 100 stays as it is.
    while (d.scale_ > 0 && d.mantissa_ % 10 == 0) {
        d.mantissa_ /= 10;
        --d.scale_;
    }
    if (d.mantissa_ == 0)
        d.scale_ = 0;
    return d;
}

int Decimal::integerDigits() const {
    UInt128 whole = magnitude(mantissa_) / kPow10[scale_];
    // Starts at 1, so zero and fractions such as 0.05 count one integer digit.
    int digits = 1;
    while (whole >= 10) {
        whole /= 10;
        ++digits;
    }
    return digits;
}

std::string Decimal::toString(int places) const {
    // A negative `places` keeps the value's own scale; otherwise rounding comes first, and may
    // throw when it widens a large value.
    if (places >= 0)
        return rounded(places).toString();
    UInt128 m = magnitude(mantissa_);
    // Written from the last digit back, the point after `scale_` of them.
    char text[80];  // sign, 39 digits (or the scale's zeros and one) and the point
    char* const end = text + sizeof text;
    char* p = end;
    int written = 0;
    const auto put = [&](std::uint64_t digit) {
        *--p = static_cast<char>('0' + digit);
        // `written` is at least 1 here, so a scale of 0 never matches and a whole number gets no
        // point.
        if (++written == scale_)
            *--p = '.';
    };
    // 128-bit division is slow: take 19 digits at a time while it is needed.
    constexpr std::uint64_t kChunk = 10000000000000000000ULL;  // 10^19
    while (m > UINT64_MAX) {
        std::uint64_t low = static_cast<std::uint64_t>(m % kChunk);
        m /= kChunk;
        // Writes all 19 digits, zeros included, because higher digits still follow to the left.
        for (int i = 0; i < 19; ++i) {
            put(low % 10);
            low /= 10;
        }
    }
    std::uint64_t rest = static_cast<std::uint64_t>(m);
    // Runs until a digit stands before the point. Mantissa 5 at scale 2 writes 5, then 0 and the
    // point, then one more 0: "0.05".
    do {
        put(rest % 10);
        rest /= 10;
    } while (rest != 0 || written <= scale_);
    if (mantissa_ < 0)
        *--p = '-';
    return std::string(p, static_cast<std::size_t>(end - p));
}

std::int64_t Decimal::toInt64() const {
    // The fraction is cut toward zero, so -2.9 gives -2.
    Int128 whole = mantissa_ / static_cast<Int128>(kPow10[scale_]);
    if (whole > INT64_MAX || whole < INT64_MIN)
        throw DecimalOverflow("decimal value too large");
    return static_cast<std::int64_t>(whole);
}

double Decimal::toDouble() const {
    return static_cast<double>(static_cast<long double>(mantissa_) /
                               static_cast<long double>(kPow10[scale_]));
}

Decimal Decimal::operator-() const {
    return fromParts(-mantissa_, scale_);
}

Decimal Decimal::add(const Decimal& a, const Decimal& b) {
    int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    Int128 x = a.mantissa_, y = b.mantissa_, sum;
    // Brings both to the finer scale: 1.5 + 0.25 becomes 150 + 25 at scale 2, which is 1.75.
    if (!__builtin_mul_overflow(x, static_cast<Int128>(kPow10[scale - a.scale_]), &x) &&
        !__builtin_mul_overflow(y, static_cast<Int128>(kPow10[scale - b.scale_]), &y) &&
        !__builtin_add_overflow(x, y, &sum) && sum >= -kMaxMagnitude) {
        return Decimal::fromParts(sum, scale);
    }
    // Starts again from `a` and `b`, since a failed attempt may have overwritten x and y with
    // wrapped values. The wide sum may still fit, because opposite signs can cancel or fewer
    // places can be kept.
    U256 wa = aligned(a, scale), wb = aligned(b, scale);
    bool negA = a.isNegative(), negB = b.isNegative();
    if (negA == negB) {
        wa.add(wb);
        return fromWide(negA, wa, scale, scale);
    }
    // U256 has no sign, so the smaller magnitude is taken from the larger and the result has the
    // sign of the larger.
    if (wa.compare(wb) >= 0) {
        wa.sub(wb);
        return fromWide(negA, wa, scale, scale);
    }
    wb.sub(wa);
    return fromWide(negB, wb, scale, scale);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    int scale = a.scale_ + b.scale_;
    Int128 product;
    // An exact product keeps all its places: 1.20 * 0.5 is 600 at scale 3, or 0.600.
    if (scale <= Decimal::kMaxScale &&
        !__builtin_mul_overflow(a.mantissa_, b.mantissa_, &product) && product >= -kMaxMagnitude) {
        return Decimal::fromParts(product, scale);
    }
    U256 wide = mul128(magnitude(a.mantissa_), magnitude(b.mantissa_));
    return fromWide(a.isNegative() != b.isNegative(), wide, scale, Decimal::kMaxScale);
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    // A zero divisor gives the default Decimal, not an error; callers that must tell the cases
    // apart have to test it first.
    if (b.isZero() || a.isZero())
        return Decimal{};
    int target = a.scale_;
    if (b.scale_ > target)
        target = b.scale_;
    if (Decimal::kDivisionPlaces > target)
        target = Decimal::kDivisionPlaces;
    // Quotient of the mantissas carries scale a - b; `digits` more decimal
    // digits bring it to `target`, one more decides the rounding.
    int digits = target - a.scale_ + b.scale_ + 1;
    UInt128 ma = magnitude(a.mantissa_), mb = magnitude(b.mantissa_);
    // A divisor of 64 bits and a quotient far below 2^127: the digits in
    // native arithmetic, each remainder times 10^19 staying within 128 bits.
    // The digit that decides the rounding is 5 or more when twice the last
    // remainder reaches the divisor.
    if ((mb >> 64) == 0 && digits <= 37) {
        UInt128 quotient = ma / mb;
        // At most digits - 1 more digits follow, which keeps the result within 10^36 and so inside
        // the mantissa.
        if (quotient < kPow10[37 - digits]) {
            UInt128 rest = ma - quotient * mb;
            // Starts at 1 because the rounding digit is never produced. For 2 / 3 to four places,
            // `digits` is 5, one step gives 6666 with remainder 2, and 2 * 2 >= 3 rounds it to
            // 0.6667.
            for (int produced = 1; produced < digits;) {
                int step = digits - produced < 19 ? digits - produced : 19;
                UInt128 shifted = rest * kPow10[step];
                UInt128 next = shifted / mb;
                quotient = quotient * kPow10[step] + next;
                rest = shifted - next * mb;
                produced += step;
            }
            if (2 * rest >= mb)
                ++quotient;
            Int128 q = static_cast<Int128>(quotient);
            return Decimal::fromParts(a.isNegative() != b.isNegative() ? -q : q, target);
        }
    }
    U256 divisor = U256::from(mb);
    U256 quotient = U256::from(ma / mb);
    U256 rest = U256::from(ma % mb);
    int produced = 0;
    // Stops early once the quotient passes 220 bits, which leaves room for the next
    // multiplication; it then has more digits than a mantissa can hold anyway.
    while (produced < digits && !quotient.bitsAbove(220)) {
        // A divisor of 64 bits keeps the remainder times 10^19 within 128
        // bits: up to 19 digits from one native division, the same digits
        // the loop below finds one by one (the quotient stays far from the
        // bound it checks).
        if ((mb >> 64) == 0 && !quotient.bitsAbove(156)) {
            int step = digits - produced < 19 ? digits - produced : 19;
            auto power = static_cast<UInt128>(kPow10[step]);
            UInt128 shifted = rest.low128() * power;
            // A quotient below 2^156 times at most 10^19, itself below 2^64, stays under 2^220.
            quotient.mulSmall(static_cast<std::uint64_t>(power));
            quotient.add(U256::from(shifted / mb));
            rest = U256::from(shifted % mb);
            produced += step;
            continue;
        }
        ++produced;
        rest.mulSmall(10);
        int digit = 0;
        // The remainder was below the divisor before it was multiplied by 10, so at most nine
        // subtractions are needed.
        while (rest.compare(divisor) >= 0) {
            rest.sub(divisor);
            ++digit;
        }
        quotient.mulSmall(10);
        quotient.add(U256::from(static_cast<UInt128>(digit)));
    }
    // Counts the digits really produced, as the loop may have stopped early. The remainder can be
    // dropped because the first discarded digit alone decides the rounding.
    int scale = a.scale_ - b.scale_ + produced;
    if (scale < 0)
        throw DecimalOverflow("decimal value too large");
    return fromWide(a.isNegative() != b.isNegative(), quotient, scale, target);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Different signs settle the order without any scaling.
    int sa = a.sign(), sb = b.sign();
    if (sa != sb)
        return sa <=> sb;
    if (a.scale_ == b.scale_)
        return a.mantissa_ <=> b.mantissa_;
    int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    // Compares at the finer scale, so 1.5 equals 1.50. Magnitudes order negative values backwards,
    // hence the flip below.
    int c = aligned(a, scale).compare(aligned(b, scale));
    if (sa < 0)
        c = -c;
    return c <=> 0;
}

namespace {

// A field of more than 38 digits would not fit the mantissa.
void checkField(const FieldSpec& field) {
    if (field.digits < 1 || field.digits > 38 || field.places < 0 || field.places > field.digits ||
        field.places > Decimal::kMaxScale) {
        throw DecimalError("not a decimal field: " + std::to_string(field.digits) + "." +
                           std::to_string(field.places));
    }
}

}  // namespace

Decimal FieldSpec::maxValue() const {
    checkField(*this);
    // A field of 5 digits with 2 places gives 99999 at scale 2, or 999.99.
    return Decimal::fromParts(static_cast<Int128>(kPow10[digits] - 1), places);
}

bool FieldSpec::fits(const Decimal& value) const {
    checkField(*this);
    UInt128 m = magnitude(value.mantissa());
    // Compare |value| <= (10^digits - 1) / 10^places at the finer scale.
    if (value.scale() <= places) {
        UInt128 limit = kPow10[digits] - 1;
        UInt128 scaled = m;
        int widen = places - value.scale();
        // Divides the limit so that the multiplication below cannot overflow. For 5 digits and 2
        // places, 1000 exceeds 99999 / 100 = 999 and is refused, while 999 becomes 99900 and fits.
        if (widen > 0 && scaled > limit / kPow10[widen])
            return false;
        scaled *= kPow10[widen];
        return scaled <= limit;
    }
    // A finer value is compared unrounded: 999.994 does not fit a maximum of 999.99, although
    // store would round it to 999.99 and accept it.
    return Decimal::fromParts(static_cast<Int128>(m), value.scale()) <= maxValue();
}

Decimal FieldSpec::store(const Decimal& value, std::string_view field) const {
    // Checked before widening: a huge value at the field's places would
    // overflow and lose the field's name. Narrowing cannot overflow, and a
    // rounded value that fits had its truncation fit too.
    if (value.scale() > places || fits(value)) {
        Decimal stored = value.rounded(places);
        // Rounding up can outgrow the field: 999.995 becomes 1000.00, which 5 digits with 2 places
        // cannot hold, and goes on to the error.
        if (fits(stored))
            return stored;
    }
    throw DecimalError(std::string(field) + ": " + value.toString() + " does not fit " +
                       std::to_string(digits) + "." + std::to_string(places));
}

}  // namespace sa
