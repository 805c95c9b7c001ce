// Views sorted on fields that no key holds: every record once, in the
// fields' order with ties in insertion order, across many pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "company_fixture.h"
#include "data/view.h"

namespace sa::data {
namespace {

using test::CompanyTest;

// Checks that a view with sortBy returns its records in that order and not in that of its key. The
// test keeps its own copy of each customer in insertion order, stable-sorts it for each case and
// compares the numbers one by one. The copy has to be filled in step with the inserts, since its
// order decides how ties must fall.
class ViewSortTest : public CompanyTest {};
INSTANTIATE_TEST_SUITE_P(Stores, ViewSortTest, test::allStores(), test::storeName);

TEST_P(ViewSortTest, SortedOnGroupAndAlphaAcrossPages) {
    struct Row {
        int number;
        std::string group, alpha;
    };
    std::vector<Row> rows;
    Buffer& cus = buffer("CUSTOMER");
    // More records than the largest page, and many ties on both fields.
    for (int i = 0; i < 20000; ++i) {
        // Numbers fall from 100000 to 80001, so ties in insertion order run against the number key
        // and a view that broke ties by number would fail. Three groups and five alphas make 15
        // pairs, over 1300 records each.
        Row row{100000 - i, std::string(1, static_cast<char>('A' + i % 3)),
                std::string(1, static_cast<char>('a' + (i * 7) % 5))};
        cus.clear();
        cus.setNumber(field("CUS:CUSNO"), row.number);
        cus.setText(field("CUS:CGRCODE"), row.group);
        cus.setText(field("CUS:ALPHA"), row.alpha);
        cus.setDecimal(field("CUS:YTDQTY"), Decimal(i % 4));
        ASSERT_EQ(cus.insert(), Result::Ok) << cus.lastError();
        rows.push_back(row);
    }
    struct Case {
        const char* name;
        std::vector<const char*> sortBy;
        bool onlyWithQuantity;
    };
    const Case cases[] = {
        {"group, alpha", {"CUS:CGRCODE", "CUS:ALPHA"}, false},
        {"group, number, filtered", {"CUS:CGRCODE", "CUS:CUSNO"}, true},
        {"alpha", {"CUS:ALPHA"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> want;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The same test as the view's filter, as the quantity stored is i % 4; 15000 of the
            // 20000 records remain.
            if (!c.onlyWithQuantity || i % 4 > 0)
                want.push_back(rows[i]);
        }
        // Keys are compared as text, so a number gets 1000000 added to make all seven digits long:
        // 80001 becomes 1080001 and sorts before 1100000, whereas plain "100000" would sort before
        // "80001".
        auto keyOf = [&](const Row& r) {
            std::vector<std::string> key;
            for (const char* f : c.sortBy) {
                std::string name = f;
                if (name == "CUS:CGRCODE")
                    key.push_back(r.group);
                else if (name == "CUS:ALPHA")
                    key.push_back(r.alpha);
                else
                    key.push_back(std::to_string(1000000 + r.number));
            }
            return key;
        };
        std::stable_sort(want.begin(), want.end(),
                         [&](const Row& a, const Row& b) { return keyOf(a) < keyOf(b); });
        ViewSpec spec{.primary = file("CUSTOMER"), .order = key("CUS:CUSNO_KEY")};
        for (const char* f : c.sortBy)
            spec.sortBy.push_back(field(f));
        if (c.onlyWithQuantity)
            spec.filter.push_back(greaterThan(field("CUS:YTDQTY"), std::int64_t{0}));
        View view(std::move(spec));
        std::vector<int> got;
        while (view.next() == Result::Ok)
            got.push_back(buffer("CUSTOMER").number(field("CUS:CUSNO")));
        // Stops on a wrong count, since the loop below indexes both lists by the size of one.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i].number) << "at " << i;
    }
}

TEST_P(ViewSortTest, ASortFieldOfAnotherFileIsRefused) {
    ViewSpec spec{.primary = file("CUSTOMER"), .order = key("CUS:CUSNO_KEY")};
    // The spec accepts the field; building the view from it is what throws.
    spec.sortBy.push_back(field("PRO:PROCODE"));
    EXPECT_THROW(View{std::move(spec)}, DataError);
}

}  // namespace
}  // namespace sa::data
