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

namespace sa::data {
namespace {

using test::TempFolder;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
             sql(p, "PRAGMA application_id=" + std::to_string(kApplicationId) +
                        "; PRAGMA user_version=99; CREATE TABLE x(y)");
         },
         "newer SA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.file(std::string(c.name) + ".db");
        c.make(path);
        std::string before = contents(path);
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
        EXPECT_EQ(contents(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    }
}

TEST(CompanyFile, AMissingCompanyIsMadeOnlyWhenAsked) {
    TempFolder folder;
    std::string path = folder.file("new.db");
    try {
        openCompany(path);
        ADD_FAILURE() << "opened";
    } catch (const CompanyError& error) {
        EXPECT_EQ(std::string(error.what()), "No such company: " + path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    openCompany(path, {.createIfMissing = true});
    EXPECT_EQ(countRecords(file("ANALYSIS")), 0);
    // Every file of the start-up list is a table.
    for (const FileDecl& f : files())
        EXPECT_EQ(countRecords(file(f.name)), 0) << f.name;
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
    openCompany(path);
    Buffer& shd = buffer("SUPPHEAD");
    shd.clear();
    shd.setNumber(field("SHD:INHNO"), 5);
    ASSERT_EQ(shd.tryFetch(key("SHD:INHNO_KEY")), Result::Ok);
    EXPECT_EQ(shd.text(field("SHD:DOCTYPE")), "I");
    EXPECT_EQ(shd.number(field("SHD:SUPNO")), 9);
    // The new version is kept: the duplicate key now has its unique index.
    shd.clear();
    shd.setNumber(field("SHD:INHNO"), 5);
    EXPECT_EQ(shd.insert(), Result::Duplicate);
    EXPECT_EQ(countRecords(file("ANALYSIS")), 0);
    closeThreadConnection();
}

TEST(CompanyFile, PostgresqlIsRefusedClearly) {
    EXPECT_THROW(openCompany("postgresql://localhost/sa"), CompanyError);
}

}  // namespace
}  // namespace sa::data

namespace sa::data {
namespace {

class CompanyLocks : public test::CompanyTest {};

TEST_F(CompanyLocks, ExclusiveUseOnlyWhenNoOtherConnectionIsOpen) {
    openCompany(path(), {.busyTimeout = std::chrono::milliseconds(100)});
    {
        ExclusiveUse alone;
        EXPECT_TRUE(alone.held());
        // Meanwhile no other connection gets in.
        std::string error;
        std::thread([&] {
            try {
                countRecords(file("ANALYSIS"));
            } catch (const CompanyError& e) {
                error = e.what();
            }
        }).join();
        EXPECT_NE(error.find("exclusive use"), std::string::npos) << error;
    }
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
    other.join();
    ExclusiveUse again;
    EXPECT_TRUE(again.held());
}

TEST_F(CompanyLocks, AThreadWhoseProceduresClosedTheirFilesLetsGoOfTheCompany) {
    std::promise<void> closed, done;
    std::thread panel([&] {
        {
            FileUse files;
            files.open(file("ANALYSIS"));
            countRecords(file("ANALYSIS"));
        }
        closed.set_value();
        done.get_future().wait();
    });
    closed.get_future().wait();
    ExclusiveUse reindex;
    EXPECT_TRUE(reindex.held());
    done.set_value();
    panel.join();
}

TEST_F(CompanyLocks, ThreadsOpeningWhileOthersCloseAllGetIn) {
    // A connection opening while the last one of another thread closes (and
    // checkpoints) must wait for it, not take the file for a foreign one.
    closeThreadConnection();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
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

TEST_F(CompanyLocks, ARunLockHasOneHolderAtATime) {
    RunLock first("update");
    EXPECT_TRUE(first.held());
    bool second = true;
    std::thread([&] { second = RunLock("update").held(); }).join();
    EXPECT_FALSE(second);
    EXPECT_TRUE(RunLock("reset").held());
}

// A report's reads all see the company as it was when its snapshot was taken,
// whatever another thread (the update) commits meanwhile; the next snapshot
// sees the commit.
TEST_F(CompanyLocks, ASnapshotSeesNothingCommittedAfterIt) {
    auto addCustomer = [](std::int32_t number) {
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
        addCustomer(0);  // ahead of the read position too
        EXPECT_EQ(readAll(), std::vector<std::int32_t>{1});
        {
            ReadSnapshot nested;  // adds nothing inside one
            EXPECT_EQ(countRecords(file("CUSTOMER")), 1);
        }
        EXPECT_EQ(countRecords(file("CUSTOMER")), 1);
    }
    EXPECT_EQ(transactionDepth(), 0);
    EXPECT_EQ(readAll(), (std::vector<std::int32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace sa::data
