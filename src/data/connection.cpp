// The company file: checking, creating and migrating it, the per-thread
// connections, and transactions.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "data/company.h"
#include "data/store.h"
#include "platform/core/threads.h"

namespace sa::data {
namespace detail {
namespace {

struct Process {
    std::mutex mutex;
    std::string path;
    CompanyOptions options;
    std::atomic<std::uint64_t> generation{0};
};

Process& process() {
    static Process p;
    return p;
}

thread_local std::unique_ptr<Connection> tlsConnection;

bool isPostgres(const std::string& path) {
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

// A file that exists must start as an SQLite database does; anything else
// is refused before SQLite is let near it.
void checkLooksLikeSqlite(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw CompanyError("Not a company file (not a regular file): " + path);
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    if (in.gcount() != 16 || std::memcmp(header, kMagic, 16) != 0)
        throw CompanyError("Not an SA company file (not an SQLite database): " + path);
}

// Application id and schema version, before anything else is done.
int checkOurs(SociSession& session, const std::string& path) {
    int id = 0, version = 0;
    try {
        id = session.pragmaInt("application_id");
        version = session.pragmaInt("user_version");
    } catch (const DataError& error) {
        throw CompanyError("Not an SA company file: " + path + " (" + error.what() + ")");
    }
    if (id != kApplicationId)
        throw CompanyError("Not an SA company file (another program's database): " + path);
    if (version > kSchemaVersion)
        throw CompanyError("The company " + path + " was made by a newer SA (schema version " +
                           std::to_string(version) + ", this SA knows up to " +
                           std::to_string(kSchemaVersion) + ")");
    return version;
}

void execOn(sqlite3* db, const std::string& sql, const std::string& what) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw DataError(what + ": " + text + " (" + sqlite3_db_filename(db, "main") + ")");
    }
}

bool hasTable(sqlite3* db, const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &stmt,
                       nullptr);
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<std::string> columns;
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "PRAGMA table_info(" + quoteId(table) + ")";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    return columns;
}

std::string columnDdl(const FieldDecl& field) {
    std::string sql = quoteId(field.name);
    if (field.type == FieldType::String) {
        sql += " TEXT COLLATE BINARY NOT NULL DEFAULT '";
        for (char c : field.initial) {
            sql += c;
            if (c == '\'')
                sql += c;
        }
        sql += "'";
    } else {
        sql += " INTEGER NOT NULL DEFAULT 0";
    }
    return sql;
}

// Makes what is missing: tables, columns (an older schema: version 1 had no
// `SHD:DOCTYPE`), indexes; then marks the file with the current version.
void ensureSchema(sqlite3* db, bool fresh) {
    execOn(db, "BEGIN IMMEDIATE", "Cannot lock the company to set up its files");
    try {
        if (fresh)
            execOn(db, "PRAGMA application_id = " + std::to_string(kApplicationId),
                   "Cannot mark the company file");
        for (const FileDecl& file : files()) {
            if (file.alias)
                continue;
            if (!hasTable(db, file.table)) {
                for (const std::string& sql : tableDdl(file))
                    execOn(db, sql, "Cannot make the file " + file.name);
                continue;
            }
            auto existing = columnsOf(db, file.table);
            for (const FieldDecl& field : file.fields) {
                bool found = false;
                for (const auto& c : existing)
                    found = found || c == field.name;
                if (!found)
                    execOn(db,
                           "ALTER TABLE " + quoteId(file.table) + " ADD COLUMN " + columnDdl(field),
                           "Cannot add the field " + file.prefix + ":" + field.name);
            }
            auto ddl = tableDdl(file);
            for (std::size_t i = 1; i < ddl.size(); ++i)
                execOn(db, ddl[i], "Cannot make the keys of " + file.name);
        }
        execOn(db, "PRAGMA user_version = " + std::to_string(kSchemaVersion),
               "Cannot mark the company file's version");
        execOn(db, "COMMIT", "Cannot set up the company's files");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

std::string quoteId(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"')
            out += c;
    }
    return out + "\"";
}

int tableOf(int file) {
    static const std::vector<int> tables = [] {
        std::vector<int> t;
        for (const FileDecl& f : files())
            t.push_back(fileIndex(f.table));
        return t;
    }();
    return tables.at(static_cast<std::size_t>(file));
}

std::string columnList(const FileDecl& file, std::string_view alias) {
    std::string out;
    for (const FieldDecl& field : file.fields) {
        if (!out.empty())
            out += ",";
        if (!alias.empty()) {
            out += alias;
            out += ".";
        }
        out += quoteId(field.name);
    }
    return out;
}

std::vector<std::string> tableDdl(const FileDecl& file) {
    std::vector<std::string> sql;
    std::string table =
        "CREATE TABLE IF NOT EXISTS " + quoteId(file.table) + " (\"ROW_ID\" INTEGER PRIMARY KEY";
    for (const FieldDecl& field : file.fields)
        table += ", " + columnDdl(field);
    sql.push_back(table + ")");
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
        const KeyDecl& key = file.keys[k];
        std::string index = std::string("CREATE ") + (key.unique ? "UNIQUE " : "") +
                            "INDEX IF NOT EXISTS " + quoteId(file.keyName(static_cast<int>(k))) +
                            " ON " + quoteId(file.table) + " (";
        const char* direction = key.descending ? " DESC" : "";
        for (std::size_t c = 0; c < key.fields.size(); ++c) {
            if (c > 0)
                index += ", ";
            index += quoteId(file.fields[static_cast<std::size_t>(key.fields[c])].name) + direction;
        }
        // A descending key walks its row ids descending too.
        if (key.descending && !key.unique)
            index += ", \"ROW_ID\" DESC";
        sql.push_back(index + ")");
    }
    return sql;
}

void fail(sqlite3* db, const std::string& what) {
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    throw DataError(what + ": " + (db ? sqlite3_errmsg(db) : "no connection") + " (" +
                    (name ? name : "") + ")");
}

void bindSlot(sqlite3_stmt* stmt, int param, const FieldDecl& field, const Buffer::Slot& slot) {
    if (field.type == FieldType::String)
        sqlite3_bind_text(stmt, param, slot.text.data(), static_cast<int>(slot.text.size()),
                          SQLITE_STATIC);
    else
        sqlite3_bind_int64(stmt, param, slot.number);
}

void readSlot(sqlite3_stmt* stmt, int column, const FieldDecl& field, Buffer::Slot& slot) {
    if (field.type == FieldType::String) {
        const auto* text = sqlite3_column_text(stmt, column);
        if (text)
            slot.text.assign(reinterpret_cast<const char*>(text),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
        else
            slot.text.clear();
    } else {
        slot.number = sqlite3_column_int64(stmt, column);
    }
}

Connection::Connection(const std::string& path, std::chrono::milliseconds busy)
    : path_(path), busy_(busy), generation_(process().generation.load()) {
    if (!std::filesystem::exists(path))
        throw CompanyError("No such company: " + path);
    checkLooksLikeSqlite(path);
    // Shared use of the company, before SQLite opens it: a reindex holding
    // it exclusively keeps new connections out until it is done.
    std::string lockPath = path + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0)
        lockFd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ >= 0) {
        auto deadline = std::chrono::steady_clock::now() + busy;
        while (::flock(lockFd_, LOCK_SH | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(lockFd_);
                lockFd_ = -1;
                throw CompanyError("The company is in exclusive use by another user: " + path);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    try {
        session_ = std::make_unique<SociSession>(path);
    } catch (...) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        throw;
    }
    db_ = session_->handle();
    // Before the first read: another thread's last connection may be
    // checkpointing the file as it closes.
    sqlite3_busy_timeout(db_, static_cast<int>(busy_.count()));
    checkOurs(*session_, path);
    exec("PRAGMA journal_mode = WAL", "Cannot open the company " + path);
    exec("PRAGMA synchronous = NORMAL", "Cannot open the company " + path);
    // Large imports and scans touch big indexes; the default cache is 2 MB.
    exec("PRAGMA cache_size = -65536", "Cannot open the company " + path);
    cache_.resize(files().size());
    versions_.assign(files().size(), 0);
}

Connection::~Connection() {
    for (auto& row : cache_) {
        for (sqlite3_stmt* stmt : row)
            sqlite3_finalize(stmt);
    }
    session_.reset();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

sqlite3_stmt* Connection::prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail(db_, "Cannot prepare a statement");
    return stmt;
}

void Connection::exec(const std::string& sql, const std::string& what) {
    execOn(db_, sql, what);
}

int Connection::tryExec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

void Connection::setBusyTimeout(std::chrono::milliseconds wait) {
    busy_ = wait;
    sqlite3_busy_timeout(db_, static_cast<int>(wait.count()));
}

void Connection::touchAll() {
    for (auto& v : versions_)
        ++v;
}

Connection& connection() {
    checkNotGuiThread("Store access");
    Process& p = process();
    if (tlsConnection && tlsConnection->generation() == p.generation.load())
        return *tlsConnection;
    std::string path;
    CompanyOptions options;
    {
        std::lock_guard lock(p.mutex);
        path = p.path;
        options = p.options;
    }
    tlsConnection.reset();
    if (path.empty())
        throw CompanyError("No company is open");
    tlsConnection = std::make_unique<Connection>(path, options.busyTimeout);
    return *tlsConnection;
}

}  // namespace detail

using detail::connection;

void openCompany(const std::string& path, const CompanyOptions& options) {
    checkNotGuiThread("Opening a company");
    if (detail::isPostgres(path))
        throw CompanyError("PostgreSQL companies are not supported by this build: " + path);
    if (path.empty())
        throw CompanyError("No company file named");
    bool exists = std::filesystem::exists(path);
    if (!exists && !options.createIfMissing)
        throw CompanyError("No such company: " + path);
    if (exists)
        detail::checkLooksLikeSqlite(path);
    {
        detail::SociSession session(path);
        sqlite3_busy_timeout(session.handle(), static_cast<int>(options.busyTimeout.count()));
        if (exists) {
            int version = detail::checkOurs(session, path);
            if (version < kSchemaVersion)
                detail::ensureSchema(session.handle(), false);
        } else {
            try {
                detail::ensureSchema(session.handle(), true);
            } catch (...) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
                throw;
            }
        }
    }
    detail::Process& p = detail::process();
    {
        std::lock_guard lock(p.mutex);
        p.path = path;
        p.options = options;
        ++p.generation;
    }
    // Opened once to prove the calling thread can work in it, then closed:
    // a thread holds a connection (and its shared use) from its first use.
    detail::tlsConnection.reset();
    connection();
    detail::tlsConnection.reset();
}

std::string companyPath() {
    detail::Process& p = detail::process();
    std::lock_guard lock(p.mutex);
    return p.path;
}

void closeThreadConnection() {
    detail::tlsConnection.reset();
}

Result startTransaction(std::chrono::milliseconds wait) {
    auto& c = connection();
    if (c.depth == 0) {
        auto before = c.busyTimeout();
        c.setBusyTimeout(wait);
        int rc = c.tryExec("BEGIN IMMEDIATE");
        c.setBusyTimeout(before);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return Result::Locked;
        if (rc != SQLITE_OK)
            detail::fail(c.db(), "Cannot start a transaction");
    } else {
        c.exec("SAVEPOINT sa_" + std::to_string(c.depth), "Cannot start a transaction");
    }
    ++c.depth;
    return Result::Ok;
}

void commitTransaction() {
    auto& c = connection();
    if (c.depth == 0)
        throw DataError("Commit without a transaction");
    if (c.depth == 1) {
        int rc = c.tryExec("COMMIT");
        if (rc != SQLITE_OK) {
            std::string message = sqlite3_errmsg(c.db());
            c.tryExec("ROLLBACK");
            c.depth = 0;
            c.touchAll();
            throw DataError("Cannot commit the transaction: " + message + " (" + c.path() + ")");
        }
    } else {
        c.exec("RELEASE sa_" + std::to_string(c.depth - 1), "Cannot commit a savepoint");
    }
    --c.depth;
}

void rollbackTransaction() {
    auto& c = connection();
    if (c.depth == 0)
        throw DataError("Rollback without a transaction");
    if (c.depth == 1) {
        c.tryExec("ROLLBACK");
    } else {
        std::string name = "sa_" + std::to_string(c.depth - 1);
        c.exec("ROLLBACK TO " + name + "; RELEASE " + name, "Cannot roll back a savepoint");
    }
    --c.depth;
    c.touchAll();
}

int transactionDepth() {
    return detail::tlsConnection ? detail::tlsConnection->depth : 0;
}

Transaction::Transaction(std::chrono::milliseconds wait)
    : started_(startTransaction(wait) == Result::Ok) {}

Transaction::~Transaction() {
    if (started_ && !done_) {
        try {
            rollbackTransaction();
        } catch (...) {  // a destructor must not throw; the connection reports later
        }
    }
}

void Transaction::commit() {
    if (!started_ || done_)
        return;
    done_ = true;
    commitTransaction();
}

void Transaction::rollback() {
    if (!started_ || done_)
        return;
    done_ = true;
    rollbackTransaction();
}

ExclusiveUse::ExclusiveUse() {
    auto& c = connection();
    if (c.lockFd() < 0)
        return;
    held_ = ::flock(c.lockFd(), LOCK_EX | LOCK_NB) == 0;
    // A refused conversion may have dropped the shared lock: take it back.
    if (!held_)
        ::flock(c.lockFd(), LOCK_SH);
}

ExclusiveUse::~ExclusiveUse() {
    if (held_ && detail::tlsConnection && detail::tlsConnection->lockFd() >= 0)
        ::flock(detail::tlsConnection->lockFd(), LOCK_SH);
}

RunLock::RunLock(const std::string& name) {
    std::string path = connection().path() + "." + name + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw CompanyError("Cannot make the lock file " + path);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RunLock::~RunLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t countRecords(FileId file) {
    const FileDecl& d = decl(file);
    auto& c = connection();
    sqlite3_stmt* stmt = c.prepare("SELECT count(*) FROM " + detail::quoteId(d.table));
    std::int64_t n = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

void rebuildKeys(FileId file) {
    const FileDecl& d = decl(file);
    connection().exec("REINDEX " + detail::quoteId(d.table),
                      "Cannot rebuild the keys of " + d.name);
}

void packCompany() {
    auto& c = connection();
    if (c.depth > 0)
        throw DataError("Cannot pack the company inside a transaction: " + c.path());
    c.exec("VACUUM", "Cannot pack the company");
    c.touchAll();
}

}  // namespace sa::data
