#pragma once
// The company database: which file, how it is opened, and transactions.
//
// The host names the company once per process (openCompany). Every thread
// then opens its own connection to it on first use, so that its record
// buffers and transactions are its own. A company file is an SQLite file
// marked with SA's application id and schema version; both are checked
// before anything else is done to the file, and only then is WAL switched on.
#include <chrono>
#include <string>

#include "data/record.h"

namespace sa::data {

struct CompanyOptions {
    // A missing file becomes a new, empty company. Only the commands that
    // make companies (import, sample, demo) set this.
    bool createIfMissing = false;
    // How long a write waits for another connection's lock before it gives
    // up (Result::Locked). Applies to every thread's connection.
    std::chrono::milliseconds busyTimeout{5000};
};

// Checks the file and makes it this process's company; the calling thread's
// connection is opened to prove it works, then closed (every thread opens
// its own on first use). Throws CompanyError, naming the path, when:
// - the file is missing and createIfMissing is false ("No such company: PATH");
// - the file is not an SA company (another SQLite file, or not SQLite at all);
//   such a file is left untouched, byte for byte;
// - its schema version is newer than this program's;
// - another connection holds it in exclusive use longer than busyTimeout.
// A company of an older schema version is migrated here, in one transaction.
// A path of the form postgresql://... is refused for now (CompanyError).
// Calling it again with another path switches the process to that company:
// the calling thread's connection is reopened; other threads reopen theirs on
// their next operation.
void openCompany(const std::string& path, const CompanyOptions& options = {});

// The path given to openCompany; empty before.
std::string companyPath();

// True when the company could not be changed here (a read-only file system,
// folder or file, or a file with no write permission at all). It is then
// opened for reading alone, as it stands: no WAL switch, no side files.
// Reports and exports work; startTransaction and RunLock throw CompanyError
// saying the company is read-only. A read-only company of an older schema,
// or with changes left in its WAL, is refused by openCompany.
bool companyReadOnly();

// Closes the calling thread's connection (its buffers keep their values; the
// next operation reopens it). Threads also close theirs when they end.
void closeThreadConnection();

// Transactions on the calling thread's connection. Every write between start
// and commit stands or falls together. A start inside a started transaction
// makes a savepoint: its rollback undoes only what came after it.
//
// startTransaction waits up to `wait` for other connections' locks and
// returns Result::Locked if it could not get the write lock in that time (the
// caller reports it; nothing is started). Result::Ok otherwise.
// commitTransaction / rollbackTransaction end the innermost level; calling
// them with no transaction started throws DataError. A failing commit
// (disk full, lock) rolls the level back and throws DataError.
Result startTransaction(std::chrono::milliseconds wait = std::chrono::milliseconds{5000});
void commitTransaction();
void rollbackTransaction();
// Levels now open on the calling thread (0: none).
int transactionDepth();

// One level of transaction, rolled back when it goes out of scope without
// commit(). `started()` is false when the start met Result::Locked; then
// commit() and rollback() do nothing.
class Transaction {
  public:
    explicit Transaction(std::chrono::milliseconds wait = std::chrono::milliseconds{5000});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool started() const { return started_; }
    void commit();
    void rollback();

  private:
    bool started_ = false;
    bool done_ = false;
};

// One consistent view of the company for a run that only reads (a report):
// every read on the calling thread, from the object's making to its end,
// sees the company as it was when it was made, whatever others commit
// meanwhile. Inside a started transaction it adds nothing.
class ReadSnapshot {
  public:
    ReadSnapshot();
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    bool owned_ = false;
};

// Exclusive use of the company, for the reindex. Every connection of ours
// holds the company shared (a lock on the file PATH.lock beside it) while it
// is open; taking it exclusively succeeds only when the calling thread's
// connection is the only one, in this process or any other. While it is
// held, other connections wait up to their busy time to open, then fail with
// CompanyError ("in exclusive use"). Tries once, without waiting; held() says
// whether it was taken. Released when the object goes.
class ExclusiveUse {
  public:
    ExclusiveUse();
    ~ExclusiveUse();
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;
    bool held() const { return held_; }

  private:
    bool held_ = false;
};

// One holder at a time of a named run ("update") in this company, across
// threads and processes: a lock on the file PATH.NAME.lock that dies with its
// holder (a killed process leaves no stale lock). Tries once, without
// waiting; held() says whether it was taken. Throws CompanyError when no
// company is open.
// The analysis update's run: reports and the reset of totals keep out of it.
inline constexpr const char* kUpdateRun = "update";
// Held by a reset of totals while it runs, so the update can say why it may not start.
inline constexpr const char* kResetRun = "reset";

class RunLock {
  public:
    explicit RunLock(const std::string& name);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// What each file holds now: rows per table, for the reindex utility and tests.
std::int64_t countRecords(FileId file);

// Rebuilds every index of a file's table (`REINDEX`); pack compresses the
// whole company file (`VACUUM`; not inside a transaction). Both throw
// DataError on failure, naming the file.
void rebuildKeys(FileId file);
void packCompany();

}  // namespace sa::data
