#pragma once
// Private to src/data: the SQLite store behind the buffers, views and
// import/export. The connection is opened through SOCI's sqlite3 back-end;
// the statements of the hot paths (keyed reads, inserts, updates) run on the
// native handle with prepared statements, cached per connection.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/record.h"
#include "data/schema.h"
#include "data/soci_session.h"

namespace sa::data::detail {

// "ANALYSIS" -> "\"ANALYSIS\"" (doubling any quote).
std::string quoteId(std::string_view identifier);
// The index of the table a file is stored in (an alias's main file).
int tableOf(int file);

// Statement ids of one file in the connection's cache.
enum StatementId : int {
    kInsert = 0,
    kUpdate,
    kDelete,
    kFixed,  // first key statement; per key: fetch, forward, backward
};
inline int keyStatement(int key, int which) {
    return kFixed + key * 3 + which;
}

// One thread's connection to the company.
class Connection {
  public:
    Connection(const std::string& path, std::chrono::milliseconds busy);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }
    std::uint64_t generation() const { return generation_; }

    // A cached prepared statement, reset with its bindings cleared. `sql`
    // is called only when it must be prepared.
    template <class MakeSql>
    sqlite3_stmt* statement(int file, int id, MakeSql&& sql) {
        auto& row = cache_[static_cast<std::size_t>(file)];
        if (static_cast<std::size_t>(id) >= row.size())
            row.resize(static_cast<std::size_t>(id) + 1, nullptr);
        sqlite3_stmt*& stmt = row[static_cast<std::size_t>(id)];
        if (stmt == nullptr)
            stmt = prepare(sql());
        return stmt;
    }
    sqlite3_stmt* prepare(const std::string& sql);
    // Runs SQL text without results; throws DataError naming `what`.
    void exec(const std::string& sql, const std::string& what);
    // Like exec, but returns the SQLite result code instead of throwing on
    // SQLITE_BUSY.
    int tryExec(const std::string& sql);
    void setBusyTimeout(std::chrono::milliseconds wait);
    std::chrono::milliseconds busyTimeout() const { return busy_; }

    // Writes through this connection per table: a key-order read drops the
    // rows it fetched ahead when the table changed under it.
    std::uint64_t version(int table) const { return versions_[static_cast<std::size_t>(table)]; }
    void touch(int table) { ++versions_[static_cast<std::size_t>(table)]; }
    void touchAll();

    int depth = 0;  // transaction levels
    // The shared lock on PATH.lock (-1: the lock file cannot be opened).
    int lockFd() const { return lockFd_; }

  private:
    int lockFd_ = -1;
    std::unique_ptr<SociSession> session_;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::chrono::milliseconds busy_;
    std::uint64_t generation_;
    std::vector<std::vector<sqlite3_stmt*>> cache_;
    std::vector<std::uint64_t> versions_;
};

// The calling thread's connection to the process's company, opened on first
// use (and reopened after openCompany switched companies). Throws
// CompanyError when there is no company or it cannot be opened.
Connection& connection();

// Throws DataError: "`what`: SQLite's message (path)".
[[noreturn]] void fail(sqlite3* db, const std::string& what);

// Buffer slot <-> statement.
void bindSlot(sqlite3_stmt* stmt, int param, const FieldDecl& field, const Buffer::Slot& slot);
void readSlot(sqlite3_stmt* stmt, int column, const FieldDecl& field, Buffer::Slot& slot);

// The column list of a file's fields, quoted, comma separated, each prefixed
// with `alias.` when given.
std::string columnList(const FileDecl& file, std::string_view alias = {});

// Schema: the SQL that makes a main file's table and its indexes.
std::vector<std::string> tableDdl(const FileDecl& file);

}  // namespace sa::data::detail
