/*
 * Checks the analysis record by itself, with no company file: bucket names, key order and the
 * adding of a delta. key() and delta() build small inputs, and addInto is judged both by its
 * returned overflow, empty on success, and by the buckets afterwards. Buckets count periods from 1
 * to 12 and take values up to 999999999.99 either way.
 */
#include "update/analysis_record.h"
#include "update/posting_sums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sa::update {
namespace {

Decimal d(const char* text) {
    return Decimal::parse(text);
}

AnalysisKey key(const char* procode = "WIDGET") {
    return AnalysisKey{"202506", "C", 42, "RET", procode, "HW"};
}

// Puts the same amount into every measure, so one loop over kMeasures can check them all.
AnalysisDelta delta(int period, const char* each) {
    AnalysisDelta delta{key(), period, {}};
    for (Measure m : kMeasures)
        delta.values[m] = d(each);
    return delta;
}

TEST(AnalysisRecord, FieldNamesOfTheBuckets) {
    EXPECT_EQ(bucketFieldName(Measure::QTY, 1), "QTY_P01");
    EXPECT_EQ(bucketFieldName(Measure::AMT, 3), "AMT_P03");
    EXPECT_EQ(bucketFieldName(Measure::COS, 12), "COS_P12");
    EXPECT_EQ(analysisType(Kind::Sales), "C");
    EXPECT_EQ(analysisType(Kind::Purchases), "S");
}

TEST(AnalysisRecord, KeyOrderIsTheFileKeyOrder) {
    // EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE; strings byte-wise, so a
    // lower-case code sorts above "ZZZZZZZZZZ".
    std::vector<AnalysisKey> ordered = {
        {"202406", "S", 1, "A", "A", "A"},   {"202506", "C", 9, "Z", "Z", "Z"},
        {"202506", "S", 1, "A", "A", "A"},   {"202506", "S", 2, "A", "A", "A"},
        {"202506", "S", 2, "B", "A", "A"},   {"202506", "S", 2, "B", "ZZZZZZZZZZ", "A"},
        {"202506", "S", 2, "B", "abc", "A"}, {"202506", "S", 2, "B", "abc", "B"},
    };
    // Some fields after the deciding one go down, as from 202506 C 9 Z to 202506 S 1 A, so a
    // comparison in the wrong field order fails.
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(ordered[i - 1], ordered[i]);
    }
}

TEST(AnalysisRecord, InsertAndAddUseOneRule) {
    // A new record is 0 plus the delta; an existing one adds to its bucket.
    AnalysisRecord record = AnalysisRecord::withKey(key());
    EXPECT_EQ(record.key(), key());
    ASSERT_FALSE(addInto(record, delta(3, "1.25"), 100));
    ASSERT_FALSE(addInto(record, delta(3, "-0.50"), 101));
    ASSERT_FALSE(addInto(record, delta(4, "2.00"), 102));
    for (Measure m : kMeasures) {
        SCOPED_TRACE(measureStem(m));
        // 1.25 - 0.50 = 0.75 in period 3, and with 2.00 in period 4 the sum over the year is 2.75.
        EXPECT_EQ(record.buckets(m)[3].toString(), "0.75");
        EXPECT_EQ(record.buckets(m)[4].toString(), "2.00");
        EXPECT_EQ(record.buckets(m)[5], Decimal{});
        EXPECT_EQ(record.buckets(m).sum().toString(), "2.75");
    }
    // buckets() has to give the member itself, not a copy, or adding through it would be lost.
    EXPECT_EQ(&record.buckets(Measure::DIS), &record.DIS);
    EXPECT_EQ(&record.buckets(Measure::COS), &record.COS);
}

TEST(AnalysisRecord, ABucketThatWouldOverflowChangesNothing) {
    struct Case {
        const char* name;
        const char* bucket;
        const char* add;
        bool fits;
    };
    for (const Case& c : std::vector<Case>{
             {"up to the largest", "999999999.98", "0.01", true},
             {"one cent beyond", "999999999.99", "0.01", false},
             {"down to the smallest", "-999999999.98", "-0.01", true},
             {"one cent below", "-999999999.99", "-0.01", false},
             {"back from the edge", "999999999.99", "-999999999.99", true},
         }) {
        SCOPED_TRACE(c.name);
        AnalysisRecord record = AnalysisRecord::withKey(key());
        // Starts every measure at 1.00, so a change to any of them would show in the comparison
        // with before.
        for (Measure m : kMeasures)
            record.buckets(m)[7] = d("1.00");
        record.NET[7] = d(c.bucket);
        AnalysisRecord before = record;
        AnalysisDelta add = delta(7, "0.00");
        add.values[Measure::NET] = d(c.add);
        // Quantity fits in every case; if it were added before net is found too large, the record
        // would differ from before.
        add.values[Measure::QTY] = d("1.00");
        auto overflow = addInto(record, add, 5150);
        EXPECT_EQ(!overflow.has_value(), c.fits);
        if (overflow) {
            EXPECT_EQ(record, before);
            EXPECT_EQ(overflow->measure, Measure::NET);
            EXPECT_EQ(overflow->period, 7);
            EXPECT_EQ(overflow->message(),
                      "Analysis value too large: invoice 5150, product WIDGET, net");
        } else {
            EXPECT_EQ(record.QTY[7].toString(), "2.00");
        }
    }
}

TEST(AnalysisRecordDeathTest, BucketIndexOutsideThePeriods) {
    // 0 and 13 lie just outside the periods; each death statement runs in a child process, so the
    // aborts do not end the test.
    AnalysisRecord record;
    EXPECT_DEATH(record.QTY[0] = 1, "bucket period outside 1..12");
    EXPECT_DEATH(record.AMT[13] = 1, "bucket period outside 1..12");
    EXPECT_DEATH(bucketFieldName(Measure::QTY, 0), "bucket period outside 1..12");
    // The delta carries the key of WIDGET, so adding it to the record of OTHER has to abort.
    AnalysisRecord other = AnalysisRecord::withKey(key("OTHER"));
    EXPECT_DEATH(addInto(other, delta(1, "1"), 1), "another analysis record");
}

}  // namespace
}  // namespace sa::update
