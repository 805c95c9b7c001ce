// Views that read some fields only, and views refiltered per master record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "company_fixture.h"
#include "data/view.h"

namespace sa::data {
namespace {

using test::CompanyTest;

// Checks what a view leaves in the shared file buffers when it reads only some fields, when its
// filter is replaced midway, and when it adds up fields of each row. A test inserts records
// through the buffers, then opens a view over the same ones, so next() replaces what the inserts
// left there and the assertions look mostly at the buffers. Values are derived from the customer
// number, which lets a test work out what a row must hold from that number.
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
            // The difference stays four digits long for numbers 1 to 9000, so text order is the
            // reverse of number order: customer 1 gets A9999, customer 150 gets A9850 and sorts
            // first.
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
        // Row 0 is customer 150 and row 149 is customer 1.
        int number = n - rows;  // the alpha order
        SCOPED_TRACE(number);
        EXPECT_EQ(cus.text(field("CUS:NAME")), "Name " + std::to_string(number));
        EXPECT_EQ(cus.decimal(field("CUS:YTDAMT")), Decimal(number));
        // Not named in the reads, yet filled, because the view is ordered on it. The number, the
        // bucket and the group code below stay blank, even though the right group record is
        // joined: a caller that needs them must name them.
        EXPECT_EQ(cus.text(field("CUS:ALPHA")), "A" + std::to_string(10000 - number));
        EXPECT_EQ(cus.number(field("CUS:CUSNO")), 0);
        EXPECT_EQ(cus.decimal(field("CUS:NET_P01")), Decimal(0));
        EXPECT_EQ(cus.text(field("CUS:CGRCODE")), "");
        // A joined file none of whose fields is named is read whole.
        EXPECT_EQ(cgr.text(field("CGR:DESC")), std::string("Group ") + (number % 2 ? "G1" : "G2"));
        // Being partial is a state of each buffer, not of the view.
        EXPECT_TRUE(cus.partial());
        EXPECT_FALSE(cgr.partial());
        ++rows;
    }
    // The loop stops at any result but Ok, so only the count shows that it reached the last row.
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
    // Customers 1 to 3 exist, so number 4 is free and a duplicate cannot be what stops the insert.
    // Setting a field does not make the buffer whole again.
    cus.setNumber(field("CUS:CUSNO"), 4);
    EXPECT_THROW(cus.insert(), DataError);
    // The record as stored is untouched: read whole, it writes again.
    cus.clear();
    cus.setNumber(field("CUS:CUSNO"), 1);
    // A fetch by key reads the whole record and ends the partial state. The bucket is still 1 * 2
    // = 2; a write from the partly read buffer would have put a blank there.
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
    // The filter is on the group code while only the number is read: a condition may use a field
    // that the reads leave out.
    View view({.primary = file("CUSTOMER"),
               .order = key("CUS:CUSNO_KEY"),
               .filter = {equals(field("CUS:CGRCODE"), std::string("G1"))},
               .reads = {field("CUS:CUSNO")}});
    // The numbers expected are first, first + step and so on, count of them; a count of 0 means no
    // rows.
    struct Case {
        std::vector<Condition> filter;
        int first, count, step;
    };
    // The cases share one view, so each also tests the change from the one before: other values,
    // one condition more, another field, and a filter that finds rows after two that found none.
    // From 291 up, the odd numbers to 300 are 291, 293, 295, 297 and 299, hence 5.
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
    // Customer 1 is read and the rest of G1 is left pending. Rows kept from that read would show
    // up as odd numbers in the first case, which wants 2, 4 and so on to 300.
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
TEST_P(ViewReadsTest, SumsAddUpTheFieldsOfEachRow) {
    // Twelve buckets of both signs, up to the largest a field holds; more
    // rows than the first page, in key order and sorted.
    const std::vector<FieldId> net = [] {
        std::vector<FieldId> fields;
        for (const char* f : {"CUS:NET_P01", "CUS:NET_P02", "CUS:NET_P03", "CUS:NET_P04",
                              "CUS:NET_P05", "CUS:NET_P06", "CUS:NET_P07", "CUS:NET_P08",
                              "CUS:NET_P09", "CUS:NET_P10", "CUS:NET_P11", "CUS:NET_P12"})
            fields.push_back(field(f));
        return fields;
    }();
    // A second list, of another length, shows that each sum is found by the list it was asked
    // with.
    const std::vector<FieldId> two = {field("CUS:YTDAMT"), field("CUS:LYRAMT")};
    const int n = 100;
    Buffer& cus = buffer("CUSTOMER");
    const Decimal largest = Decimal::parse("999999999.99");
    // One element more than there are customers, so that the customer number is the index; element
    // 0 stays unused.
    std::vector<Decimal> want(n + 1), wantTwo(n + 1);
    for (int i = 1; i <= n; ++i) {
        cus.clear();
        cus.setNumber(field("CUS:CUSNO"), i);
        cus.setText(field("CUS:ALPHA"), "A" + std::to_string(1000 - i));
        for (std::size_t p = 0; p < net.size(); ++p) {
            // Customer 7 gets 7.00, 7.01 and so on to 7.09, then 7.00 and 7.01 again, as p % 10
            // keeps the text at two decimals. Every tenth customer has the largest amount in all
            // twelve.
            Decimal v = i % 10 == 0
                            ? largest
                            : Decimal::parse(std::to_string(i) + ".0" + std::to_string(p % 10));
            // Four of any customer's twelve buckets turn negative. For customer 10 that leaves
            // eight less four of the largest, 3999999999.96, so a sum must hold more than a single
            // field can.
            if ((i + static_cast<int>(p)) % 3 == 0)
                v = Decimal() - v;
            cus.setDecimal(net[p], v);
            want[static_cast<std::size_t>(i)] += v;
        }
        cus.setDecimal(field("CUS:YTDAMT"), Decimal(i));
        cus.setDecimal(field("CUS:LYRAMT"), Decimal::parse("-0.01"));
        wantTwo[static_cast<std::size_t>(i)] = Decimal(i) + Decimal::parse("-0.01");
        ASSERT_EQ(cus.insert(), Result::Ok) << cus.lastError();
    }
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted on alpha" : "in number order");
        // net[5] is both read and summed: it must appear in the buffer and still count in the sum.
        ViewSpec spec{.primary = file("CUSTOMER"),
                      .order = key("CUS:CUSNO_KEY"),
                      .reads = {field("CUS:CUSNO"), net[5]},
                      .sums = {net, two}};
        if (sorted)
            spec.sortBy = {field("CUS:ALPHA")};
        View view(std::move(spec));
        int rows = 0;
        while (view.next() == Result::Ok) {
            const int number = cus.number(field("CUS:CUSNO"));
            // The number is used as an index below, so a blank one has to stop the test here.
            ASSERT_GE(number, 1);
            EXPECT_EQ(view.sum(net), want[static_cast<std::size_t>(number)]) << number;
            EXPECT_EQ(view.sum(two), wantTwo[static_cast<std::size_t>(number)]) << number;
            // The fields summed and not read stay blank.
            EXPECT_EQ(cus.decimal(net[0]), Decimal()) << number;
            EXPECT_NE(cus.decimal(net[5]), Decimal()) << number;
            EXPECT_EQ(number, sorted ? n - rows : rows + 1);
            ++rows;
        }
        EXPECT_EQ(rows, n);
    }
}

TEST_P(ViewReadsTest, ASumOfAJoinedFileWithoutARecordIsZero) {
    Buffer& ans = buffer("ANALYSIS");
    Buffer& cus = buffer("CUSTOMER");
    cus.clear();
    cus.setNumber(field("CUS:CUSNO"), 1);
    cus.setDecimal(field("CUS:NET_P01"), Decimal(5));
    cus.setDecimal(field("CUS:NET_P02"), Decimal::parse("-1.25"));
    ASSERT_EQ(cus.insert(), Result::Ok) << cus.lastError();
    // Two analysis records, but only customer 1 exists, so the join finds nothing for the second.
    for (int number : {1, 2}) {
        ans.clear();
        ans.setText(field("ANS:EOY"), "202406");
        ans.setText(field("ANS:TYPE"), "C");
        ans.setNumber(field("ANS:SUPCUSNO"), number);
        ASSERT_EQ(ans.insert(), Result::Ok) << ans.lastError();
    }
    const std::vector<FieldId> sum = {field("CUS:NET_P01"), field("CUS:NET_P02")};
    View view({.primary = file("ANALYSIS"),
               .order = key("ANS:ANALYSIS_KEY"),
               .joins = {field("CUS:CUSNO")},
               .reads = {field("ANS:SUPCUSNO")},
               .sums = {sum}});
    ASSERT_EQ(view.next(), Result::Ok);
    EXPECT_EQ(view.sum(sum), Decimal::parse("3.75"));
    ASSERT_EQ(view.next(), Result::Ok);
    // The row without a customer is still returned, and its sum is zero, not the 3.75 (5 - 1.25)
    // of the row before.
    EXPECT_EQ(ans.number(field("ANS:SUPCUSNO")), 2);
    EXPECT_EQ(view.sum(sum), Decimal());
    EXPECT_EQ(view.next(), Result::End);
}

TEST_P(ViewReadsTest, ASumOfFieldsThatDoNotAddUpIsRefused) {
    customers(1);
    // Where a list has two fields the first is a valid amount, so the second is what gets it
    // refused. The constructor throws, before any row is read.
    const std::vector<std::vector<FieldId>> refused = {
        {},                                          // nothing to add
        {field("CUS:NET_P01"), field("CUS:NAME")},   // a text
        {field("CUS:NET_P01"), field("CUS:CUSNO")},  // a whole number
        {field("CUS:NET_P01"), field("INL:PRICE")},  // a file the view does not join
    };
    for (const std::vector<FieldId>& sum : refused)
        EXPECT_THROW(
            View({.primary = file("CUSTOMER"), .order = key("CUS:CUSNO_KEY"), .sums = {sum}}),
            DataError);
    const std::vector<FieldId> asked = {field("CUS:NET_P01")};
    View view({.primary = file("CUSTOMER"), .order = key("CUS:CUSNO_KEY"), .sums = {asked}});
    ASSERT_EQ(view.next(), Result::Ok);
    EXPECT_EQ(view.sum(asked), Decimal(2));
    // An amount of the right file, but not a sum the view was built with: sum() answers only for
    // lists given in the spec.
    const std::vector<FieldId> other = {field("CUS:NET_P02")};
    EXPECT_THROW(view.sum(other), DataError);
}

}  // namespace sa::data
