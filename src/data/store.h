#pragma once
// Private to src/data: the store interface under the buffers, views and
// import/export. A store is one thread's connection to the company; the
// SQLite store (sqlite_store.cpp) and the PostgreSQL store (pg_store.cpp)
// implement it and are the only code that calls their database's API.
//
// SQL text is written once, with `?` for every parameter (or `?N` for the
// N-th, to use one twice); a store rewrites the placeholders as its database
// wants them. Values are never pasted into
// SQL text: strings, whole numbers and decimals (a scaled integer and its
// places, so that no value passes through binary floating point) are bound.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/company.h"
#include "data/error.h"
#include "data/record.h"
#include "data/schema.h"

struct sqlite3;

namespace sa::data::detail {

// "ANALYSIS" -> "\"ANALYSIS\"" (doubling any quote).
std::string quoteId(std::string_view identifier);
// The index of the table a file is stored in (an alias's main file).
int tableOf(int file);
// The column list of a file's fields, quoted, comma separated, each prefixed
// with `alias.` when given.
std::string columnList(const FileDecl& file, std::string_view alias = {});

// What a step of a statement met. Anything else is thrown by the store as a
// DataError.
enum class Step {
    Row,        // a row is ready to read
    Done,       // no (more) rows; a write is complete
    Busy,       // another connection held a lock longer than the wait time
    Duplicate,  // a write would break a unique key (nothing written)
    Failed,     // anything else: Store::fail says what
};

// A prepared statement. Parameters count from 1, columns from 0. A bound
// text must stay valid until the statement is reset.
class Statement {
  public:
    virtual ~Statement() = default;
    virtual void bindInt(int param, std::int64_t value) = 0;
    virtual void bindText(int param, std::string_view value) = 0;
    // `mantissa` scaled by 10^places: 1050 with 2 places is 10.50.
    virtual void bindDecimal(int param, std::int64_t mantissa, int places) = 0;
    virtual Step step() = 0;
    virtual bool isNull(int column) = 0;
    virtual std::int64_t intAt(int column) = 0;
    virtual std::string_view textAt(int column) = 0;
    // The column's value scaled by 10^places, exactly.
    virtual std::int64_t decimalAt(int column, int places) = 0;
    // A sum's column as decimalAt reads it, 0 when no row was summed (NULL);
    // none when it cannot be read exactly: a number of binary floating point
    // that an integer overflow turned it into, or one too large for a scaled
    // integer.
    virtual std::optional<std::int64_t> sumAt(int column, int places) {
        return isNull(column) ? 0 : decimalAt(column, places);
    }
    // Ready to run again with new bindings.
    virtual void reset() = 0;
    // Rows the last write changed; the row id of the last row inserted.
    virtual std::int64_t changes() = 0;
    virtual std::int64_t insertedRow() = 0;
    // Sends the bound write of a record of `file` to run behind the
    // caller's back (see Store::writesLater), expected to change one row:
    // an insert bound with its row id and then the fields, or an update
    // bound with the fields and then the row id. False when this store runs
    // it only by step(). When it fails or changes no row, the store's next
    // sync throws DataError: "`what`: why (where)".
    virtual bool stepLater(std::string&& /*what*/, const FileDecl& /*file*/, bool /*inserting*/) {
        return false;
    }
    // The same for an update of one field: bound with the value and then
    // the row id.
    virtual bool stepFieldLater(std::string&& /*what*/, const FileDecl& /*file*/, int /*field*/) {
        return false;
    }
    // The same for Buffer::mergeLater by the unique key `key` of the fields
    // `adding` (indexes, ascending): bound with the key's fields and those
    // added (each at its place among every field) and then the limit; `what` is asked for only when
    // the failure would name this record. Its outcome waits for Store::mergesOverLimit.
    virtual bool mergeLater(const std::function<std::string()>& /*what*/, const FileDecl& /*file*/,
                            int /*key*/, const std::vector<int>& /*adding*/) {
        return false;
    }
};

// Resets a statement when a step's results have been read.
struct Reset {
    Statement& stmt;
    ~Reset() { stmt.reset(); }
};

// Statement ids of one file in the store's cache.
enum StatementId : int {
    kInsert = 0,
    kUpdate,
    kDelete,
    kInsertWithRow,  // a row id of the store's reserve, nothing returned
    kUpdateLater,    // by row id alone: the unique keys stay as read
    kFixed,          // first key statement; per key: kKeyStatements of them
};
// Per key: fetch, forward, backward, the two from an end of the file, the
// merge by it, the read of all records equal to it, the fetch reading ahead
// and that read reading ahead.
inline constexpr int kKeyStatements = 9;
inline constexpr int kMergeStatement = 5;
inline constexpr int kEqualStatement = 6;
inline constexpr int kFetchAhead = 7;
inline constexpr int kEqualAhead = 8;
inline int keyStatement(int key, int which) {
    return kFixed + key * kKeyStatements + which;
}

// One thread's connection to the company.
class Store {
  public:
    explicit Store(std::uint64_t generation);
    virtual ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Names the company in messages: the path, or the server and the
    // database (never a password).
    virtual const std::string& where() const = 0;
    std::uint64_t generation() const { return generation_; }

    // A cached prepared statement, ready for bindings. `sql` is called only
    // when it must be prepared.
    Statement& statement(int file, int id, const std::function<std::string()>& sql);
    // A statement run once or a few times (prepare), or kept in the cache
    // for the life of the connection (prepareKept).
    virtual std::unique_ptr<Statement> prepare(const std::string& sql) = 0;
    virtual std::unique_ptr<Statement> prepareKept(const std::string& sql) { return prepare(sql); }
    // Runs SQL text without results; throws DataError naming `what`.
    virtual void exec(const std::string& sql, const std::string& what) = 0;
    // Throws the last failure: "`what`: the database's message (where)".
    [[noreturn]] void fail(const std::string& what) { throw DataError(failure(what)); }
    virtual std::string failure(const std::string& what) = 0;
    // Appended to an INSERT so that insertedRow() can say the new row id
    // (and, where a failed statement ends the transaction, so that a row
    // breaking a unique key is skipped: no change, instead of a failure).
    virtual std::string_view insertSuffix() const { return {}; }
    // Whether a failed statement ends the whole transaction (PostgreSQL):
    // then writes are phrased so that expected outcomes do not fail.
    virtual bool failedStatementEndsTransaction() const { return false; }
    // Whether Buffer::merge may run as one INSERT ... ON CONFLICT (key) DO
    // UPDATE SET ... WHERE ...; a store without it merges by a fetch and then
    // an insert or an update, which works on any store.
    virtual bool mergesOnConflict() const { return false; }

    // Where each statement is a round trip to a server: inside a write
    // transaction, a write whose outcome the buffer can foresee is sent
    // without waiting for it (Statement::stepLater), and its failure surfaces
    // at the latest at the next read, savepoint or commit; the row id of such
    // an insert comes from reserveRowId.
    virtual bool writesLater() const { return false; }
    virtual std::int64_t reserveRowId(const FileDecl& /*file*/) { return 0; }
    // Inside any transaction: a fetch by a unique key, or a read of the rows
    // equal to a key, may read the rows after it too, and answer the next
    // ones from them.
    virtual bool readsAhead() const { return false; }
    // Whether a query's rows are worked out as they are stepped, so that a
    // reader may stop early at no cost (an embedded database); a server
    // sends the whole result, which only a LIMIT bounds.
    virtual bool stepsLazily() const { return false; }
    // Whether a sum of several decimal columns is cheaper as the sum of each
    // column's sum (a server's exact numerics add up without a value per
    // row). An embedded integer sum stays one: an addition outside it beyond
    // 64 bits would turn to floating point.
    virtual bool sumsColumnsApart() const { return false; }
    // Waits for the writes sent; throws DataError for the first that failed.
    virtual void sync() {}
    // Waits for the writes sent; whether a merge sent since the last call
    // found its record over the limit (and left it as it was).
    virtual bool mergesOverLimit() { return false; }
    // Drops the writes sent, whatever their outcome (they are rolled back).
    virtual void discard() {}

    // The outermost transaction: begin waits up to `wait` for the write lock
    // (Locked when it did not get it; nothing started). commit rolls back
    // and throws DataError when it fails.
    virtual Result begin(std::chrono::milliseconds wait) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // A read-only transaction that sees one snapshot; ended by rollback().
    virtual void beginRead() = 0;
    // After rows were written with row ids of their own: new rows get ids
    // above them.
    virtual void rowIdsWritten(const FileDecl&) {}
    // Savepoints inside it, by depth.
    void savepoint(int level);
    void release(int level);
    void rollbackTo(int level);

    // Exclusive use of the company for this connection (see ExclusiveUse);
    // tries once.
    virtual bool takeExclusive() = 0;
    virtual void dropExclusive() = 0;
    // Rebuilds a table's indexes; compresses the whole company (outside any
    // transaction).
    virtual void rebuildKeys(const FileDecl& file) = 0;
    virtual void pack() = 0;

    // Writes through this connection per table: a key-order read drops the
    // rows it fetched ahead when the table changed under it.
    std::uint64_t version(int table) const { return versions_[static_cast<std::size_t>(table)]; }
    void touch(int table) { ++versions_[static_cast<std::size_t>(table)]; }
    void touchAll();
    // Counts the outermost transactions begun: what was read ahead serves
    // only the transaction that read it.
    std::uint64_t transactions() const { return transactions_; }
    void began() { ++transactions_; }

    int depth = 0;  // transaction levels

  protected:
    // Statements go before the connection they were prepared on.
    void dropCache() { cache_.clear(); }

  private:
    std::uint64_t generation_;
    std::vector<std::vector<std::unique_ptr<Statement>>> cache_;
    std::vector<std::uint64_t> versions_;
    std::uint64_t transactions_ = 0;
};

// A run lock as a store holds it; released when destroyed.
class HeldLock {
  public:
    virtual ~HeldLock() = default;
};

// A kind of company: how it is named, checked and set up, and connected to.
class Backend {
  public:
    virtual ~Backend() = default;
    // Checks the company (and makes or migrates it as the options allow);
    // throws CompanyError naming it.
    virtual void setUp(const std::string& name, const CompanyOptions& options) const = 0;
    virtual std::unique_ptr<Store> connect(const std::string& name, const CompanyOptions& options,
                                           std::uint64_t generation) const = 0;
    // The run lock `lock` of the company, or null when another holds it.
    virtual std::unique_ptr<HeldLock> runLock(const std::string& name, const std::string& lock,
                                              bool shared) const = 0;
    // The company as messages name it.
    virtual std::string display(const std::string& name) const = 0;
    // A company nobody may change here, opened for reading as it stands.
    virtual bool readOnly(const std::string& /*name*/) const { return false; }
};

// The backend a company name selects: postgresql://..., postgres://... and
// service=NAME are PostgreSQL; anything else is an SQLite file.
const Backend& backendFor(const std::string& name);
const Backend& sqliteBackend();
// For tests: the SQLite connection behind a store; null for other stores.
sqlite3* sqliteHandle(Store& store);
const Backend& postgresBackend();

// The calling thread's connection to the process's company, opened on first
// use (and reopened after openCompany switched companies). Throws
// CompanyError when there is no company or it cannot be opened.
Store& connection();

// Whether Buffer::merge adds into the field: a decimal outside the key.
bool mergeAdds(const FileDecl& file, int key, std::size_t field);

// Buffer slot <-> statement, by the field's type.
void bindSlot(Statement& stmt, int param, const FieldDecl& field, const Buffer::Slot& slot);
void readSlot(Statement& stmt, int column, const FieldDecl& field, Buffer::Slot& slot);

// The SQL that makes a main file's table and its indexes, with the column
// types of a store: `columnType(field)` gives the type and default.
// `rowIdInKeys`: the store's indexes do not hold the row id by themselves
// (PostgreSQL), so the non-unique keys' indexes end in it.
std::vector<std::string> tableDdl(const FileDecl& file, std::string_view rowIdType,
                                  const std::function<std::string(const FieldDecl&)>& columnType,
                                  bool rowIdInKeys = false);
// 'text' as an SQL literal, for DDL defaults from the schema declaration.
std::string quoteLiteral(std::string_view text);

}  // namespace sa::data::detail
