#pragma once
// The company database: which one, how it is opened, and transactions.
//
// The host names the company once per process (openCompany). Every thread
// then opens its own connection to it on first use, so that its record
// buffers and transactions are its own. A company is an SQLite file or a
// PostgreSQL database, marked with SA's application id and schema version;
// both are checked before anything else is done to it (on a file, only then
// is WAL switched on).
#include <chrono>
#include <memory>
#include <string>

#include "data/record.h"

namespace sa::data {

namespace detail {
class HeldLock;
}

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
// A PostgreSQL company (postgresql://..., service=NAME: libpq's connection
// text) is a database on a server; an empty database counts as missing. Its
// errors name the server and the database, never a password; a text that
// holds a password is refused (it comes from libpq's password or service
// file).
// Calling it again with another path switches the process to that company:
// the calling thread's connection is reopened; other threads reopen theirs on
// their next operation.
void openCompany(const std::string& path, const CompanyOptions& options = {});

// The company given to openCompany as messages name it: the path, or the
// server and database of a PostgreSQL company (never its password); empty
// before.
std::string companyPath();

// Whether a company name is a PostgreSQL company (postgresql://...,
// postgres://... or service=NAME) rather than an SQLite file.
bool onServer(const std::string& name);
// Whether the company opened is on a server: its writes are then the
// server's work, which a caller may overlap with reads of its own.
bool companyOnServer();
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
// caller reports it; nothing is started). Result::Ok otherwise. On
// PostgreSQL the write lock is an advisory lock that SA's transactions take;
// a row another program holds is waited for by each read or write, up to the
// busy time, then met as Result::Locked. A failed statement there ends the
// transaction: its commit rolls back and throws DataError.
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
// holds the company shared (a lock on the file PATH.lock beside it; on
// PostgreSQL a shared advisory lock) while it is open; taking it exclusively
// succeeds only when the calling thread's connection is the only one, in
// this process or any other (on PostgreSQL, and no other program's session
// is on the database either, as the server's pg_stat_activity shows). While it is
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
// threads and processes: a lock on the file PATH.NAME.lock (on PostgreSQL a
// session advisory lock on a connection of its own) that dies with its
// holder (a killed process leaves no stale lock). Tries once, without
// waiting; held() says whether it was taken. Throws CompanyError when no
// company is open.
// The analysis update's run: reports and the reset of totals keep out of it.
inline constexpr const char* kUpdateRun = "update";
// Held by a reset of totals while it runs, so the update can say why it may not start.
inline constexpr const char* kResetRun = "reset";

class RunLock {
  public:
    // Exclusive: one holder. Shared: any number of shared holders together,
    // none beside an exclusive one (reports beside each other, never beside
    // the update).
    enum class Mode { Exclusive, Shared };
    explicit RunLock(const std::string& name, Mode mode = Mode::Exclusive);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool held() const { return held_ != nullptr; }

  private:
    std::unique_ptr<detail::HeldLock> held_;
};

// What each file holds now: rows per table, for the reindex utility and tests.
std::int64_t countRecords(FileId file);

// Rebuilds every index of a file's table (`REINDEX`, `REINDEX TABLE`); pack
// compresses the whole company (`VACUUM`, `VACUUM (ANALYZE)`; not inside a
// transaction). Both throw
// DataError on failure, naming the file.
void rebuildKeys(FileId file);
void packCompany();

}  // namespace sa::data
