// Keyed reads against a naive reference: a sorted set of (key, row id)
// tuples, where Next is the smallest tuple above the last one read and
// Previous the largest below it, whatever was written in between.
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "company_fixture.h"
#include "data/record.h"

namespace sa::data {
namespace {

using Tuple = std::pair<std::int32_t, std::int64_t>;  // INL:INHNO, row id

class KeysetReference : public test::CompanyTest {};

INSTANTIATE_TEST_SUITE_P(Stores, KeysetReference, test::allStores(), test::storeName);

TEST_P(KeysetReference, RandomReadsAndRewritesMatchTheReference) {
    const FieldId INHNO = field("INL:INHNO");
    const KeyId BY_INHNO = key("INL:INHNO_KEY");
    Buffer& inl = buffer(INHNO.file);
    std::set<Tuple> model;
    std::mt19937 random(20240701);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // New records come through another buffer, as another procedure's would.
    Buffer writer(INHNO.file);
    auto insert = [&] {
        writer.clear();
        writer.setNumber(INHNO, pick(12));
        ASSERT_EQ(writer.insert(), Result::Ok);
        model.insert({writer.number(INHNO), writer.rowId()});
    };
    for (int i = 0; i < 400; ++i)
        insert();
    inl.clear();
    inl.position(BY_INHNO);

    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    Tuple last{0, kMin};
    bool fresh = true;  // positioned, nothing read yet: equal keys count
    bool haveRecord = false;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        int action = pick(100);
        if (action < 8) {  // position at a key value
            std::int32_t at = pick(14) - 1;
            inl.clear();
            inl.setNumber(INHNO, at);
            inl.position(BY_INHNO);
            last = {at, kMin};
            fresh = true;
            haveRecord = false;
            continue;
        }
        if (action < 20 && haveRecord) {  // rewrite the record just read
            std::int32_t moved = pick(12);
            model.erase({inl.number(INHNO), inl.rowId()});
            inl.setNumber(INHNO, moved);
            ASSERT_EQ(inl.update(), Result::Ok);
            model.insert({moved, inl.rowId()});
            continue;
        }
        if (action < 25) {
            insert();
            continue;
        }
        bool forward = action < 65;
        std::optional<Tuple> expected;
        if (forward) {
            Tuple from = fresh ? Tuple{last.first, kMin} : last;
            auto it = fresh ? model.lower_bound(from) : model.upper_bound(from);
            if (it != model.end())
                expected = *it;
        } else {
            Tuple from = fresh ? Tuple{last.first, kMax} : last;
            auto it = fresh ? model.upper_bound(from) : model.lower_bound(from);
            if (it != model.begin())
                expected = *std::prev(it);
        }
        Result r = forward ? inl.next() : inl.previous();
        if (!expected) {
            EXPECT_EQ(r, Result::End);
            continue;
        }
        ASSERT_EQ(r, Result::Ok);
        EXPECT_EQ(inl.number(INHNO), expected->first);
        EXPECT_EQ(inl.rowId(), expected->second);
        last = *expected;
        fresh = false;
        haveRecord = true;
    }
}

}  // namespace
}  // namespace sa::data
