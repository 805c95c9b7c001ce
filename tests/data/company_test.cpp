// The company file: refused when not ours, migrated when older, never made
// unless asked.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <atomic>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

#include "company_fixture.h"
#include "data/company.h"
#include "data/record.h"
#include "data/store.h"
#include "pg/test_server.h"
#include "support/files.h"

namespace sa::data {
namespace {

using test::TempFolder;

using ::sa::test::readFile;

// Works through plain SQLite instead of openCompany, so a test can prepare a file that openCompany
// would refuse or migrate. SQLite makes the file if it is missing. A failed ASSERT leaves only
// this helper; the calling test goes on.
void sql(const std::string& path, const std::string& text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(CompanyFile, AFileThatIsNotOursIsRefusedAndLeftUntouched) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        // A fragment that the error text must contain, which tells the reasons for refusal apart.
        const char* message;
    };
    const Case cases[] = {
        {"text file", [](const std::string& p) { std::ofstream(p) << "CUSNO,NAME\n1,Acme\n"; },
         "not an SQLite database"},
        {"empty file", [](const std::string& p) { std::ofstream{p}; }, "not an SQLite database"},
        {"another program's SQLite file",
         [](const std::string& p) { sql(p, "CREATE TABLE notes(x); INSERT INTO notes VALUES(1)"); },
         "another program"},
        {"a newer SA",
         [](const std::string& p) {
             // The application id is right and only the version, 99, is too high, so the refusal
             // has to come from the version check and not from the one for foreign files.
             sql(p, "PRAGMA application_id=" + std::to_string(kApplicationId) +
                        "; PRAGMA user_version=99; CREATE TABLE x(y)");
         },
         "newer SA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.file(std::string(c.name) + ".db");
        c.make(path);
        std::string before = readFile(path);
        // Permission to create must not turn into permission to overwrite: the file exists, so
        // both passes have to fail alike. The second pass meets whatever the first left behind.
        for (bool create : {false, true}) {
            try {
                openCompany(path, {.createIfMissing = create});
                ADD_FAILURE() << "opened";
            } catch (const CompanyError& error) {
                EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                    << error.what();
                EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
            }
        }
        // Compared byte for byte after both attempts, so even a changed header would show. A
        // write-ahead log beside the file would mean that it had been opened for use as a company.
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
}

TEST(CompanyFile, AMissingCompanyIsMadeOnlyWhenAsked) {
    TempFolder folder;
    std::string path = folder.file("new.db");
    try {
        // With no options given, creation is off.
        openCompany(path);
        ADD_FAILURE() << "opened";
    } catch (const CompanyError& error) {
        EXPECT_EQ(std::string(error.what()), "No such company: " + path);
    }
    // SQLite by itself would create the file on opening, so the refusal must also leave no empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    openCompany(path, {.createIfMissing = true});
    EXPECT_EQ(countRecords(file("ANALYSIS")), 0);
    // Every file of the start-up list is a table.
    for (const FileDecl& f : files())
        EXPECT_EQ(countRecords(file(f.name)), 0) << f.name;
    // Closed while the temporary folder still exists; the folder is removed when the test's scope
    // ends.
    closeThreadConnection();
}

TEST(CompanyFile, AnOlderSchemaIsMigrated) {
    TempFolder folder;
    std::string path = folder.file("old.db");
    // Version 1 had supplier invoice headers without DOCTYPE.
    sql(path, "PRAGMA application_id=" + std::to_string(kApplicationId) +
                  "; PRAGMA user_version=1;"
                  "CREATE TABLE SUPPHEAD (ROW_ID INTEGER PRIMARY KEY, INHNO INTEGER NOT NULL "
                  "DEFAULT 0, DOCNO INTEGER NOT NULL DEFAULT 0, SUPNO INTEGER NOT NULL DEFAULT 0,"
                  " DATE INTEGER NOT NULL DEFAULT 0, READY INTEGER NOT NULL DEFAULT 0,"
                  " PAUPDATED INTEGER NOT NULL DEFAULT 0);"
                  "INSERT INTO SUPPHEAD (INHNO, SUPNO) VALUES (5, 9);");
    // Migration needs no createIfMissing, because the file is there and carries our application
    // id.
    openCompany(path);
    Buffer& shd = buffer("SUPPHEAD");
    shd.clear();
    shd.setNumber(field("SHD:INHNO"), 5);
    ASSERT_EQ(shd.tryFetch(key("SHD:INHNO_KEY")), Result::Ok);
    // The row was inserted when the table had no DOCTYPE column, so this value can only come from
    // the migration.
    EXPECT_EQ(shd.text(field("SHD:DOCTYPE")), "I");
    EXPECT_EQ(shd.number(field("SHD:SUPNO")), 9);
    // The new version is kept: the duplicate key now has its unique index.
    shd.clear();
    shd.setNumber(field("SHD:INHNO"), 5);
    EXPECT_EQ(shd.insert(), Result::Duplicate);
    // The old file held SUPPHEAD alone; a count of 0 here shows that the migration also added the
    // tables that were missing.
    EXPECT_EQ(countRecords(file("ANALYSIS")), 0);
    closeThreadConnection();
}

TEST(CompanyFile, AServerCompanyIsNamedInErrorsNeverItsPasswordAndNeverTakesOneInItsName) {
    TempFolder folder;
    // The folder is never made. libpq takes a host that begins with a slash as a socket directory,
    // so these connections fail without any server or network being involved.
    std::string nowhere = folder.file("no-server");
    struct Case {
        std::string name;
        std::vector<std::string> named;
    };
    // The password appears in the user part of a URL, in a key=value string and as a URL
    // parameter; each of these must be answered with a pointer to the password file. The last case
    // has no password and so gets as far as the connection attempt, whose system error it expects.
    const Case cases[] = {
        {"postgresql://clerk:s3cret@/books?host=" + nowhere, {"books", nowhere, "password file"}},
        {"postgres://clerk:s3cret@/books?host=" + nowhere + "&port=6543", {"books", "6543"}},
        {"service=sa_nosuch_service password=s3cret", {"sa_nosuch_service", "password file"}},
        {"postgresql://clerk@/books?host=" + nowhere + "&password=s3cret",
         {"books", "password file"}},
        {"postgresql://clerk@/books?host=" + nowhere, {"books", nowhere, "No such file"}},
    };
    // Taken before the loop, because each attempt could switch the current company; the comparison
    // at the end covers all of them together.
    const std::string before = companyPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            openCompany(c.name, {.createIfMissing = true});
            ADD_FAILURE() << "opened";
        } catch (const CompanyError& error) {
            std::string text = error.what();
            for (const std::string& part : c.named)
                EXPECT_NE(text.find(part), std::string::npos) << text;
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        }
        // Never taken for a file name.
        EXPECT_FALSE(std::filesystem::exists(c.name));
    }
    EXPECT_EQ(companyPath(), before);  // a refused company is not switched to
}

}  // namespace
}  // namespace sa::data

namespace sa::data {
namespace {

class CompanyLocks : public test::CompanyTest {};

INSTANTIATE_TEST_SUITE_P(Stores, CompanyLocks, test::allStores(), test::storeName);

TEST_P(CompanyLocks, ExclusiveUseOnlyWhenNoOtherConnectionIsOpen) {
    // SetUp has already opened this company; it is opened again for the shorter wait, so that the
    // attempts meant to fail below give up soon.
    openCompany(path(), {.busyTimeout = std::chrono::milliseconds(100)});
    {
        ExclusiveUse alone;
        EXPECT_TRUE(alone.held());
        // Meanwhile no other connection gets in.
        std::string error;
        // Joined on the spot, so error is written before it is read and needs no lock. The
        // exception is caught inside the thread, since one that left it would end the whole
        // program.
        std::thread([&] {
            try {
                countRecords(file("ANALYSIS"));
            } catch (const CompanyError& e) {
                error = e.what();
            }
        }).join();
        EXPECT_NE(error.find("exclusive use"), std::string::npos) << error;
    }
    // Two signals fix the order: opened says that the other connection exists before exclusive use
    // is tried, and release keeps it open until the refusal has been seen. Without them the
    // outcome would hang on thread timing.
    std::promise<void> opened, release;
    std::thread other([&] {
        countRecords(file("ANALYSIS"));  // opens this thread's connection
        opened.set_value();
        release.get_future().wait();
        closeThreadConnection();
    });
    opened.get_future().wait();
    {
        ExclusiveUse refused;
        EXPECT_FALSE(refused.held());
    }
    release.set_value();
    // After the join the other connection is surely closed, so the last attempt has to succeed.
    other.join();
    ExclusiveUse again;
    EXPECT_TRUE(again.held());
}

// The thread is kept alive, waiting on done, while exclusive use is taken. Success therefore shows
// that the end of the FileUse scope released the company, not the end of the thread.
TEST_P(CompanyLocks, AThreadWhoseProceduresClosedTheirFilesLetsGoOfTheCompany) {
    std::promise<void> closed, done;
    std::thread panel([&] {
        {
            FileUse files;
            files.open(file("ANALYSIS"));
            countRecords(file("ANALYSIS"));
        }
        // Signalled after the inner scope, when the FileUse destructor has already run.
        closed.set_value();
        done.get_future().wait();
    });
    closed.get_future().wait();
    ExclusiveUse reindex;
    EXPECT_TRUE(reindex.held());
    done.set_value();
    panel.join();
}

TEST_P(CompanyLocks, ThreadsOpeningWhileOthersCloseAllGetIn) {
    // A connection opening while the last one of another thread closes (and
    // checkpoints) must wait for it, not take the file for a foreign one.
    closeThreadConnection();
    // Atomic because six threads may add to it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            // Six threads with 40 rounds each make 240 openings and closings, enough for many of
            // them to overlap. Closing in every round matters: a connection that was kept would be
            // opened only once per thread.
            for (int round = 0; round < 40; ++round) {
                try {
                    countRecords(file("ANALYSIS"));
                } catch (const DataError&) {
                    ++failures;
                }
                closeThreadConnection();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_P(CompanyLocks, EachThreadsConnectionWorksWithoutSqlitesPerCallLock) {
    if (onPostgres())
        GTEST_SKIP() << "an SQLite connection's own lock";
    // A connection is never shared between threads; a lock around each call
    // would only cost time.
    auto handle = [] { return detail::sqliteHandle(detail::connection()); };
    ASSERT_NE(handle(), nullptr);
    // SQLite returns a null mutex for a connection opened without its serialized mode, so null is
    // the result wanted here. The check before it rules out a null handle.
    EXPECT_EQ(sqlite3_db_mutex(handle()), nullptr);
    // The handle is asked for again inside the thread, because connection() answers for the
    // calling thread and would otherwise test the first connection twice.
    std::thread other([&] {
        EXPECT_EQ(sqlite3_db_mutex(handle()), nullptr);
        EXPECT_EQ(countRecords(file("ANALYSIS")), 0);
        closeThreadConnection();
    });
    other.join();
}

TEST_P(CompanyLocks, ARunLockHasOneHolderAtATime) {
    RunLock first("update");
    EXPECT_TRUE(first.held());
    // Starts as true so that the check below fails if the thread never assigns it.
    bool second = true;
    std::thread([&] { second = RunLock("update").held(); }).join();
    EXPECT_FALSE(second);
    // Locks go by name: "reset" is free although "update" is still held by this thread.
    EXPECT_TRUE(RunLock("reset").held());
}

TEST_P(CompanyLocks, AReadSnapshotSeesTheCompanyAsItWasWhileOthersWrite) {
    const FileId product = file("PRODUCT");
    auto addProduct = [&](const char* code) {
        // Each insert runs on a thread of its own and so over another connection; the join makes
        // sure that it is finished before the snapshot is read again.
        std::thread([&] {
            Buffer& b = buffer(product);
            b.clear();
            b.setText(b.fieldId("PROCODE"), code);
            EXPECT_EQ(b.insert(), Result::Ok) << b.lastError();
            closeThreadConnection();
        }).join();
    };
    addProduct("A");
    {
        ReadSnapshot snapshot;
        EXPECT_EQ(countRecords(product), 1);
        addProduct("B");  // another connection writes meanwhile, and is not kept waiting
        EXPECT_EQ(countRecords(product), 1);
        Buffer& b = buffer(product);
        b.clear();
        b.setText(b.fieldId("PROCODE"), "B");
        // The snapshot must hold for a fetch by key as well as for counts: B is stored by now, but
        // here it does not exist yet.
        EXPECT_EQ(b.tryFetch(b.keyId("PROCODE_KEY")), Result::NotFound);
        {
            ReadSnapshot nested;  // adds nothing inside one
            EXPECT_EQ(countRecords(product), 1);
        }
        // Still 1 after the nested snapshot has ended, so the inner one did not end the outer one
        // with it.
        EXPECT_EQ(countRecords(product), 1);
    }
    EXPECT_EQ(countRecords(product), 2);
    // Depth 0 shows that the nested and the outer snapshot were both undone, leaving no
    // transaction open on this thread.
    EXPECT_EQ(transactionDepth(), 0);
}

// A report's reads all see the company as it was when its snapshot was taken,
// whatever another thread (the update) commits meanwhile; the next snapshot
// sees the commit.
TEST_P(CompanyLocks, ASnapshotSeesNothingCommittedAfterIt) {
    auto addCustomer = [](std::int32_t number) {
        // The number is captured by value and the insert is done on a separate thread, which makes
        // it a foreign commit from the point of view of the snapshot.
        std::thread([number] {
            Buffer& c = buffer("CUSTOMER");
            c.clear();
            c.setNumber(field("CUS:CUSNO"), number);
            ASSERT_EQ(c.insert(), Result::Ok);
            closeThreadConnection();
        }).join();
    };
    auto readAll = [] {
        std::vector<std::int32_t> numbers;
        Buffer& c = buffer("CUSTOMER");
        c.clear();
        // Positioned with a cleared buffer, the scan begins at the lowest key, so every call reads
        // the whole file again in CUSNO order.
        c.position(key("CUS:CUSNO_KEY"));
        while (c.next() == Result::Ok)
            numbers.push_back(c.number(field("CUS:CUSNO")));
        return numbers;
    };
    addCustomer(1);
    {
        ReadSnapshot snapshot;
        addCustomer(2);
        EXPECT_EQ(countRecords(file("CUSTOMER")), 1);
        EXPECT_EQ(readAll(), std::vector<std::int32_t>{1});
        // Customer 0 sorts before customer 1, so a fresh scan would meet it first if the snapshot
        // did not hide it.
        addCustomer(0);  // ahead of the read position too
        EXPECT_EQ(readAll(), std::vector<std::int32_t>{1});
        {
            ReadSnapshot nested;  // adds nothing inside one
            EXPECT_EQ(countRecords(file("CUSTOMER")), 1);
        }
        EXPECT_EQ(countRecords(file("CUSTOMER")), 1);
    }
    EXPECT_EQ(transactionDepth(), 0);
    // Key order, not the order of insertion, which was 1, 2, 0.
    EXPECT_EQ(readAll(), (std::vector<std::int32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace sa::data

namespace sa::data {
namespace {

// What a user reading the company with psql sees, as text.
std::vector<std::string> pgRows(const std::string& url, const std::string& sql) {
    // Uses a libpq connection of its own, past the buffers, so what it returns is what the server
    // really stores.
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::vector<std::string> rows;
    // Only a statement that returns rows passes; one that merely changes something would be
    // reported as a failure.
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    for (int r = 0; r < PQntuples(result); ++r) {
        std::string row;
        // Columns are joined by a bar, as in "numeric|11|2". A NULL comes back from libpq as empty
        // text, which is how a table without storage options gives "INHEAD|".
        for (int c = 0; c < PQnfields(result); ++c)
            row += (c ? "|" : "") + std::string(PQgetvalue(result, r, c));
        rows.push_back(row);
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}

class PostgresCompany : public ::testing::Test {
  protected:
    void SetUp() override {
        if (sa::test::pgSocketFolder().empty())
            GTEST_SKIP() << "no PostgreSQL server for the tests (SA_TEST_PG_INFO)";
    }
};

TEST_F(PostgresCompany,
       ADatabaseIsMadeACompanyOnlyWhenAskedAndNeverWhenAnotherProgramsTablesAreThere) {
    sa::test::PgDatabase empty;
    try {
        openCompany(empty.url());
        ADD_FAILURE() << "opened";
    } catch (const CompanyError& error) {
        EXPECT_NE(std::string(error.what()).find("No such company"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find(empty.name()), std::string::npos) << error.what();
    }
    // The refusal must leave the database as it was, without a single table begun.
    EXPECT_TRUE(
        pgRows(empty.url(), "SELECT tablename FROM pg_tables WHERE schemaname='public'").empty());

    sa::test::PgDatabase other;
    // PQexec hands back the result of the last statement only, so the SELECT 1 is there to give
    // pgRows the rows it insists on.
    pgRows(other.url(), "CREATE TABLE notes(x int); SELECT 1");
    for (bool create : {false, true}) {
        try {
            openCompany(other.url(), {.createIfMissing = create});
            ADD_FAILURE() << "opened";
        } catch (const CompanyError& error) {
            EXPECT_NE(std::string(error.what()).find("another program"), std::string::npos)
                << error.what();
        }
    }
    // Neither attempt added a table beside the foreign one, not even the one that was allowed to
    // create.
    EXPECT_EQ(pgRows(other.url(), "SELECT tablename FROM pg_tables WHERE schemaname='public'"),
              std::vector<std::string>{"notes"});
}

TEST_F(PostgresCompany, OpeningBesideAnotherWorkstationsWriteTransactionDoesNotWaitForIt) {
    sa::test::PgDatabase db;
    openCompany(db.url(), {.createIfMissing = true});
    // The company is made and closed first, so the opening under test finds a finished schema.
    closeThreadConnection();
    // Another workstation posting: SA's write lock held in an open transaction.
    PGconn* other = PQconnectdb(db.url().c_str());
    // Clearing the result does not end the transaction: the advisory lock belongs to it and stays
    // until the ROLLBACK below.
    PQclear(PQexec(
        other, ("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kApplicationId) + ", 1)")
                   .c_str()));
    // With a limit of 200 ms, an opening that waited for the lock would run out of time and throw
    // instead of hanging.
    EXPECT_NO_THROW(openCompany(db.url(), {.busyTimeout = std::chrono::milliseconds(200)}));
    EXPECT_EQ(countRecords(file("CUSTOMER")), 0);
    // A write transaction of ours waits for it, and says so.
    EXPECT_EQ(startTransaction(std::chrono::milliseconds(50)), Result::Locked);
    PQclear(PQexec(other, "ROLLBACK"));
    // The rollback has freed the lock, so the same call now succeeds; the longer limit leaves room
    // for a slow server.
    EXPECT_EQ(startTransaction(std::chrono::milliseconds(1000)), Result::Ok);
    rollbackTransaction();
    PQfinish(other);
    closeThreadConnection();
}

TEST_F(PostgresCompany, MoneyIsStoredWithItsPlacesAndKeysAreNamedIndexes) {
    sa::test::PgDatabase db;
    openCompany(db.url(), {.createIfMissing = true});
    Buffer& cus = buffer("CUSTOMER");
    cus.clear();
    cus.setNumber(field("CUS:CUSNO"), 7);
    // The apostrophe and the double quotes would break any SQL text put together without quoting.
    cus.setText(field("CUS:NAME"), "O'Brien \"Ltd\"");
    cus.setDecimal(field("CUS:BALANCE_1"), Decimal::parse("10.5"));
    // Eleven digits, two of them decimals, and negative: a binary floating-point column of single
    // precision could not hold it exactly.
    cus.setDecimal(field("CUS:BALANCE_2"), Decimal::parse("-999999999.99"));
    ASSERT_EQ(cus.insert(), Result::Ok) << cus.lastError();
    Buffer& inl = buffer("INLINE");
    inl.clear();
    inl.setDecimal(field("INL:PRICE"), Decimal::parse("1234567.12345678"));
    ASSERT_EQ(inl.insert(), Result::Ok) << inl.lastError();
    // The rows are then read over a different connection, so they must have been committed and not
    // just be visible to their writer.
    closeThreadConnection();

    // 10.5 comes back as 10.50 because the column keeps two places, and BALANCE_3, which was never
    // set, is stored as 0.00 and not as NULL.
    EXPECT_EQ(pgRows(db.url(),
                     "SELECT \"CUSNO\", \"NAME\", \"BALANCE_1\", \"BALANCE_2\", "
                     "\"BALANCE_3\" FROM \"CUSTOMER\""),
              std::vector<std::string>{"7|O'Brien \"Ltd\"|10.50|-999999999.99|0.00"});
    EXPECT_EQ(pgRows(db.url(), "SELECT \"PRICE\" FROM \"INLINE\""),
              std::vector<std::string>{"1234567.12345678"});
    // Eleven digits with two after the point give a range up to 999999999.99.
    EXPECT_EQ(pgRows(db.url(),
                     "SELECT data_type, numeric_precision, numeric_scale FROM "
                     "information_schema.columns WHERE table_name='ANALYSIS' AND "
                     "column_name='AMT_P01'"),
              std::vector<std::string>{"numeric|11|2"});
    // Index names carry the key's full name with its colon; the pattern leaves out indexes named
    // otherwise, and the ordering makes the comparison stable.
    EXPECT_EQ(pgRows(db.url(),
                     "SELECT indexname FROM pg_indexes WHERE tablename='ANALYSIS' "
                     "AND indexname LIKE 'ANS:%' ORDER BY 1"),
              (std::vector<std::string>{"ANS:ANALYSIS_KEY", "ANS:PROCODE_KEY", "ANS:SUPCUS_KEY"}));
    // Pages of the analysis keep room for a record's figures added into.
    EXPECT_EQ(pgRows(db.url(),
                     "SELECT relname, array_to_string(reloptions, ',') FROM pg_class WHERE "
                     "relname IN ('ANALYSIS', 'INHEAD') ORDER BY 1"),
              (std::vector<std::string>{"ANALYSIS|fillfactor=85", "INHEAD|"}));

    // Read back exactly, through the buffers.
    openCompany(db.url());
    // Cleared first, so that the values checked below come from the store and not from what the
    // insert left in the buffer.
    cus.clear();
    cus.setNumber(field("CUS:CUSNO"), 7);
    ASSERT_EQ(cus.tryFetch(key("CUS:CUSNO_KEY")), Result::Ok);
    EXPECT_EQ(cus.decimal(field("CUS:BALANCE_2")), Decimal::parse("-999999999.99"));
    EXPECT_EQ(cus.text(field("CUS:NAME")), "O'Brien \"Ltd\"");
    inl.clear();
    // No key is set, so this takes the first record, and the test inserted just one into INLINE.
    ASSERT_EQ(inl.next(), Result::Ok);
    EXPECT_EQ(inl.decimal(field("INL:PRICE")), Decimal::parse("1234567.12345678"));
    closeThreadConnection();
}

}  // namespace
}  // namespace sa::data
