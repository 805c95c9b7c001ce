// Fetches, positions and writes inside transactions, where a server store
// reads ahead and sends foreseen writes without waiting: against a naive
// reference of what the file holds, and a write that another program makes
// fail.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "company_fixture.h"
#include "data/company.h"
#include "data/record.h"

namespace sa::data {
namespace {

class ReadingAhead : public test::CompanyTest {};

INSTANTIATE_TEST_SUITE_P(Stores, ReadingAhead, test::allStores(), test::storeName);

const FieldId INH_INHNO = field("INH:INHNO");
const FieldId INH_DATE = field("INH:DATE");
const KeyId INH_BY_NO = key("INH:INHNO_KEY");
const FieldId INL_INHNO = field("INL:INHNO");
const FieldId INL_PROCODE = field("INL:PROCODE");
const KeyId INL_BY_NO = key("INL:INHNO_KEY");

struct Header {
    std::int64_t row = 0;
    DayNumber date = 0;
};

// Invoice lines added through a buffer of their own, and what each header
// holds: INHNO -> products, in row order.
struct Lines {
    std::map<int, std::vector<std::string>> model;
    Buffer writer{INL_INHNO.file};
    void add(int no) {
        std::string code = "P" + std::to_string(no) + "-" + std::to_string(model[no].size());
        writer.clear();
        writer.setNumber(INL_INHNO, no);
        writer.setText(INL_PROCODE, code);
        ASSERT_EQ(writer.insert(), Result::Ok) << writer.lastError();
        model[no].push_back(code);
    }
};

TEST_P(ReadingAhead, FetchesAndWritesInTransactionsMatchTheReference) {
    std::map<int, Header> model;  // INHNO -> record
    std::mt19937 random(20261224);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Buffer& inh = buffer(INH_INHNO.file);
    Buffer other(INH_INHNO.file);  // another procedure's writes to the file
    for (int no = 0; no < 600; no += 2) {
        inh.clear();
        inh.setNumber(INH_INHNO, no);
        inh.setDate(INH_DATE, 1000 + no);
        ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
        model[no] = {inh.rowId(), 1000 + no};
    }

    int at = 0;
    for (int round = 0; round < 12; ++round) {
        // Mostly onward along the key, as a posting walks it, now and then
        // back or far ahead; or anywhere, as a posting meets products, and
        // rarely written.
        bool anywhere = round % 3 == 2;
        Transaction transaction;
        ASSERT_TRUE(transaction.started());
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE("round " + std::to_string(round) + ", step " + std::to_string(step));
            int action = anywhere && pick(40) > 0 ? 50 : pick(100);
            at = anywhere || action < 5 ? pick(640) : action < 8 ? at + 50 : at + 1 + pick(3);
            if (at >= 640)
                at = pick(20);
            if (action >= 8 && action < 11) {
                other.clear();
                other.setNumber(INH_INHNO, at + 1);
                other.setDate(INH_DATE, 7);
                Result r = other.insert();
                EXPECT_EQ(r, model.count(at + 1) ? Result::Duplicate : Result::Ok);
                if (r == Result::Ok)
                    model[at + 1] = {other.rowId(), 7};
            }
            inh.clear();
            inh.setNumber(INH_INHNO, at);
            Result r = inh.tryFetch(INH_BY_NO);
            auto found = model.find(at);
            if (found == model.end()) {
                ASSERT_EQ(r, Result::NotFound) << inh.lastError();
                if (pick(2) == 0) {
                    inh.setDate(INH_DATE, 2000 + at);
                    ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
                    model[at] = {inh.rowId(), 2000 + at};
                }
                continue;
            }
            ASSERT_EQ(r, Result::Ok) << inh.lastError();
            EXPECT_EQ(inh.rowId(), found->second.row);
            EXPECT_EQ(inh.date(INH_DATE), found->second.date);
            int change = anywhere ? pick(200) : pick(10);
            if (change < 4) {  // the record as read, its key kept
                inh.setDate(INH_DATE, found->second.date + 1);
                ASSERT_EQ(inh.update(), Result::Ok) << inh.lastError();
                ++found->second.date;
            } else if (change < 5 && !model.count(at + 700)) {  // moved along the key
                inh.setNumber(INH_INHNO, at + 700);
                ASSERT_EQ(inh.update(), Result::Ok) << inh.lastError();
                model[at + 700] = found->second;
                model.erase(found);
            } else if (change < 6) {
                ASSERT_EQ(inh.remove(), Result::Ok) << inh.lastError();
                model.erase(found);
            }
        }
        transaction.commit();
    }

    std::map<int, Header> stored;
    inh.clear();
    inh.position(INH_BY_NO);
    while (inh.next() == Result::Ok)
        stored[inh.number(INH_INHNO)] = {inh.rowId(), inh.date(INH_DATE)};
    ASSERT_EQ(stored.size(), model.size());
    for (const auto& [no, header] : model) {
        SCOPED_TRACE("INHNO " + std::to_string(no));
        ASSERT_TRUE(stored.count(no));
        EXPECT_EQ(stored[no].row, header.row);
        EXPECT_EQ(stored[no].date, header.date);
    }
}

// Fetches all over a file that does not change, as a posting meets its
// products: read whole at some point, over more than one page of rows,
// each answer as stored; a write then is seen by the next fetch.
TEST_P(ReadingAhead, FetchesAllOverALargerFileInATransactionAnswerAsStored) {
    const int count = 2600;  // numbers 0, 2, 4, ...: the odd ones are missing
    Buffer& inh = buffer(INH_INHNO.file);
    {
        Transaction transaction;
        ASSERT_TRUE(transaction.started());
        for (int no = 0; no < count * 2; no += 2) {
            inh.clear();
            inh.setNumber(INH_INHNO, no);
            inh.setDate(INH_DATE, 1000 + no);
            ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
        }
        transaction.commit();
    }
    std::mt19937 random(20261224);
    Transaction transaction;
    ASSERT_TRUE(transaction.started());
    for (int step = 0; step < 600; ++step) {
        int no = static_cast<int>(random() % static_cast<unsigned>(count * 2 + 10));
        if (step == 500) {
            // Written in the transaction: what was read whole is read again.
            inh.clear();
            inh.setNumber(INH_INHNO, 3);
            inh.setDate(INH_DATE, 3);
            ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
            no = 3;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ", INHNO " + std::to_string(no));
        inh.clear();
        inh.setNumber(INH_INHNO, no);
        Result r = inh.tryFetch(INH_BY_NO);
        bool held = (no % 2 == 0 && no < count * 2) || (no == 3 && step >= 500);
        ASSERT_EQ(r, held ? Result::Ok : Result::NotFound) << inh.lastError();
        if (held) {
            EXPECT_EQ(inh.number(INH_INHNO), no);
            EXPECT_EQ(inh.date(INH_DATE), no == 3 ? 3 : 1000 + no);
        }
    }
    transaction.commit();
}

TEST_P(ReadingAhead, PositionsAlongTheKeyReadEachHeadersLinesInATransaction) {
    Lines lines;
    auto& model = lines.model;
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto addLine = [&](int no) { lines.add(no); };
    for (int no = 0; no < 400; ++no)
        for (int n = pick(5); n > 0; --n)
            addLine(no);

    Buffer& inl = buffer(INL_INHNO.file);
    Transaction transaction;
    ASSERT_TRUE(transaction.started());
    int no = 0;
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + ", INHNO " + std::to_string(no));
        int action = pick(100);
        no = action < 4 ? pick(400) : no + 1;
        if (no >= 400)
            no = 0;
        if (action >= 4 && action < 8)
            addLine(no + pick(3));  // now or soon read, through another buffer
        inl.clear();
        inl.setNumber(INL_INHNO, no);
        inl.position(INL_BY_NO);
        std::vector<std::string> read;
        while (inl.next() == Result::Ok && inl.number(INL_INHNO) == no)
            read.emplace_back(inl.text(INL_PROCODE));
        ASSERT_EQ(read, model[no]);
    }
    transaction.commit();
}

TEST_P(ReadingAhead, ReadEqualAlongTheKeyInATransactionGivesEachHeadersLinesAsStored) {
    Lines lines;
    auto& model = lines.model;
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto addLine = [&](int no) { lines.add(no); };
    // Some headers with more lines than a read holds at first.
    for (int no = 0; no < 300; ++no)
        for (int n = no % 37 == 5 ? 70 : pick(5); n > 0; --n)
            addLine(no);

    Buffer& inl = buffer(INL_INHNO.file);
    for (int round = 0; round < 2; ++round) {
        Transaction transaction;
        ASSERT_TRUE(transaction.started());
        int no = 0;
        for (int step = 0; step < 900; ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + ", INHNO " + std::to_string(no));
            int action = pick(100);
            no = action < 4 ? pick(310) : action < 6 ? no : no + 1 + (action < 10 ? pick(30) : 0);
            if (no >= 310)
                no = 0;
            if (action >= 94)
                addLine(no + pick(3));  // now or soon read, through another buffer
            inl.clear();
            inl.setNumber(INL_INHNO, no);
            std::vector<std::string> read;
            ASSERT_EQ(inl.readEqual(INL_BY_NO,
                                    [&] {
                                        EXPECT_EQ(inl.number(INL_INHNO), no);
                                        read.emplace_back(inl.text(INL_PROCODE));
                                    }),
                      Result::Ok)
                << inl.lastError();
            ASSERT_EQ(read, model[no]);
        }
        transaction.commit();
    }
}

// One field written back, as a posting marks headers it walks along the
// key: twice over, mixed with writes of the whole record, read back in the
// transaction and after it.
TEST_P(ReadingAhead, FieldWritesAlongTheKeyInATransactionEndAsTheLastWriteOfEach) {
    const FieldId INH_SAUPDATED = field("INH:SAUPDATED");
    struct Values {
        DayNumber date = 0;
        int updated = 0;
    };
    std::map<int, Values> model;
    Buffer& inh = buffer(INH_INHNO.file);
    for (int no = 0; no < 400; ++no) {
        inh.clear();
        inh.setNumber(INH_INHNO, no);
        inh.setDate(INH_DATE, 1000 + no);
        ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
        model[no] = {1000 + no, 0};
    }
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto fetch = [&](int no) {
        inh.clear();
        inh.setNumber(INH_INHNO, no);
        ASSERT_EQ(inh.tryFetch(INH_BY_NO), Result::Ok) << inh.lastError();
        EXPECT_EQ(inh.date(INH_DATE), model[no].date) << "INHNO " << no;
        EXPECT_EQ(inh.byteValue(INH_SAUPDATED), model[no].updated) << "INHNO " << no;
    };
    {
        Transaction transaction;
        ASSERT_TRUE(transaction.started());
        for (int no = 0; no < 400; ++no) {
            SCOPED_TRACE("INHNO " + std::to_string(no));
            fetch(no);
            int action = pick(10);
            Values& v = model[no];
            // The buffer's other fields changed are not written by a field write.
            inh.setDate(INH_DATE, 7);
            inh.setByte(INH_SAUPDATED, 1);
            ASSERT_EQ(inh.updateField(INH_SAUPDATED), Result::Ok) << inh.lastError();
            v.updated = 1;
            if (action == 0) {  // the field again
                inh.setByte(INH_SAUPDATED, 2);
                ASSERT_EQ(inh.updateField(INH_SAUPDATED), Result::Ok) << inh.lastError();
                v.updated = 2;
            } else if (action == 1) {  // then the whole record
                inh.setDate(INH_DATE, 3000 + no);
                inh.setByte(INH_SAUPDATED, 3);
                ASSERT_EQ(inh.update(), Result::Ok) << inh.lastError();
                v = {3000 + no, 3};
                inh.setByte(INH_SAUPDATED, 4);  // and the field after it
                ASSERT_EQ(inh.updateField(INH_SAUPDATED), Result::Ok) << inh.lastError();
                v.updated = 4;
            }
            if (action == 2 && no > 10)
                fetch(no - 1 - pick(10));  // back along the key: what was written
        }
        transaction.commit();
    }
    for (int no = 0; no < 400; ++no)
        fetch(no);
}

// A record another program deletes after the fetch: the update sent ahead
// fails where the caller next meets the store, naming the file and record,
// and nothing of the transaction stays.
TEST_P(ReadingAhead, AWriteAnotherProgramMadeFailSurfacesNamingTheRecord) {
    if (!onPostgres())
        GTEST_SKIP() << "SQLite's write transaction keeps every other writer out";
    for (bool atCommit : {true, false}) {
        SCOPED_TRACE(atCommit ? "at the commit" : "at the next read");
        Buffer& inh = buffer(INH_INHNO.file);
        for (int no : {7, 8}) {
            inh.clear();
            inh.setNumber(INH_INHNO, no);
            ASSERT_EQ(inh.insert(), Result::Ok) << inh.lastError();
        }
        ASSERT_EQ(startTransaction(), Result::Ok);
        Buffer& inl = buffer(INL_INHNO.file);
        inl.clear();
        inl.setNumber(INL_INHNO, 7);
        EXPECT_EQ(inl.insert(), Result::Ok) << inl.lastError();
        inh.clear();
        inh.setNumber(INH_INHNO, 7);
        ASSERT_EQ(inh.tryFetch(INH_BY_NO), Result::Ok);

        PGconn* program = PQconnectdb(path().c_str());
        PGresult* deleted = PQexec(program, "DELETE FROM \"INHEAD\" WHERE \"INHNO\" = 7");
        EXPECT_EQ(PQresultStatus(deleted), PGRES_COMMAND_OK) << PQerrorMessage(program);
        PQclear(deleted);
        PQfinish(program);

        inh.setDate(INH_DATE, 99);
        EXPECT_EQ(inh.update(), Result::Ok) << inh.lastError();
        try {
            if (atCommit) {
                commitTransaction();
            } else {
                inh.clear();
                inh.setNumber(INH_INHNO, 8);
                inh.position(INH_BY_NO);
                inh.next();
            }
            ADD_FAILURE() << "the failed write went unnoticed";
        } catch (const DataError& error) {
            std::string text = error.what();
            EXPECT_NE(text.find("INHEAD with INH:INHNO_KEY INHNO=7"), std::string::npos) << text;
        }
        if (transactionDepth() > 0)
            rollbackTransaction();
        EXPECT_EQ(countRecords(INH_INHNO.file), 1);  // 8 alone
        EXPECT_EQ(countRecords(INL_INHNO.file), 0);
        inh.clear();
        inh.setNumber(INH_INHNO, 8);
        ASSERT_EQ(inh.tryFetch(INH_BY_NO), Result::Ok);
        ASSERT_EQ(inh.remove(), Result::Ok);
    }
}

}  // namespace
}  // namespace sa::data
