// Views whose filter bounds the first field of their key, read across many
// pages: every record in the range once, in key order, either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "company_fixture.h"
#include "data/view.h"

namespace sa::data {
namespace {

using test::CompanyTest;

// Checks range reads against a list worked out without the store. The test fills two files with
// the same codes, one read by an ascending key and one by a descending key. For each case it picks
// the expected codes with holds(), sorts them in key direction, and compares them with what a View
// with the same bounds delivers.
class ViewRangeTest : public CompanyTest {};
INSTANTIATE_TEST_SUITE_P(Stores, ViewRangeTest, test::allStores(), test::storeName);

// The zero padding makes text order equal number order: 40 gives "C00040", which sorts before
// "C02900". Without it "C40" would come after "C2900".
std::string code(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "C%05d", i);
    return text;
}

struct Bound {
    Compare compare;
    int at;  // the code's number; -1: no bound
};

// States the filter's meaning a second time, independently of the View, on plain strings. A
// negative at lets each value through whatever compare says; a comparison not listed counts as
// equality.
bool holds(const std::string& value, const Bound& b) {
    if (b.at < 0)
        return true;
    const std::string limit = code(b.at);
    switch (b.compare) {
        case Compare::Greater:
            return value > limit;
        case Compare::GreaterOrEqual:
            return value >= limit;
        case Compare::Less:
            return value < limit;
        case Compare::LessOrEqual:
            return value <= limit;
        default:
            return value == limit;
    }
}

TEST_P(ViewRangeTest, ABoundOnTheKeysFirstFieldReadsEachRecordOnceInOrder) {
    // More records than several pages, inserted out of key order.
    constexpr int kRecords = 3000;
    std::vector<std::string> codes;
    Buffer& pro = buffer("PRODUCT");
    Buffer& period = buffer("ANPERIOD");
    for (int i = 0; i < kRecords; ++i) {
        // 7919 shares no factor with 3000, so the products modulo 3000 give each number from 0 to
        // 2999 exactly once, in scattered order: 0, 1919, 838 and so on. A repeated code would be
        // refused as a duplicate.
        const std::string c = code((i * 7919) % kRecords);
        pro.clear();
        pro.setText(field("PRO:PROCODE"), c);
        ASSERT_EQ(pro.insert(), Result::Ok) << pro.lastError();
        period.clear();
        period.setText(field("ANP:EOY"), c);
        ASSERT_EQ(period.insert(), Result::Ok) << period.lastError();
        codes.push_back(c);
    }
    struct Case {
        const char* name;
        const char* key;
        // low is the bound where the read starts and high the one where it ends, in key direction.
        // On the descending key low is therefore the upper limit: below 2998 and from 7 on reads
        // C02997 down to C00007, 2991 records.
        Bound low, high;
    };
    const Case cases[] = {
        {"from a code", "PRO:PROCODE_KEY", {Compare::GreaterOrEqual, 40}, {Compare::Less, -1}},
        {"after a code, up to one",
         "PRO:PROCODE_KEY",
         {Compare::Greater, 3},
         {Compare::LessOrEqual, 2900}},
        {"below the first code",
         "PRO:PROCODE_KEY",
         {Compare::GreaterOrEqual, 0},
         {Compare::Less, 2999}},
        {"descending, up to a code",
         "ANP:EOYD_KEY",
         {Compare::LessOrEqual, 2500},
         {Compare::Greater, -1}},
        {"descending, below one, from one",
         "ANP:EOYD_KEY",
         {Compare::Less, 2998},
         {Compare::GreaterOrEqual, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool descending = std::string(c.key) == "ANP:EOYD_KEY";
        const FieldId codeField = field(descending ? "ANP:EOY" : "PRO:PROCODE");
        std::vector<std::string> want;
        for (const std::string& value : codes)
            if (holds(value, c.low) && holds(value, c.high))
                want.push_back(value);
        std::sort(want.begin(), want.end());
        if (descending)
            std::reverse(want.begin(), want.end());

        ViewSpec spec{.primary = codeField.file, .order = key(c.key)};
        // An absent bound is left out of the filter altogether, so the view then runs to the end
        // of the key.
        for (const Bound& b : {c.low, c.high})
            if (b.at >= 0)
                spec.filter.push_back({codeField, b.compare, code(b.at)});
        View view(std::move(spec));
        std::vector<std::string> got;
        while (view.next() == Result::Ok)
            got.emplace_back(buffer(codeField.file).text(codeField));
        // Comparing whole lists catches a record skipped or read twice where one page ends and the
        // next begins, as well as a wrong order.
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace sa::data
