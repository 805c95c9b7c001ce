/*
 * Checks how analysis records of one year and kind are summed into control totals, and how those
 * totals reach their named fields. Records go into an accumulator through add, which requires that
 * belongs would accept them, and finish then yields either the totals or an overflow. From the
 * totals, controlFields makes a list of names and values, while assignTo writes them into a
 * ControlTotals. The tests build their records with shared helpers and compare amounts as exact
 * decimal text.
 */
#include "update/control_totals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sa::update {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

// Only the year, type and number vary between the tests; the other three key parts are fixed, so a
// belongs result can turn only on the year or type.
AnalysisRecord record(const char* eoy, const char* type, std::int32_t number) {
    return AnalysisRecord::withKey({eoy, type, number, "G", "P", "PG"});
}

TEST(ControlTotals, FieldNames) {
    std::vector<std::string> names;
    for (Kind kind : {Kind::Sales, Kind::Purchases}) {
        for (TotalScope scope : {TotalScope::TY, TotalScope::MTD}) {
            for (Measure m : kMeasures)
                names.emplace_back(controlTotalField(kind, scope, m));
        }
    }
    // The order is part of the expectation: sales before purchases, year before month, and
    // measures in the order of kMeasures. Cost is the one measure whose ending depends on the
    // kind, COS for sales but COP for purchases.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "TY_SALES_QTY",  "TY_SALES_AMT",  "TY_SALES_NET",  "TY_SALES_DIS",
                         "TY_SALES_COS",  "MTD_SALES_QTY", "MTD_SALES_AMT", "MTD_SALES_NET",
                         "MTD_SALES_DIS", "MTD_SALES_COS", "TY_PURCH_QTY",  "TY_PURCH_AMT",
                         "TY_PURCH_NET",  "TY_PURCH_DIS",  "TY_PURCH_COP",  "MTD_PURCH_QTY",
                         "MTD_PURCH_AMT", "MTD_PURCH_NET", "MTD_PURCH_DIS", "MTD_PURCH_COP"}));
}

TEST(ControlTotals, EachFieldIsItsOwnMember) {
    ControlTotals control;
    // A set drops repeated addresses, so two combinations that shared a member would leave fewer
    // than 2 x 2 x 5 = 20 entries.
    std::set<const Decimal*> seen;
    for (Kind kind : {Kind::Sales, Kind::Purchases}) {
        for (TotalScope scope : {TotalScope::TY, TotalScope::MTD}) {
            for (Measure m : kMeasures)
                seen.insert(&control.field(kind, scope, m));
        }
    }
    EXPECT_EQ(seen.size(), 20u);
    // The count alone would still pass if two members were swapped, so a few combinations are
    // pinned to their exact member, including cost to COP.
    EXPECT_EQ(&control.field(Kind::Sales, TotalScope::TY, Measure::QTY), &control.TY_SALES_QTY);
    EXPECT_EQ(&control.field(Kind::Sales, TotalScope::MTD, Measure::COS), &control.MTD_SALES_COS);
    EXPECT_EQ(&control.field(Kind::Purchases, TotalScope::TY, Measure::COS), &control.TY_PURCH_COP);
    EXPECT_EQ(&control.field(Kind::Purchases, TotalScope::MTD, Measure::NET),
              &control.MTD_PURCH_NET);
}

TEST(ControlTotals, YearAndMonthFromEveryRecordOfTheYearAndKind) {
    ControlTotalsAccumulator sales(Kind::Sales, "202506", 3);
    AnalysisRecord a = record("202506", "C", 1);
    AnalysisRecord b = record("202506", "C", 2);
    for (Measure m : kMeasures) {
        // The year sums the buckets of both records: 10.00 + 2.50 - 1.25 + 100.01 = 111.26. The
        // month takes only bucket 3, the period given to the accumulator: 2.50 - 1.25 = 1.25.
        a.buckets(m)[1] = d("10.00");
        a.buckets(m)[3] = d("2.50");
        b.buckets(m)[3] = d("-1.25");
        b.buckets(m)[12] = d("100.01");
    }
    EXPECT_FALSE(sales.belongs(record("202406", "C", 1)));
    EXPECT_FALSE(sales.belongs(record("202506", "S", 1)));
    // The year text must match exactly; a blank-padded form of the same year is refused.
    EXPECT_FALSE(sales.belongs(record("202506  ", "C", 1)));
    ASSERT_TRUE(sales.belongs(a));
    sales.add(a);
    sales.add(b);
    EXPECT_EQ(sales.records(), 2u);
    ControlTotalsResult result = sales.finish();
    ASSERT_TRUE(result.totals.has_value());
    ASSERT_FALSE(result.overflow.has_value());
    for (Measure m : kMeasures) {
        SCOPED_TRACE(measureStem(m));
        EXPECT_EQ(result.totals->year[m].toString(), "111.26");
        EXPECT_EQ(result.totals->month[m].toString(), "1.25");
    }
    auto fields = controlFields(*result.totals);
    // The list holds the five year fields first and then the five month fields, so index 0 is the
    // year quantity and index 9 the month cost.
    EXPECT_EQ(fields[0].name, "TY_SALES_QTY");
    EXPECT_EQ(fields[0].value.toString(), "111.26");
    EXPECT_EQ(fields[9].name, "MTD_SALES_COS");
    EXPECT_EQ(fields[9].value.toString(), "1.25");

    ControlTotals control;
    control.TY_PURCH_AMT = d("5.00");
    assignTo(control, *result.totals);
    EXPECT_EQ(control.TY_SALES_NET.toString(), "111.26");
    EXPECT_EQ(control.MTD_SALES_DIS.toString(), "1.25");
    EXPECT_EQ(control.TY_PURCH_AMT.toString(), "5.00");  // the other kind stays
}

TEST(ControlTotals, NoRecordsGiveZeros) {
    // Without a single add, finish still returns totals rather than an empty result, so a year
    // without records gives zero fields.
    ControlTotalsResult result = ControlTotalsAccumulator(Kind::Purchases, "202506", 1).finish();
    ASSERT_TRUE(result.totals.has_value());
    auto fields = controlFields(*result.totals);
    EXPECT_EQ(fields[4].name, "TY_PURCH_COP");
    for (const ControlField& field : fields)
        EXPECT_TRUE(field.value.isZero()) << field.name;
}

TEST(ControlTotals, PeriodOutsideTheYearLeavesTheMonthAtZero) {
    // An out-of-range period matches no month bucket and is accepted without an abort. The year
    // total does not depend on the period, so it still picks up the 4.00 from bucket 12.
    for (int period : {0, 13, 255}) {
        SCOPED_TRACE(period);
        ControlTotalsAccumulator totals(Kind::Sales, "202506", period);
        AnalysisRecord a = record("202506", "C", 1);
        a.AMT[12] = d("4.00");
        totals.add(a);
        ControlTotalsResult result = totals.finish();
        ASSERT_TRUE(result.totals.has_value());
        EXPECT_EQ(result.totals->year[Measure::AMT].toString(), "4.00");
        EXPECT_TRUE(result.totals->month[Measure::AMT].isZero());
    }
}

// Overflow is reported by finish, not by add, and leaves totals empty. In the first two cases year
// and month both reach 1200000000.00, yet the year field is the one named, so the year is reported
// ahead of the month.
TEST(ControlTotals, ATotalTooLarge) {
    struct Case {
        const char* name;
        Kind kind;
        Measure measure;
        int monthBucket;  // where the second record's negative half goes
        TotalScope scope;
        const char* field;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {"sales year gross", Kind::Sales, Measure::AMT, 0, TotalScope::TY, "CTL:TY_SALES_AMT",
              "Control total too large: Sales gross"},
             {"purchase year cost", Kind::Purchases, Measure::COS, 0, TotalScope::TY,
              "CTL:TY_PURCH_COP", "Control total too large: Purchases cost"},
             {"sales month only", Kind::Sales, Measure::QTY, 4, TotalScope::MTD,
              "CTL:MTD_SALES_QTY", "Control total too large: Sales quantity"},
         }) {
        SCOPED_TRACE(c.name);
        // The type must come from the kind under test, because add aborts on a record of another
        // kind.
        std::string type(analysisType(c.kind));
        ControlTotalsAccumulator totals(c.kind, "202506", 3);
        // Both records get the same buckets. With monthBucket 0 there is no negative amount. With
        // 4, each record nets to zero over the year, while bucket 3 alone reaches 2 x 600000000.00
        // = 1200000000.00.
        for (std::int32_t number : {1, 2}) {
            AnalysisRecord a = record("202506", type.c_str(), number);
            a.buckets(c.measure)[3] = d("600000000.00");
            // A month total can overflow while the year cancels out.
            if (c.monthBucket != 0)
                a.buckets(c.measure)[c.monthBucket] = d("-600000000.00");
            totals.add(a);
        }
        ControlTotalsResult result = totals.finish();
        EXPECT_FALSE(result.totals.has_value());
        ASSERT_TRUE(result.overflow.has_value());
        EXPECT_EQ(result.overflow->scope, c.scope);
        EXPECT_EQ(result.overflow->measure, c.measure);
        // The message names only kind and measure; the field name is what tells a year overflow
        // from a month overflow.
        EXPECT_EQ(result.overflow->field(), c.field);
        EXPECT_EQ(result.overflow->message(), c.message);
    }
}

// A mismatched record ends the process instead of being skipped, so callers need to ask belongs
// before add.
TEST(ControlTotalsDeathTest, RecordOfAnotherKind) {
    ControlTotalsAccumulator totals(Kind::Sales, "202506", 1);
    EXPECT_DEATH(totals.add(record("202506", "S", 1)), "another year or kind");
}

}  // namespace
}  // namespace sa::update
