// Writes and reads that do in one statement what a fetch and a write, or a
// read per record, would do: merge by a unique key, all records equal to a
// key, sums of fields. Every store gives the same results.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "company_fixture.h"
#include "data/company.h"
#include "data/field_sums.h"
#include "data/record.h"
#include "data/store.h"

namespace sa::data {
namespace {

using test::CompanyTest;

// The fixture adds nothing of its own; it gives these tests a suite name, so that each one runs
// once for every store that allStores() names.
class MergeTest : public CompanyTest {};

INSTANTIATE_TEST_SUITE_P(Stores, MergeTest, test::allStores(), test::storeName);

// These ids are looked up at namespace scope, before a test starts, so key() and field() cannot
// depend on anything a fixture sets up.
const KeyId ANALYSIS_KEY = key("ANS:ANALYSIS_KEY");
const FieldId EOY = field("ANS:EOY"), TYPE = field("ANS:TYPE"), SUPCUSNO = field("ANS:SUPCUSNO"),
              PROCODE = field("ANS:PROCODE"), QTY_P01 = field("ANS:QTY_P01"),
              AMT_P03 = field("ANS:AMT_P03"), COS_P12 = field("ANS:COS_P12");

// Readies the file's buffer for one record: everything cleared, then the four fields that tell the
// records here apart. It returns a reference to that buffer, not a copy.
Buffer& analysis(const std::string& eoy, int party, const std::string& product) {
    Buffer& ans = buffer(ANALYSIS_KEY.file);
    // Without the clear, decimals left by an earlier fetch or step would go into the next merge.
    // Tests that set only some buckets count on the others being zero.
    ans.clear();
    ans.setText(EOY, eoy);
    ans.setText(TYPE, "C");
    ans.setNumber(SUPCUSNO, party);
    ans.setText(PROCODE, product);
    return ans;
}

// The stored buckets of a record: QTY_P01, AMT_P03, COS_P12; empty when none.
std::vector<std::string> stored(const std::string& eoy, int party, const std::string& product) {
    // This goes through the same buffer the tests write with, so a caller checks what its buffer
    // holds before it calls stored().
    Buffer& ans = analysis(eoy, party, product);
    // Any result but Ok gives an empty vector, which the cases below write as {} for a record that
    // must not exist.
    if (ans.tryFetch(ANALYSIS_KEY) != Result::Ok)
        return {};
    return {ans.decimal(QTY_P01).toString(), ans.decimal(AMT_P03).toString(),
            ans.decimal(COS_P12).toString()};
}

// The steps build on one another, so their order matters. QTY_P01 of party 1001 goes 1.50, then
// 1.50 + 2.25 = 3.75, then 4.75, and stays there when the fourth step is turned down.
TEST_P(MergeTest, AMergeInsertsThenAddsAndLeavesARecordOverTheLimitAsItWas) {
    struct Step {
        const char* what;
        int party;
        const char* qty;
        const char* amt;
        std::int64_t limit;  // hundredths
        Buffer::Merge merged;
        std::vector<std::string> after;  // of party 1001
    };
    // The limit is weighed against what the record already holds, and a new record holds nothing,
    // so a limit of 0 lets the first step through. AMT_P03 holds 9.50 from the second step on: a
    // limit of 950 equals it and passes, 949 is one hundredth short and fails. The failing step
    // must not add its 1.00 to QTY_P01 either, although that bucket is well under the limit.
    const Step steps[] = {
        {"a new record",
         1001,
         "1.50",
         "10.00",
         0,
         Buffer::Merge::Written,
         {"1.50", "10.00", "0.00"}},
        {"added into it",
         1001,
         "2.25",
         "-0.50",
         100000,
         Buffer::Merge::Written,
         {"3.75", "9.50", "0.00"}},
        {"a bucket at the limit",
         1001,
         "1.00",
         "0.00",
         950,
         Buffer::Merge::Written,
         {"4.75", "9.50", "0.00"}},
        {"a bucket over the limit",
         1001,
         "1.00",
         "0.00",
         949,
         Buffer::Merge::OverLimit,
         {"4.75", "9.50", "0.00"}},
        {"another record",
         1002,
         "7.00",
         "0.00",
         0,
         Buffer::Merge::Written,
         {"4.75", "9.50", "0.00"}},
    };
    for (const Step& step : steps) {
        Buffer& ans = analysis("202406", step.party, "P-1");
        ans.setDecimal(QTY_P01, Decimal::parse(step.qty));
        ans.setDecimal(AMT_P03, Decimal::parse(step.amt));
        EXPECT_EQ(ans.merge(ANALYSIS_KEY, step.limit), step.merged) << step.what << ans.lastError();
        // The buffer keeps what the caller put there.
        EXPECT_EQ(ans.decimal(QTY_P01).toString(), step.qty) << step.what;
        // The merge finds or makes the record in the store without making it the buffer's current
        // one, so the row id stays as the clear left it.
        EXPECT_EQ(ans.rowId(), 0) << step.what;
        // Party 1001 is read after every step, also after the one that writes party 1002, which
        // shows that a merge leaves other records alone.
        EXPECT_EQ(stored("202406", 1001, "P-1"), step.after) << step.what;
    }
    EXPECT_EQ(stored("202406", 1002, "P-1"), (std::vector<std::string>{"7.00", "0.00", "0.00"}));
}

// Merges sent later, in one transaction, then asked for their outcome: the
// same sums as merges one at a time, an over-limit record left as it was.
TEST_P(MergeTest, MergesSentLaterAddUpAsMergesAtOnceAndSayWhenARecordWasOverItsLimit) {
    // A merge to send, local to this test; the outcome is the separate type Buffer::Merge, which
    // is why that one is spelled out in full.
    struct Merge {
        int party;
        const char* qty;
        std::int64_t limit;     // hundredths
        bool qtyAlone = false;  // adding QTY_P01 alone, else AMT_P03 too
    };
    // Each case starts from the same seed, so its sums can be checked alone: 5.00 + 1.25 + 0.50 =
    // 6.75 in the first, and 5.00 + 1.25 + 0.50 - 2.00 = 4.75 where two sets of fields alternate.
    // A limit of 899 fails when AMT_P03, holding 9.00, is among the fields added, and passes when
    // QTY_P01 is added alone, since 5.00 is under 8.99.
    struct Case {
        const char* what;
        std::vector<Merge> merges;
        Buffer::Merge outcome;
        std::vector<std::string> after;  // of party 1001, as committed
        std::vector<std::string> other;  // of party 1002
    };
    // Party 1001 holds 5.00 (and 9.00 in AMT_P03) before each case.
    const Case cases[] = {
        {"one record twice and another",
         {{1001, "1.25", 100000}, {1002, "3.00", 0}, {1001, "0.50", 100000}},
         Buffer::Merge::Written,
         {"6.75", "9.00", "0.00"},
         {"3.00", "0.00", "0.00"}},
        {"at the limit",
         {{1001, "1.00", 900}},
         Buffer::Merge::Written,
         {"6.00", "9.00", "0.00"},
         {}},
        {"over the limit after others",
         {{1002, "3.00", 0}, {1001, "1.00", 899}},
         Buffer::Merge::OverLimit,
         {"5.00", "9.00", "0.00"},
         {}},
        {"its own limit, not the least of the others'",
         {{1002, "3.00", 0}, {1001, "1.00", 100000}},
         Buffer::Merge::Written,
         {"6.00", "9.00", "0.00"},
         {"3.00", "0.00", "0.00"}},
        {"one record by two sets of fields, in order",
         {{1001, "1.25", 100000}, {1001, "0.50", 100000, true}, {1001, "-2.00", 100000}},
         Buffer::Merge::Written,
         {"4.75", "9.00", "0.00"},
         {}},
        {"only the fields added weighed",
         {{1001, "1.00", 899, true}},
         Buffer::Merge::Written,
         {"6.00", "9.00", "0.00"},
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(startTransaction(), Result::Ok);
        // An earlier case may have committed either party, so both are removed if they exist. The
        // fetch makes the record current, and remove() then deletes that one.
        for (int party : {1001, 1002}) {
            Buffer& ans = analysis("202406", party, "P-1");
            if (ans.tryFetch(ANALYSIS_KEY) == Result::Ok) {
                ASSERT_EQ(ans.remove(), Result::Ok) << ans.lastError();
            }
        }
        Buffer& seed = analysis("202406", 1001, "P-1");
        seed.setDecimal(QTY_P01, Decimal::parse("5.00"));
        seed.setDecimal(AMT_P03, Decimal::parse("9.00"));
        ASSERT_EQ(seed.insert(), Result::Ok) << seed.lastError();
        // The seed is committed in a transaction of its own, so that a rollback of the merges
        // returns to 5.00 and 9.00 and not to what the case before left.
        commitTransaction();

        ASSERT_EQ(startTransaction(), Result::Ok);
        Buffer::Merge outcome = Buffer::Merge::Written;
        for (const Merge& m : c.merges) {
            // The same buffer is cleared and filled again for the next merge, so mergeLater must
            // have taken its values by the time it returns, even if the write itself still waits.
            Buffer& ans = analysis("202406", m.party, "P-1");
            ans.setDecimal(QTY_P01, Decimal::parse(m.qty));
            // Not among the fields added: neither added nor stored in a new record.
            ans.setDecimal(COS_P12, Decimal::parse("7.00"));
            // QTY_P01 has to stay first, because first(1) below picks it for the merges that add
            // it alone.
            const FieldId both[] = {QTY_P01, AMT_P03};
            std::span<const FieldId> adding = both;
            // A store may know the outcome at once or only later. An answer of Written here is
            // therefore provisional until mergesSent() has been asked.
            Buffer::Merge sent =
                ans.mergeLater(ANALYSIS_KEY, m.limit, m.qtyAlone ? adding.first(1) : adding);
            EXPECT_NE(sent, Buffer::Merge::Refused) << c.what << ans.lastError();
            // The first answer other than Written is kept, so a later merge that succeeds cannot
            // hide it.
            if (outcome == Buffer::Merge::Written)
                outcome = sent;
        }
        Buffer& ans = buffer(ANALYSIS_KEY.file);
        // Asked only when no merge has reported a failure yet; this is where a record over its
        // limit shows up if the merges were still on their way.
        if (outcome == Buffer::Merge::Written)
            outcome = ans.mergesSent();
        EXPECT_EQ(outcome, c.outcome) << c.what << ans.lastError();
        // One record over its limit undoes the whole transaction, including merges that were
        // within theirs: the 3.00 sent for party 1002 before the failing merge must be gone as
        // well.
        if (outcome == Buffer::Merge::Written)
            commitTransaction();
        else
            rollbackTransaction();
        EXPECT_EQ(stored("202406", 1001, "P-1"), c.after) << c.what;
        EXPECT_EQ(stored("202406", 1002, "P-1"), c.other) << c.what;
    }
}

// Writes sent later carry their decimals exactly, whatever their places,
// sign and size.
TEST_P(MergeTest, DecimalsWrittenInATransactionReadBackExactly) {
    // The two fields differ in scale, two places for QTY and eight for PRICE, so each pair of
    // values tests both within one record.
    const FieldId INHNO = field("INL:INHNO"), QTY = field("INL:QTY"), PRICE = field("INL:PRICE");
    const KeyId BY_HEADER = key("INL:INHNO_KEY");
    const std::pair<const char*, const char*> values[] = {
        {"0.00", "0.00000000"},           {"0.01", "0.00000001"},
        {"-0.01", "-0.00000001"},         {"10.50", "10000.00000000"},
        {"99999.99", "1234567.12345678"}, {"-12345.60", "-9999999.99999999"},
        {"100.00", "0.50000000"},         {"-1.00", "1000000.00010000"},
    };
    Buffer& lines = buffer(BY_HEADER.file);
    // The transaction matters here: inside one, a store may send inserts later, and that is the
    // path these values are meant to take.
    ASSERT_EQ(startTransaction(), Result::Ok);
    int header = 0;
    for (const auto& [qty, price] : values) {
        lines.clear();
        // Each pair gets a header number of its own, counted from 1. The second loop counts the
        // same way, which is how a line read back is matched to the values written.
        lines.setNumber(INHNO, ++header);
        lines.setDecimal(QTY, Decimal::parse(qty));
        lines.setDecimal(PRICE, Decimal::parse(price));
        ASSERT_EQ(lines.insert(), Result::Ok) << lines.lastError();
    }
    commitTransaction();
    header = 0;
    for (const auto& [qty, price] : values) {
        lines.clear();
        lines.setNumber(INHNO, ++header);
        // readEqual loads each matching record into the buffer it is called on and then runs the
        // callback, so the callback reads its values from lines.
        ASSERT_EQ(lines.readEqual(BY_HEADER,
                                  [&] {
                                      EXPECT_EQ(lines.decimal(QTY).toString(), qty);
                                      EXPECT_EQ(lines.decimal(PRICE).toString(), price);
                                  }),
                  Result::Ok);
    }
}

// Misuse by the caller is thrown as DataError, unlike a record over its limit, which is an
// ordinary return value.
TEST_P(MergeTest, AMergeIsByAUniqueKeyOnly) {
    Buffer& ans = analysis("202406", 1001, "P-1");
    EXPECT_THROW(ans.merge(key("ANS:SUPCUS_KEY"), 0), DataError);
    // Neither a field that identifies the record, such as SUPCUSNO, nor a field of another file
    // can be added into.
    const FieldId keyField[] = {SUPCUSNO}, otherFile[] = {field("INL:QTY")};
    EXPECT_THROW(ans.merge(ANALYSIS_KEY, 0, keyField), DataError);
    EXPECT_THROW(ans.merge(ANALYSIS_KEY, 0, otherFile), DataError);
}

// The steps share one record. With a limit of 150, QTY_P01 holds exactly 1.50 before the merge, so
// it passes and becomes 3.00: the limit applies to the stored amount, not to the sum. AMT_P03 at
// 20.00 is ignored because it is not chosen. At 299 the stored 3.00 is over, and nothing is added
// to COS_P12 either.
TEST_P(MergeTest, AMergeOfChosenFieldsAddsThoseAloneAndWeighsOnlyThemAgainstTheLimit) {
    struct Step {
        const char* what;
        std::vector<FieldId> adding;
        std::int64_t limit;  // hundredths
        Buffer::Merge merged;
        std::vector<std::string> after;  // QTY_P01, AMT_P03, COS_P12
    };
    // The buffer holds QTY_P01 1.50, AMT_P03 10.00 and COS_P12 7.00 each time.
    const Step steps[] = {
        {"a new record of the chosen fields alone",
         {QTY_P01, AMT_P03},
         0,
         Buffer::Merge::Written,
         {"1.50", "10.00", "0.00"}},
        {"the other field's value is not added",
         {AMT_P03},
         100000,
         Buffer::Merge::Written,
         {"1.50", "20.00", "0.00"}},
        {"a large bucket not added into does not count",
         {QTY_P01},
         150,
         Buffer::Merge::Written,
         {"3.00", "20.00", "0.00"}},
        {"a bucket added into over the limit",
         {QTY_P01, COS_P12},
         299,
         Buffer::Merge::OverLimit,
         {"3.00", "20.00", "0.00"}},
        {"nothing chosen leaves the record as it was",
         {},
         0,
         Buffer::Merge::Written,
         {"3.00", "20.00", "0.00"}},
    };
    for (const Step& step : steps) {
        Buffer& ans = analysis("202406", 1001, "P-1");
        ans.setDecimal(QTY_P01, Decimal::parse("1.50"));
        ans.setDecimal(AMT_P03, Decimal::parse("10.00"));
        // No step that succeeds chooses COS_P12, so its stored value must stay 0.00; a 7.00 there
        // would show that an unchosen field was written.
        ans.setDecimal(COS_P12, Decimal::parse("7.00"));
        // An empty list means no fields at all, unlike leaving the argument out, which adds the
        // buffer's buckets as in the first test. With nothing to weigh, even a limit of 0 gives
        // Written.
        EXPECT_EQ(ans.merge(ANALYSIS_KEY, step.limit, step.adding), step.merged)
            << step.what << ans.lastError();
        EXPECT_EQ(ans.decimal(COS_P12).toString(), "7.00") << step.what;
        EXPECT_EQ(stored("202406", 1001, "P-1"), step.after) << step.what;
    }
}

TEST_P(MergeTest, UpdateFieldWritesThatFieldAloneOverTheCurrentRecord) {
    const FieldId INHNO = field("INH:INHNO"), DOCNO = field("INH:DOCNO"),
                  SAUPDATED = field("INH:SAUPDATED");
    const KeyId BY_NUMBER = key("INH:INHNO_KEY");
    Buffer& head = buffer(INHNO.file);
    head.clear();
    head.setNumber(INHNO, 5);
    head.setNumber(DOCNO, 1005);
    ASSERT_EQ(head.insert(), Result::Ok) << head.lastError();
    ASSERT_EQ(head.tryFetch(BY_NUMBER), Result::Ok);
    // Changed in the buffer only. If updateField wrote the whole record, the 9999 would replace
    // the stored 1005 checked below.
    head.setNumber(DOCNO, 9999);
    head.setByte(SAUPDATED, 1);
    ASSERT_EQ(head.updateField(SAUPDATED), Result::Ok) << head.lastError();
    // Clearing first makes sure that the values compared come from the store and not from what was
    // just set.
    head.clear();
    head.setNumber(INHNO, 5);
    ASSERT_EQ(head.tryFetch(BY_NUMBER), Result::Ok);
    EXPECT_EQ(head.byteValue(SAUPDATED), 1);
    EXPECT_EQ(head.number(DOCNO), 1005);
    // A field of a unique key is written too.
    head.setNumber(INHNO, 6);
    ASSERT_EQ(head.updateField(INHNO), Result::Ok) << head.lastError();
    // The buffer still holds INHNO 6, so this fetch succeeds only if the key's index follows the
    // changed number.
    ASSERT_EQ(head.tryFetch(BY_NUMBER), Result::Ok);
    ASSERT_EQ(head.remove(), Result::Ok);
    // The one record this test added is gone, so a write to a current record that does not exist
    // must say NotFound and not pass as Ok.
    head.setCurrent(1);
    EXPECT_EQ(head.updateField(SAUPDATED), Result::NotFound);
}

TEST_P(MergeTest, ReadEqualReadsEveryLineOfOneHeaderInRowIdOrderAndNoOther) {
    const FieldId INHNO = field("INL:INHNO"), LINE_PROCODE = field("INL:PROCODE");
    const KeyId BY_HEADER = key("INL:INHNO_KEY");
    Buffer& lines = buffer(BY_HEADER.file);
    const std::pair<int, const char*> added[] = {{2, "B"}, {1, "A"}, {2, "C"},
                                                 {3, "D"}, {2, "A"}, {20, "E"}};
    for (const auto& [header, code] : added) {
        lines.clear();
        lines.setNumber(INHNO, header);
        lines.setText(LINE_PROCODE, code);
        ASSERT_EQ(lines.insert(), Result::Ok) << lines.lastError();
    }
    // Header 2 expects B, C, A, the order of insertion, where sorting by code would give ABC.
    // Header 20 catches a match on leading digits, and header 9 has no lines: that is still Ok,
    // with the callback not run.
    const std::pair<int, std::string> cases[] = {{2, "BCA"}, {1, "A"}, {20, "E"}, {9, ""}};
    for (const auto& [header, expected] : cases) {
        lines.clear();
        lines.setNumber(INHNO, header);
        std::string read;
        ASSERT_EQ(lines.readEqual(BY_HEADER,
                                  [&] {
                                      EXPECT_EQ(lines.number(INHNO), header);
                                      read += lines.text(LINE_PROCODE);
                                  }),
                  Result::Ok);
        EXPECT_EQ(read, expected) << "header " << header;
    }
}

TEST_P(MergeTest, FieldSumsAddUpTheRecordsWithTheValuesExactlyAndNoOthers) {
    const FieldId where[] = {EOY, TYPE};
    const FieldId sums[] = {QTY_P01, COS_P12};
    auto sumsOf = [&](const std::string& eoy) {
        std::vector<std::string> out;
        // The buffer supplies the values to match, but only for the fields in where. Party 0 and
        // the empty product are set too and do not narrow the sums.
        std::optional<std::vector<Decimal>> summed = fieldSums(analysis(eoy, 0, ""), where, sums);
        EXPECT_TRUE(summed.has_value());
        if (summed)
            for (const Decimal& d : *summed)
                out.push_back(d.toString());
        return out;
    };
    // With no records to add, the sums are present and zero, with the fields' two places, and not
    // a missing result.
    EXPECT_EQ(sumsOf("202406"), (std::vector<std::string>{"0.00", "0.00"}));
    const std::tuple<const char*, int, const char*, const char*> records[] = {
        {"202406", 1, "999999999.99", "0.01"},
        {"202406", 2, "-0.02", "999999999.99"},
        {"202406", 3, "0.03", "-0.01"},
        {"2024061", 4, "5.00", "5.00"},  // another year's text, though it starts alike
        {"202506", 5, "7.00", "7.00"},
    };
    for (const auto& [eoy, party, qty, cos] : records) {
        Buffer& ans = analysis(eoy, party, "P");
        ans.setDecimal(QTY_P01, Decimal::parse(qty));
        ans.setDecimal(COS_P12, Decimal::parse(cos));
        ASSERT_EQ(ans.insert(), Result::Ok) << ans.lastError();
    }
    // 999999999.99 - 0.02 + 0.03 = 1000000000.00 and 0.01 + 999999999.99 - 0.01 = 999999999.99. A
    // sum kept in a type of low precision would lose the hundredths.
    EXPECT_EQ(sumsOf("202406"), (std::vector<std::string>{"1000000000.00", "999999999.99"}));
    EXPECT_EQ(sumsOf("2024061"), (std::vector<std::string>{"5.00", "5.00"}));
}

TEST_P(MergeTest, FieldGroupSumsAddEachRecordsFieldsOfAGroupThenTheRecords) {
    const FieldId where[] = {EOY, TYPE};
    // One sum comes back per group, in this order. The empty group has no field to take its places
    // from, so its sum reads "0" and not "0.00".
    const std::vector<FieldId> groups[] = {{QTY_P01, AMT_P03}, {COS_P12}, {}};
    auto sumsOf = [&]() {
        std::vector<std::string> out;
        std::optional<std::vector<Decimal>> summed =
            fieldGroupSums(analysis("202406", 0, ""), where, groups);
        // Sums that are not available come out as an empty vector, which differs from the three
        // entries of a normal answer; the SQLite check below relies on this.
        if (summed)
            for (const Decimal& d : *summed)
                out.push_back(d.toString());
        return out;
    };
    EXPECT_EQ(sumsOf(), (std::vector<std::string>{"0.00", "0.00", "0"}));
    const std::tuple<const char*, int, const char*, const char*, const char*> records[] = {
        {"202406", 1, "999999999.99", "999999999.99", "0.01"},
        {"202406", 2, "-0.02", "1.00", "-3.50"},
        {"202506", 3, "7.00", "7.00", "7.00"},  // another year
    };
    for (const auto& [eoy, party, qty, amt, cos] : records) {
        Buffer& ans = analysis(eoy, party, "P");
        ans.setDecimal(QTY_P01, Decimal::parse(qty));
        ans.setDecimal(AMT_P03, Decimal::parse(amt));
        ans.setDecimal(COS_P12, Decimal::parse(cos));
        ASSERT_EQ(ans.insert(), Result::Ok) << ans.lastError();
    }
    // The first group adds both fields of both matching records: 1999999999.98 from party 1 and
    // 0.98 from party 2 make 2000000000.96. The second gives 0.01 - 3.50 = -3.49.
    EXPECT_EQ(sumsOf(), (std::vector<std::string>{"2000000000.96", "-3.49", "0"}));
    // One field that cannot be summed rejects the whole call, even beside one that can.
    const FieldId mixed[] = {QTY_P01, field("ANS:SUPCUSNO")};
    EXPECT_THROW(fieldSums(analysis("202406", 0, ""), where, mixed), DataError);

    // Another program's values whose record sum leaves SQLite's integers: no
    // sums rather than inexact ones (summed record by record instead).
    if (sqlite3* db = detail::sqliteHandle(detail::connection())) {
        // Each value fits a signed 64-bit integer, whose largest is 9223372036854775807, but the
        // two together come to 18000000000000000000, which does not.
        ASSERT_EQ(sqlite3_exec(db,
                               "UPDATE ANALYSIS SET QTY_P01 = 9000000000000000000, AMT_P03 = "
                               "9000000000000000000 WHERE SUPCUSNO = 2",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The update went straight to the SQLite handle, past the connection, so the connection is
        // told that its files changed before the same sums are asked for again.
        detail::connection().touchAll();
        EXPECT_EQ(sumsOf(), std::vector<std::string>{});
    }
    // A sum beyond the scaled integers (on PostgreSQL an exact numeric, on
    // SQLite a float) is never read as a wrapped one.
    std::unique_ptr<detail::Statement> beyond =
        detail::connection().prepare("SELECT 92233720368547758.08, 150");
    ASSERT_EQ(beyond->step(), detail::Step::Row);
    // Scaled by two places the value is 9223372036854775808, one more than a signed 64-bit integer
    // holds, so there must be no result. The plain 150 in the next column shows that an ordinary
    // value is still read.
    EXPECT_FALSE(beyond->sumAt(0, 2).has_value());
    EXPECT_TRUE(beyond->sumAt(1, 2).has_value());
}

}  // namespace
}  // namespace sa::data
