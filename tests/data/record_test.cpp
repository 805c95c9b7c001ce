// Buffers and keyed reads on a real company file.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "company_fixture.h"
#include "data/record.h"

namespace sa::data {
namespace {

using test::CompanyTest;

// Runs the tests below once for each store that allStores() supplies, so the outcomes expected
// here must hold for each of them. A test takes the calling thread's buffer of a file, fills
// fields and inserts, or fills key fields, calls position() and reads on with next() or
// previous(). buffer() gives a thread the same contents on each call, so values from an earlier
// step stay until clear() or a read replaces them; that is why most steps clear before building a
// new record or key.
class RecordTest : public CompanyTest {};

INSTANTIATE_TEST_SUITE_P(Stores, RecordTest, test::allStores(), test::storeName);

// These run during static initialisation, before any fixture is set up, so field() and key() have
// to work at that stage.
const FieldId INH_INHNO = field("INH:INHNO");
const FieldId INH_DATE = field("INH:DATE");
const FieldId INH_READY = field("INH:READY");
const FieldId INH_SAUPDATED = field("INH:SAUPDATED");
const KeyId INH_SAUPDATED_KEY = key("INH:SAUPDATED_KEY");

// Inserts through the shared INHEAD buffer, which afterwards still holds this header. A failed
// ASSERT_EQ returns from this helper only; the calling test carries on.
void addHeader(int inhno, DayNumber date, int ready, int posted) {
    Buffer& inh = buffer(INH_INHNO.file);
    inh.clear();
    inh.setNumber(INH_INHNO, inhno);
    inh.setDate(INH_DATE, date);
    inh.setByte(INH_READY, ready);
    inh.setByte(INH_SAUPDATED, posted);
    ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
}

TEST_P(RecordTest, PostingWhileReadingThePostedKeyVisitsEveryUnpostedHeaderOnce) {
    // Many headers share a date: the rewrite moves each ahead in the key.
    const DayNumber start = dayNumber(2024, 7, 1);
    // Headers 1 to 750 are written: 107 are posted (multiples of 7), 68 are not ready (multiples
    // of 11) and 9 are both, which leaves 750 - 107 - 68 + 9 = 584 in this set.
    std::set<int> unposted;
    int inhno = 1;
    for (int day = 0; day < 5; ++day) {
        for (int i = 0; i < 150; ++i, ++inhno) {
            int posted = inhno % 7 == 0 ? 1 : 0;
            int ready = inhno % 11 == 0 ? 0 : 1;
            addHeader(inhno, start + day, ready, posted);
            if (ready == 1 && posted == 0)
                unposted.insert(inhno);
        }
    }
    addHeader(inhno++, start - 3, 1, 0);  // before the year: skipped, stays unposted

    Buffer& inh = buffer(INH_INHNO.file);
    inh.clear();
    inh.setByte(INH_READY, 1);
    inh.setByte(INH_SAUPDATED, 0);
    inh.setDate(INH_DATE, start);
    // position() takes its start from the key fields now in the buffer, so ready, posted and date
    // must be set before it. Header 751, dated three days earlier, lies before that start and must
    // not turn up in visits.
    inh.position(INH_SAUPDATED_KEY);
    std::map<int, int> visits;
    while (inh.next() == Result::Ok) {
        // next() does not stop at the end of the unposted group, so the loop has to. The headers
        // just rewritten now lie further on with posted = 1, and the first of those met ends the
        // loop.
        if (inh.byteValue(INH_READY) != 1 || inh.byteValue(INH_SAUPDATED) != 0)
            break;
        ++visits[inh.number(INH_INHNO)];
        // Changes a field of the very key being read. The following next() must go on from the
        // place where this header was read, not from where it has moved to; otherwise the unposted
        // headers in between would be skipped.
        inh.setByte(INH_SAUPDATED, 1);
        ASSERT_EQ(inh.update(), Result::Ok) << inh.lastError();
    }
    // The sizes are compared first because visits[n] in the next loop adds a zero entry for a
    // header that was never read, which would change the size.
    EXPECT_EQ(visits.size(), unposted.size());
    for (int n : unposted)
        EXPECT_EQ(visits[n], 1) << "header " << n;
    for (const auto& [n, count] : visits)
        EXPECT_TRUE(unposted.count(n)) << "header " << n << " was not unposted";
}

TEST_P(RecordTest, PositionWithAPartialKeyStartsAtTheFirstRecordAtOrAfterIt) {
    const FieldId EOY = field("ANS:EOY"), TYPE = field("ANS:TYPE"), NO = field("ANS:SUPCUSNO"),
                  PROCODE = field("ANS:PROCODE");
    const KeyId ANALYSIS_KEY = key("ANS:ANALYSIS_KEY");
    Buffer& ans = buffer(EOY.file);
    // One record to insert. The rows are deliberately listed out of key order, so the order read
    // back can only come from the key.
    struct Row {
        const char* eoy;
        const char* type;
        int no;
        const char* procode;
    };
    for (const Row& r :
         {Row{"202306", "C", 1, "A"}, Row{"202406", "S", 1, "A"}, Row{"202406", "C", 2, "B"},
          Row{"202406", "C", 1, "A"}, Row{"202506", "C", 1, "A"}}) {
        ans.clear();
        ans.setText(EOY, r.eoy);
        ans.setText(TYPE, r.type);
        ans.setNumber(NO, r.no);
        ans.setText(PROCODE, r.procode);
        ASSERT_EQ(ans.insert(), Result::Ok) << ans.lastError();
    }
    // A start given by the first two key fields only; number and product code stay as clear()
    // leaves them and sort before the values inserted. With kind "D" no record matches: the read
    // passes the "C" rows and begins at 202406S1.
    struct Case {
        const char* name;
        const char* eoy;
        const char* type;
        std::vector<std::string> expected;  // EOY/TYPE/NO read from there on
    };
    const Case cases[] = {
        {"year and kind", "202406", "C", {"202406C1", "202406C2", "202406S1", "202506C1"}},
        {"year alone: blank kind sorts first",
         "202406",
         "",
         {"202406C1", "202406C2", "202406S1", "202506C1"}},
        {"between kinds", "202406", "D", {"202406S1", "202506C1"}},
        {"nothing: from the start",
         "",
         "",
         {"202306C1", "202406C1", "202406C2", "202406S1", "202506C1"}},
        {"past the end", "999999", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ans.clear();
        ans.setText(EOY, c.eoy);
        ans.setText(TYPE, c.type);
        ans.position(ANALYSIS_KEY);
        std::vector<std::string> got;
        // A start beyond the last record is not an error of position(); the first next() simply
        // fails to return Ok and got stays empty.
        while (ans.next() == Result::Ok)
            got.push_back(std::string(ans.text(EOY)) + std::string(ans.text(TYPE)) +
                          std::to_string(ans.number(NO)));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(RecordTest, DescendingKeyReadsTheLatestYearFirst) {
    const FieldId EOY = field("ANP:EOY");
    Buffer& anp = buffer(EOY.file);
    for (const char* year : {"202306", "202506", "202406"}) {
        anp.clear();
        anp.setText(EOY, year);
        ASSERT_EQ(anp.insert(), Result::Ok);
    }
    anp.clear();
    // On a descending key the read begins at the high end, so the start value has to be at or
    // above the largest year. A cleared buffer would not do here, as a blank year sorts after the
    // others.
    anp.setText(EOY, "999999");
    anp.position(key("ANP:EOYD_KEY"));
    std::vector<std::string> got;
    while (anp.next() == Result::Ok)
        got.emplace_back(anp.text(EOY));
    EXPECT_EQ(got, (std::vector<std::string>{"202506", "202406", "202306"}));

    anp.clear();
    // No record has 202450. "At or after" follows the direction of the key, so the next one is the
    // lower 202406, not 202506.
    anp.setText(EOY, "202450");
    anp.position(key("ANP:EOYD_KEY"));
    ASSERT_EQ(anp.next(), Result::Ok);
    EXPECT_EQ(anp.text(EOY), "202406");

    // A second year of the same value is a duplicate of the unique key.
    anp.clear();
    anp.setText(EOY, "202406");
    EXPECT_EQ(anp.insert(), Result::Duplicate);
    // The message names the unique key that was violated, which is not the descending key used for
    // the reads above.
    EXPECT_NE(anp.lastError().find("ANP:EOY_KEY"), std::string::npos) << anp.lastError();
}

TEST_P(RecordTest, ProductCodesCompareByteWiseAndPreviousFindsTheHighestNotAbove) {
    const FieldId CODE = field("PRO:PROCODE");
    const FieldId ALIAS_CODE = field("PRA:PROCODE");
    Buffer& pro = buffer(CODE.file);
    // Inserted in mixed order. By bytes, capitals come before small letters: "ZZZZZZZZZZ" precedes
    // "Zeta" because 'Z' is below 'e', and "abc" comes last. A comparison that ignores case would
    // put "abc" near the front.
    for (const char* code : {"abc", "ZZZZZZZZZZ", "A100", "B2", "Zeta"}) {
        pro.clear();
        pro.setText(CODE, code);
        ASSERT_EQ(pro.insert(), Result::Ok);
    }
    pro.clear();
    pro.position(key("PRO:PROCODE_KEY"));
    std::vector<std::string> got;
    while (pro.next() == Result::Ok)
        got.emplace_back(pro.text(CODE));
    EXPECT_EQ(got, (std::vector<std::string>{"A100", "B2", "ZZZZZZZZZZ", "Zeta", "abc"}));

    // The alias is a second buffer over the same records; it leaves the
    // main buffer where it was.
    Buffer& pra = buffer(ALIAS_CODE.file);
    pra.clear();
    pra.setText(ALIAS_CODE, "ZZZZZZZZZZ");
    pra.position(key("PRA:PROCODE_KEY"));
    // previous() straight after position() includes a record equal to the start value; only the
    // second call moves below it, to "B2".
    ASSERT_EQ(pra.previous(), Result::Ok);
    EXPECT_EQ(pra.text(ALIAS_CODE), "ZZZZZZZZZZ");
    ASSERT_EQ(pra.previous(), Result::Ok);
    EXPECT_EQ(pra.text(ALIAS_CODE), "B2");
    pra.clear();
    // Small z's sort above each code inserted, so the read back begins at the highest one.
    pra.setText(ALIAS_CODE, "zzzzzzzzzz");
    pra.position(key("PRA:PROCODE_KEY"));
    ASSERT_EQ(pra.previous(), Result::Ok);
    EXPECT_EQ(pra.text(ALIAS_CODE), "abc");
    // The End that finished the loop above did not blank the buffer, and neither the alias's
    // clear() nor its reads touched the main buffer's values or position.
    EXPECT_EQ(pro.text(CODE), "abc");  // the last record the main buffer read
    EXPECT_EQ(pro.next(), Result::End);
}

TEST_P(RecordTest, RecordsSharingAKeyValueAreAllReadAndNextThenPreviousTurnsBack) {
    const FieldId INHNO = field("INL:INHNO"), CODE = field("INL:PROCODE");
    Buffer& inl = buffer(INHNO.file);
    for (int i = 0; i < 40; ++i) {
        inl.clear();
        // Odd i gives 7 and even i gives 8, so the two numbers alternate as they are inserted,
        // with 20 records of each.
        inl.setNumber(INHNO, i % 2 ? 7 : 8);
        inl.setText(CODE, "P" + std::to_string(i));
        ASSERT_EQ(inl.insert(), Result::Ok) << inl.lastError();  // not a unique key
    }
    inl.clear();
    inl.setNumber(INHNO, 7);
    inl.position(key("INL:INHNO_KEY"));
    int sevens = 0;
    // The call that ends this loop has already read the first 8. The buffer and the position
    // therefore stand one record past the last 7.
    while (inl.next() == Result::Ok && inl.number(INHNO) == 7)
        ++sevens;
    EXPECT_EQ(sevens, 20);
    // Now at the first 8: back one is the last 7.
    ASSERT_EQ(inl.previous(), Result::Ok);
    EXPECT_EQ(inl.number(INHNO), 7);
    // Records with equal keys keep the order of insertion: P39 was the last 7 inserted. Ordered by
    // product code as text, P9 would be the last.
    EXPECT_EQ(inl.text(CODE), "P39");
}

TEST_P(RecordTest, FetchInsertUpdateAndDeleteReportExpectedOutcomesAsResults) {
    const FieldId NO = field("CUS:CUSNO"), NAME = field("CUS:NAME"), BAL = field("CUS:BALANCE_1");
    const KeyId BY_NO = key("CUS:CUSNO_KEY");
    Buffer& cus = buffer(NO.file);
    cus.clear();
    // update() works on the record the buffer last read or inserted; with none, it reports
    // NotFound and does not throw.
    EXPECT_EQ(cus.update(), Result::NotFound);  // nothing read yet
    cus.setNumber(NO, 42);
    cus.setText(NAME, "Acme Ltd   ");
    cus.setDecimal(BAL, Decimal::parse("10.005"));
    ASSERT_EQ(cus.insert(), Result::Ok);
    // The buffer still holds customer 42, so inserting it again breaks the unique number key.
    EXPECT_EQ(cus.insert(), Result::Duplicate);
    EXPECT_NE(cus.lastError().find("CUS:CUSNO_KEY"), std::string::npos) << cus.lastError();

    cus.clear();
    cus.setNumber(NO, 43);
    // tryFetch() takes the key value from the buffer and reports a missing record as a result. The
    // message carries the value looked for, which lets a caller show it.
    EXPECT_EQ(cus.tryFetch(BY_NO), Result::NotFound);
    EXPECT_NE(cus.lastError().find("CUSNO=43"), std::string::npos) << cus.lastError();
    cus.setNumber(NO, 42);
    ASSERT_EQ(cus.tryFetch(BY_NO), Result::Ok);
    EXPECT_EQ(cus.text(NAME), "Acme Ltd");                 // trailing blanks dropped
    EXPECT_EQ(cus.decimal(BAL), Decimal::parse("10.01"));  // half away from zero

    cus.setText(NAME, "Acme Limited");
    ASSERT_EQ(cus.update(), Result::Ok);
    // Clearing first makes sure that the name checked below comes from the store and not from what
    // setText() left in the buffer.
    cus.clear();
    cus.setNumber(NO, 42);
    ASSERT_EQ(cus.tryFetch(BY_NO), Result::Ok);
    EXPECT_EQ(cus.text(NAME), "Acme Limited");
    ASSERT_EQ(cus.remove(), Result::Ok);
    EXPECT_EQ(cus.tryFetch(BY_NO), Result::NotFound);
}

// A refused write is an ordinary result, even inside a transaction: the work done before it and
// after it must still be committed together.
TEST_P(RecordTest, ADuplicateInsideATransactionLeavesItUsable) {
    const FieldId NO = field("CUS:CUSNO"), NAME = field("CUS:NAME");
    const KeyId BY_NO = key("CUS:CUSNO_KEY");
    Buffer& cus = buffer(NO.file);
    for (int no : {1, 2}) {
        cus.clear();
        cus.setNumber(NO, no);
        ASSERT_EQ(cus.insert(), Result::Ok) << cus.lastError();
    }
    {
        Transaction transaction;
        ASSERT_TRUE(transaction.started());
        cus.clear();
        cus.setNumber(NO, 2);
        ASSERT_EQ(cus.tryFetch(BY_NO), Result::Ok);
        cus.setNumber(NO, 1);  // number 1 is taken
        EXPECT_EQ(cus.update(), Result::Duplicate);
        EXPECT_NE(cus.lastError().find("CUS:CUSNO_KEY"), std::string::npos) << cus.lastError();
        // The refused update left customer 2 as the current record, so this second update
        // renumbers that same record to 3 without another fetch.
        cus.setNumber(NO, 3);
        cus.setText(NAME, "renumbered");
        EXPECT_EQ(cus.update(), Result::Ok) << cus.lastError();
        cus.clear();
        cus.setNumber(NO, 1);
        EXPECT_EQ(cus.insert(), Result::Duplicate);
        cus.setNumber(NO, 4);
        EXPECT_EQ(cus.insert(), Result::Ok) << cus.lastError();
        transaction.commit();
    }
    std::vector<std::string> got;
    cus.clear();
    // A cleared number is 0, below the numbers used here, so the read covers the whole file.
    // Customer 2 must be gone, having become 3, and the refused insert must have left no second 1.
    cus.position(BY_NO);
    while (cus.next() == Result::Ok)
        got.push_back(std::to_string(cus.number(NO)) + std::string(cus.text(NAME)));
    EXPECT_EQ(got, (std::vector<std::string>{"1", "3renumbered", "4"}));
}

TEST_P(RecordTest, ValuesThatDoNotFitTheirFieldAreErrorsNamingTheField) {
    Buffer& cus = buffer("CUSTOMER");
    // The setter is wrapped in a function so that it runs inside the try block, not while the
    // table is being built. The last case sets a field of another buffer, PRODUCT.
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* field;
    };
    const Case cases[] = {
        {"decimal too large",
         [&] { cus.setDecimal(field("CUS:BALANCE_2"), Decimal::parse("1000000000")); },
         "CUS:BALANCE_2"},
        {"text too long", [&] { cus.setText(field("CUS:ID"), "AB"); }, "CUS:ID"},
        {"long beyond 32 bits", [&] { cus.setNumber(field("CUS:CUSNO"), 1LL << 40); }, "CUS:CUSNO"},
        {"byte beyond 255", [&] { buffer("PRODUCT").setByte(field("PRO:PURCH_ANALYSIS"), 256); },
         "PRO:PURCH_ANALYSIS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.set();
            // Reached only if the setter accepted the value, for example by cutting "AB" to one
            // character or 256 to fit a byte.
            ADD_FAILURE() << "no error";
        } catch (const FieldValueError& error) {
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos) << error.what();
        }
    }
    // A field of another file is a mistake of the caller.
    EXPECT_THROW(cus.setText(field("PRO:PROCODE"), "X"), DataError);
    // This field does belong to the file but holds a number; reading it as text is refused rather
    // than converted. The next line does the same for a name that is not in the dictionary.
    EXPECT_THROW(cus.text(field("CUS:CUSNO")), DataError);
    EXPECT_THROW(field("CUS:NOSUCH"), DataError);
}

TEST_P(RecordTest, SumOfFieldsIsExactAcrossPlacesAndRefusesAFieldOfAnotherFile) {
    Buffer& ans = buffer("ANALYSIS");
    ans.clear();
    std::vector<FieldId> buckets;
    Decimal expected;
    // The large values fall on p = 3, 6, 9 and 12 with signs +, -, +, - and cancel. The cents give
    // four times -0.01 and four times +0.01, so the exact total is 0.00, and one lost cent would
    // show.
    for (int p = 1; p <= 12; ++p) {
        buckets.push_back(field("ANS:NET_P" + std::string(p < 10 ? "0" : "") + std::to_string(p)));
        // Largest the field holds, alternating in sign, and cents.
        const Decimal value =
            Decimal::parse(p % 3 == 0 ? "999999999.99" : "-0.01") * Decimal(p % 2 ? 1 : -1);
        ans.setDecimal(buckets.back(), value);
        expected += value;
    }
    EXPECT_EQ(ans.sum(buckets), expected);
    // The sum keeps the two places of its fields even though its value is zero.
    EXPECT_EQ(ans.sum(buckets).scale(), 2);
    EXPECT_TRUE(ans.sum({}).isZero());

    Buffer& inl = buffer("INLINE");
    inl.clear();
    inl.setDecimal(field("INL:QTY"), Decimal::parse("2.50"));
    inl.setDecimal(field("INL:PRICE"), Decimal::parse("0.12345678"));
    // Places may differ between fields, and a field listed twice counts twice: 2.50 + 0.12345678 +
    // 2.50 = 5.12345678.
    const FieldId mixed[] = {field("INL:QTY"), field("INL:PRICE"), field("INL:QTY")};
    EXPECT_EQ(inl.sum(mixed), Decimal::parse("5.12345678"));

    // The first field is valid for this buffer and the second is not; one foreign field is enough
    // to refuse the whole sum.
    const FieldId foreign[] = {buckets[0], field("PRO:PURCH_AMT_P01")};
    EXPECT_THROW(ans.sum(foreign), DataError);
}

TEST_P(RecordTest, EachThreadHasItsOwnBuffers) {
    const FieldId NAME = field("CUS:NAME");
    buffer(NAME.file).clear();
    buffer(NAME.file).setText(NAME, "panel");
    std::string seen;
    // The other thread must find a blank name, not "panel". seen takes its own copy of the text,
    // and join() makes it ready to read before the check.
    std::thread([&] { seen = std::string(buffer(NAME.file).text(NAME)); }).join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(buffer(NAME.file).text(NAME), "panel");
}

TEST_P(RecordTest, RelationManagerClosesOnlyWhatTheProcedureOpened) {
    const FileId ANALYSIS = file("ANALYSIS"), CUSTOMER = file("CUSTOMER");
    FileUse outer;
    outer.use(CUSTOMER);
    {
        FileUse report;
        // CUSTOMER is already open through outer, so its count goes to 2, while PRODUCT is opened
        // by this call alone. When report goes out of scope, each count drops by what report
        // added, and CUSTOMER stays open for outer.
        report.open(ANALYSIS);  // with its related files
        EXPECT_EQ(openCount(ANALYSIS), 1);
        EXPECT_EQ(openCount(CUSTOMER), 2);
        EXPECT_EQ(openCount(file("PRODUCT")), 1);
    }
    EXPECT_EQ(openCount(ANALYSIS), 0);
    EXPECT_EQ(openCount(CUSTOMER), 1);
    EXPECT_EQ(openCount(file("PRODUCT")), 0);
}

TEST_P(RecordTest, TransactionsRollBackAndSavepointsUndoOnlyTheirPart) {
    const FieldId EOY = field("ANP:EOY");
    Buffer& anp = buffer(EOY.file);
    // Inserts one year into ANPERIOD within whatever transaction is open. A failed ASSERT_EQ
    // leaves only the lambda.
    auto add = [&](const char* year) {
        anp.clear();
        anp.setText(EOY, year);
        ASSERT_EQ(anp.insert(), Result::Ok);
    };
    {
        Transaction outer;
        ASSERT_TRUE(outer.started());
        add("202306");
        {
            // A nested transaction acts as a savepoint. It ends without commit(), which undoes
            // 202406 but leaves 202306 and the outer transaction alone, so 202506 can still be
            // added and two records remain.
            Transaction inner;
            add("202406");
            EXPECT_EQ(transactionDepth(), 2);
        }  // rolled back
        add("202506");
        outer.commit();
    }
    EXPECT_EQ(countRecords(EOY.file), 2);
    {
        Transaction dropped;
        add("202606");
    }
    EXPECT_EQ(countRecords(EOY.file), 2);
    EXPECT_EQ(transactionDepth(), 0);
    // With no transaction open, a commit is a mistake of the caller and throws, unlike Locked,
    // which is returned as a result.
    EXPECT_THROW(commitTransaction(), DataError);
}

// Two promises fix the order: the holder has its transaction and an uncommitted record before this
// thread tries, and it keeps them until this thread has seen Locked.
TEST_P(RecordTest, AnotherConnectionHoldingTheLockMakesStartReportLocked) {
    std::promise<void> locked, release;
    std::thread holder([&] {
        ASSERT_EQ(startTransaction(), Result::Ok);
        buffer("ANPERIOD").setText(field("ANP:EOY"), "202406");
        ASSERT_EQ(buffer("ANPERIOD").insert(), Result::Ok);
        locked.set_value();
        release.get_future().wait();
        rollbackTransaction();
    });
    locked.get_future().wait();
    // Waits at most 50 ms for the lock. A start that fails opens nothing, so the depth stays 0 and
    // no rollback is due.
    EXPECT_EQ(startTransaction(std::chrono::milliseconds(50)), Result::Locked);
    EXPECT_EQ(transactionDepth(), 0);
    // Must come before join(): the holder is waiting for this and would otherwise never end. Once
    // joined it has rolled back, so the next start succeeds.
    release.set_value();
    holder.join();
    EXPECT_EQ(startTransaction(std::chrono::milliseconds(1000)), Result::Ok);
    rollbackTransaction();
}

}  // namespace
}  // namespace sa::data

namespace sa::data {
namespace {

TEST_P(RecordTest, ARowRewrittenIntoTheRowsReadAheadIsMetThereAgain) {
    // Twelve lines, one per number, rows in number order; the first read is
    // rewritten to another number and the read goes on to the end.
    const FieldId INHNO = field("INL:INHNO");
    const KeyId BY_INHNO = key("INL:INHNO_KEY");
    // expected follows from the place where the first row read is put. Moving 1 to 5 gives a
    // second 5 after the original one; moving it to 0 puts it behind the read, so it is not met
    // again. Rows fetched in advance must not hide such a move.
    struct Case {
        const char* name;
        bool forward;
        int moveTo;
        std::vector<int> expected;  // INL:INHNO as read
    };
    const Case cases[] = {
        {"ahead, among the rows read ahead", true, 5, {1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"ahead, past them", true, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 12}},
        {"ahead, past every row", true, 13, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"behind", true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"unchanged", true, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"backwards, among the rows read ahead",
         false,
         7,
         {12, 11, 10, 9, 8, 7, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction scratch;  // every case starts from the same twelve
        Buffer& inl = buffer(INHNO.file);
        for (int n = 1; n <= 12; ++n) {
            inl.clear();
            inl.setNumber(INHNO, n);
            ASSERT_EQ(inl.insert(), Result::Ok) << inl.lastError();
        }
        inl.clear();
        // 0 lies below and 99 above the twelve numbers, so the first step gives 1 going forward
        // and 12 going backwards.
        inl.setNumber(INHNO, c.forward ? 0 : 99);
        inl.position(BY_INHNO);
        auto step = [&] { return c.forward ? inl.next() : inl.previous(); };
        std::vector<int> got;
        ASSERT_EQ(step(), Result::Ok);
        got.push_back(inl.number(INHNO));
        inl.setNumber(INHNO, c.moveTo);
        ASSERT_EQ(inl.update(), Result::Ok) << inl.lastError();
        // The longest expected list has 13 entries. The limit of 20 ends a read that keeps meeting
        // the same row, and the comparison then fails instead of the test hanging.
        while (step() == Result::Ok && got.size() < 20)
            got.push_back(inl.number(INHNO));
        EXPECT_EQ(got, c.expected);
        scratch.rollback();
    }
}

TEST_P(RecordTest, ARowRewrittenAheadInTheKeyIsMetAgainAndOneRewrittenBehindIsNot) {
    const DayNumber day = dayNumber(2024, 8, 1);
    for (int n = 1; n <= 4; ++n)
        addHeader(n, day + n, 1, 0);
    Buffer& inh = buffer(INH_INHNO.file);
    inh.clear();
    inh.setByte(INH_READY, 1);
    inh.position(INH_SAUPDATED_KEY);
    std::vector<int> order;
    while (inh.next() == Result::Ok && order.size() < 10) {
        int n = inh.number(INH_INHNO);
        order.push_back(n);
        // The date tells the first meeting with header 1 from the second, when it already carries
        // day + 10, so it is moved only once.
        if (n == 1 && inh.date(INH_DATE) == day + 1) {
            inh.setDate(INH_DATE, day + 10);  // ahead: read again after 4
            ASSERT_EQ(inh.update(), Result::Ok);
        }
        if (n == 3) {
            inh.setDate(INH_DATE, day);  // behind the position: not again
            ASSERT_EQ(inh.update(), Result::Ok);
        }
    }
    // Header 3 was moved to day, before the place already reached, and so appears once. Header 1
    // at day + 10 follows header 4, which is dated day + 4.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 1}));
}

}  // namespace
}  // namespace sa::data
