// Decimal: parsing, printing and arithmetic on two numbers from one input
// ("A B"): exact where the header says so, never a wrap, a crash or a
// silent difference between orders of the operands.
#include <optional>
#include <string_view>

#include "harnesses.h"
#include "platform/core/decimal.h"

namespace sa::fuzz {
namespace {

// The result, or nothing when it throws (overflow); both orders must agree.
template <class Op>
std::optional<Decimal> attempt(Op op) {
    try {
        return op();
    } catch (const DecimalOverflow&) {
        return std::nullopt;
    }
}

}  // namespace

int decimal(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t space = text.find(' ');
    std::optional<Decimal> a = Decimal::tryParse(text.substr(0, space));
    if (!a)
        return 0;
    check(Decimal::parse(a->toString()) == *a, "printing and parsing back: " + a->toString());
    check(a->toString() == Decimal::parse(a->toString()).toString(), "printing is stable");
    for (int places : {0, 2, 4}) {
        if (auto r = attempt([&] { return a->rounded(places); })) {
            Decimal gap = *a - *r;
            Decimal half = Decimal::fromParts(5, places + 1);
            check((gap < Decimal() ? -gap : gap) <= half,
                  "rounding moves at most half a unit: " + a->toString());
        }
    }
    if (space == std::string_view::npos)
        return 0;
    std::optional<Decimal> b = Decimal::tryParse(text.substr(space + 1));
    if (!b)
        return 0;
    auto sum = attempt([&] { return *a + *b; });
    check(sum == attempt([&] { return *b + *a; }), "a + b == b + a");
    auto difference = attempt([&] { return *a - *b; });
    auto negated = attempt([&] { return -(*b - *a); });
    check(difference == negated, "a - b == -(b - a)");
    auto product = attempt([&] { return *a * *b; });
    check(product == attempt([&] { return *b * *a; }), "a * b == b * a");
    // A sum at the operands' own scale was not rounded: it is exact.
    if (sum && a->scale() == b->scale() && sum->scale() == a->scale())
        check(attempt([&] { return *sum - *b; }) == *a, "same scales add exactly");
    attempt([&] { return *a / *b; });
    if (difference)
        check((*a <=> *b) == (*difference <=> Decimal()), "order agrees with a - b");
    return 0;
}

}  // namespace sa::fuzz

SA_FUZZ_ENTRY(decimal)
