// Views that read some fields only, and views refiltered per master record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "company_fixture.h"
#include "data/view.h"

namespace sa::data {
namespace {

using test::CompanyTest;

class ViewReadsTest : public CompanyTest {
  protected:
    // Customers 1..n, alpha codes descending with the number so that the
    // alpha order is not the number order, in two groups.
    void customers(int n) {
        Buffer& cgr = buffer("CUSGROUP");
        for (const char* code : {"G1", "G2"}) {
            cgr.clear();
            cgr.setText(field("CGR:CGRCODE"), code);
            cgr.setText(field("CGR:DESC"), std::string("Group ") + code);
            ASSERT_EQ(cgr.insert(), Result::Ok) << cgr.lastError();
        }
        Buffer& cus = buffer("CUSTOMER");
        for (int i = 1; i <= n; ++i) {
            cus.clear();
            cus.setNumber(field("CUS:CUSNO"), i);
            cus.setText(field("CUS:ALPHA"), "A" + std::to_string(10000 - i));
            cus.setText(field("CUS:NAME"), "Name " + std::to_string(i));
            cus.setText(field("CUS:CGRCODE"), i % 2 ? "G1" : "G2");
            cus.setDecimal(field("CUS:YTDAMT"), Decimal(i));
            cus.setDecimal(field("CUS:NET_P01"), Decimal(i * 2));
            ASSERT_EQ(cus.insert(), Result::Ok) << cus.lastError();
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, ViewReadsTest, test::allStores(), test::storeName);

TEST_P(ViewReadsTest, OnlyTheNamedFieldsAndTheOrderAreRead) {
    const int n = 150;  // more than one page
    customers(n);
    Buffer& cus = buffer("CUSTOMER");
    Buffer& cgr = buffer("CUSGROUP");
    // Values left in the buffers never show through the fields not read.
    cus.setDecimal(field("CUS:NET_P01"), Decimal(99));
    cgr.setText(field("CGR:DESC"), "stale");
    ViewSpec spec{.primary = file("CUSTOMER"),
                  .order = key("CUS:ALPHA_KEY"),
                  .joins = {field("CGR:CGRCODE")},
                  .reads = {field("CUS:NAME"), field("CUS:YTDAMT")}};
    View view(std::move(spec));
    int rows = 0;
    while (view.next() == Result::Ok) {
        int number = n - rows;  // the alpha order
        SCOPED_TRACE(number);
        EXPECT_EQ(cus.text(field("CUS:NAME")), "Name " + std::to_string(number));
        EXPECT_EQ(cus.decimal(field("CUS:YTDAMT")), Decimal(number));
        EXPECT_EQ(cus.text(field("CUS:ALPHA")), "A" + std::to_string(10000 - number));
        EXPECT_EQ(cus.number(field("CUS:CUSNO")), 0);
        EXPECT_EQ(cus.decimal(field("CUS:NET_P01")), Decimal(0));
        EXPECT_EQ(cus.text(field("CUS:CGRCODE")), "");
        // A joined file none of whose fields is named is read whole.
        EXPECT_EQ(cgr.text(field("CGR:DESC")), std::string("Group ") + (number % 2 ? "G1" : "G2"));
        EXPECT_TRUE(cus.partial());
        EXPECT_FALSE(cgr.partial());
        ++rows;
    }
    EXPECT_EQ(rows, n);
}

TEST_P(ViewReadsTest, ABufferReadInPartIsNeverWritten) {
    customers(3);
    Buffer& cus = buffer("CUSTOMER");
    View view(
        {.primary = file("CUSTOMER"), .order = key("CUS:CUSNO_KEY"), .reads = {field("CUS:NAME")}});
    ASSERT_EQ(view.next(), Result::Ok);
    std::int64_t row = cus.rowId();
    EXPECT_NE(row, 0);
    EXPECT_THROW(cus.update(), DataError);
    cus.setNumber(field("CUS:CUSNO"), 4);
    EXPECT_THROW(cus.insert(), DataError);
    // The record as stored is untouched: read whole, it writes again.
    cus.clear();
    cus.setNumber(field("CUS:CUSNO"), 1);
    ASSERT_EQ(cus.tryFetch(key("CUS:CUSNO_KEY")), Result::Ok);
    EXPECT_FALSE(cus.partial());
    EXPECT_EQ(cus.decimal(field("CUS:NET_P01")), Decimal(2));
    cus.setText(field("CUS:NAME"), "Renamed");
    EXPECT_EQ(cus.update(), Result::Ok) << cus.lastError();
    cus.clear();
    cus.setNumber(field("CUS:CUSNO"), 4);
    EXPECT_EQ(cus.insert(), Result::Ok) << cus.lastError();
}

TEST_P(ViewReadsTest, ARefilteredViewReadsTheNewRecordsOnly) {
    customers(300);
    Buffer& cus = buffer("CUSTOMER");
    View view({.primary = file("CUSTOMER"),
               .order = key("CUS:CUSNO_KEY"),
               .filter = {equals(field("CUS:CGRCODE"), std::string("G1"))},
               .reads = {field("CUS:CUSNO")}});
    struct Case {
        std::vector<Condition> filter;
        int first, count, step;
    };
    const Case cases[] = {
        {{equals(field("CUS:CGRCODE"), std::string("G2"))}, 2, 150, 2},
        {{equals(field("CUS:CGRCODE"), std::string("G1"))}, 1, 150, 2},
        {{equals(field("CUS:CGRCODE"), std::string("G1")), atLeast(field("CUS:CUSNO"), 291)},
         291,
         5,
         2},
        // Another shape of SQL: no whole number equals 1.5.
        {{equals(field("CUS:YTDAMT"), Decimal::parse("1.5"))}, 0, 0, 0},
        {{equals(field("CUS:CGRCODE"), std::string("G3"))}, 0, 0, 0},
        {{equals(field("CUS:CUSNO"), std::int64_t{7})}, 7, 1, 1},
    };
    ASSERT_EQ(view.next(), Result::Ok);  // part-way through the first filter
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        view.refilter(c.filter);
        std::vector<int> got;
        while (view.next() == Result::Ok)
            got.push_back(cus.number(field("CUS:CUSNO")));
        std::vector<int> want;
        for (int i = 0; i < c.count; ++i)
            want.push_back(c.first + i * c.step);
        EXPECT_EQ(got, want);
    }
}

TEST_P(ViewReadsTest, AReadFieldOfAFileNotInTheViewIsRefused) {
    EXPECT_THROW(View({.primary = file("CUSTOMER"),
                       .order = key("CUS:CUSNO_KEY"),
                       .reads = {field("PRO:PROCODE")}}),
                 DataError);
}

}  // namespace
}  // namespace sa::data
