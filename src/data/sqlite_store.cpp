// The SQLite store: a company in one file beside its lock files. The file is
// checked (header, application id, schema version) before anything else is
// done to it; the connection is opened through SOCI, the statements run on
// its native handle.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/soci_session.h"
#include "data/store.h"

namespace sa::data::detail {
namespace {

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

// Strings byte-wise; decimals as integers scaled by their places.
std::string columnType(const FieldDecl& field) {
    if (field.type == FieldType::String)
        return "TEXT COLLATE BINARY NOT NULL DEFAULT " + quoteLiteral(field.initial);
    return "INTEGER NOT NULL DEFAULT 0";
}

std::vector<std::string> sqliteDdl(const FileDecl& file) {
    return tableDdl(file, "INTEGER PRIMARY KEY", columnType);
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
                for (const std::string& sql : sqliteDdl(file))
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
                           "ALTER TABLE " + quoteId(file.table) + " ADD COLUMN " +
                               quoteId(field.name) + " " + columnType(field),
                           "Cannot add the field " + file.prefix + ":" + field.name);
            }
            auto ddl = sqliteDdl(file);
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

Step stepResult(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Step::Busy;
        case SQLITE_CONSTRAINT:
            return Step::Duplicate;
        default:
            return Step::Failed;
    }
}

class SqliteStatement final : public Statement {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void bindInt(int param, std::int64_t value) override {
        sqlite3_bind_int64(stmt_, param, value);
    }
    void bindText(int param, std::string_view value) override {
        sqlite3_bind_text(stmt_, param, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
    }
    void bindDecimal(int param, std::int64_t mantissa, int) override {
        sqlite3_bind_int64(stmt_, param, mantissa);
    }
    Step step() override { return stepResult(sqlite3_step(stmt_)); }
    bool isNull(int column) override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    // An integer column is the scaled integer itself.
    std::optional<std::int64_t> sumAt(int column, int /*places*/) override {
        switch (sqlite3_column_type(stmt_, column)) {
            case SQLITE_NULL:
                return 0;
            case SQLITE_FLOAT:
                return std::nullopt;
            default:
                return sqlite3_column_int64(stmt_, column);
        }
    }
    std::int64_t intAt(int column) override { return sqlite3_column_int64(stmt_, column); }
    std::string_view textAt(int column) override {
        const auto* text = sqlite3_column_text(stmt_, column);
        if (text == nullptr)
            return {};
        return {reinterpret_cast<const char*>(text),
                static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
    }
    std::int64_t decimalAt(int column, int) override { return sqlite3_column_int64(stmt_, column); }
    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t changes() override { return sqlite3_changes(db_); }
    std::int64_t insertedRow() override { return sqlite3_last_insert_rowid(db_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// A company nobody may change here: on a read-only file system, in a folder
// or file we cannot write, or one marked read-only (no write bit at all:
// honoured even for root, who may write anyway).
bool looksReadOnly(const std::string& path) {
    struct statvfs fsInfo;
    if (::statvfs(path.c_str(), &fsInfo) == 0 && (fsInfo.f_flag & ST_RDONLY))
        return true;
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    for (const std::string& p : {path, folder}) {
        struct stat st;
        if (::access(p.c_str(), W_OK) != 0 || (::stat(p.c_str(), &st) == 0 && !(st.st_mode & 0222)))
            return true;
    }
    return false;
}

// Each connection belongs to one thread (tlsConnection), so SQLite's lock
// around every call on a connection, and its allocation statistics behind a
// global mutex, are pure cost. Only possible before SQLite's first use in the
// process; later, connections simply stay serialized.
void useConnectionsWithoutMutex() {
    static const bool once = [] {
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)once;
}

class SqliteStore final : public Store {
  public:
    SqliteStore(const std::string& path, std::chrono::milliseconds busy, std::uint64_t generation)
        : Store(generation), path_(path), busy_(busy) {
        if (!std::filesystem::exists(path))
            throw CompanyError("No such company: " + path);
        checkLooksLikeSqlite(path);
        useConnectionsWithoutMutex();
        const bool readOnly = looksReadOnly(path);
        // Shared use of the company, before SQLite opens it: a reindex
        // holding it exclusively keeps new connections out until it is done.
        std::string lockPath = path + ".lock";
        if (!readOnly)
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
            session_ = std::make_unique<SociSession>(path, readOnly);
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
        if (!readOnly) {
            exec("PRAGMA journal_mode = WAL", "Cannot open the company " + path);
            exec("PRAGMA synchronous = NORMAL", "Cannot open the company " + path);
        }
        // Imports and scans touch big indexes, and the default cache is 2 MB;
        // 16 MB reads as fast as 64 on the large sample (the kernel caches the
        // file too) and keeps every command's peak well under 64 MiB.
        exec("PRAGMA cache_size = -16384", "Cannot open the company " + path);
    }

    ~SqliteStore() override {
        // Statements first: the handle closes with the session.
        dropCache();
        session_.reset();
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }

    const std::string& where() const override { return path_; }
    bool mergesOnConflict() const override { return true; }
    bool stepsLazily() const override { return true; }

    std::unique_ptr<Statement> prepare(const std::string& sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("Cannot prepare a statement");
        return std::make_unique<SqliteStatement>(db_, stmt);
    }

    void exec(const std::string& sql, const std::string& what) override { execOn(db_, sql, what); }

    std::string failure(const std::string& what) override {
        return what + ": " + sqlite3_errmsg(db_) + " (" + path_ + ")";
    }

    Result begin(std::chrono::milliseconds wait) override {
        sqlite3_busy_timeout(db_, static_cast<int>(wait.count()));
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db_, static_cast<int>(busy_.count()));
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return Result::Locked;
        if (rc != SQLITE_OK)
            fail("Cannot start a transaction");
        return Result::Ok;
    }

    void commit() override {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw DataError("Cannot commit the transaction: " + message + " (" + path_ + ")");
        }
    }

    void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    void beginRead() override {
        exec("BEGIN DEFERRED", "Cannot start reading the company");
        // A deferred transaction takes its snapshot at its first read.
        try {
            exec("SELECT count(*) FROM sqlite_schema", "Cannot start reading the company");
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool takeExclusive() override {
        if (lockFd_ < 0)
            return false;
        bool held = ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
        // A refused conversion may have dropped the shared lock: take it back.
        if (!held)
            ::flock(lockFd_, LOCK_SH);
        return held;
    }

    void dropExclusive() override {
        if (lockFd_ >= 0)
            ::flock(lockFd_, LOCK_SH);
    }

    void rebuildKeys(const FileDecl& file) override {
        exec("REINDEX " + quoteId(file.table), "Cannot rebuild the keys of " + file.name);
    }

    void pack() override { exec("VACUUM", "Cannot pack the company"); }

    sqlite3* handle() const { return db_; }

  private:
    int lockFd_ = -1;
    std::unique_ptr<SociSession> session_;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::chrono::milliseconds busy_;
};

class FileLock final : public HeldLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock() override { ::close(fd_); }

  private:
    int fd_;
};

class SqliteBackend final : public Backend {
  public:
    void setUp(const std::string& path, const CompanyOptions& options) const override {
        bool exists = std::filesystem::exists(path);
        if (!exists && !options.createIfMissing)
            throw CompanyError("No such company: " + path);
        if (exists)
            checkLooksLikeSqlite(path);
        useConnectionsWithoutMutex();
        if (exists && looksReadOnly(path)) {
            // Read as the file stands: changes still in its WAL would be missed.
            std::error_code ec;
            if (std::filesystem::file_size(path + "-wal", ec) > 0 && !ec)
                throw CompanyError("The company " + path +
                                   " is read-only and holds changes not yet written into it (" +
                                   path + "-wal): open it once where it can be written");
            SociSession session(path, true);
            if (checkOurs(session, path) < kSchemaVersion)
                throw CompanyError("The company " + path +
                                   " is read-only and was made by an older SA: open it once where "
                                   "it can be written");
            return;
        }
        SociSession session(path);
        sqlite3_busy_timeout(session.handle(), static_cast<int>(options.busyTimeout.count()));
        if (exists) {
            int version = checkOurs(session, path);
            if (version < kSchemaVersion)
                ensureSchema(session.handle(), false);
            return;
        }
        try {
            ensureSchema(session.handle(), true);
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            throw;
        }
    }

    std::unique_ptr<Store> connect(const std::string& path, const CompanyOptions& options,
                                   std::uint64_t generation) const override {
        return std::make_unique<SqliteStore>(path, options.busyTimeout, generation);
    }

    // A lock on the file PATH.NAME.lock, which dies with its holder.
    std::unique_ptr<HeldLock> runLock(const std::string& path, const std::string& lock,
                                      bool shared) const override {
        std::string lockPath = path + "." + lock + ".lock";
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw CompanyError("Cannot make the lock file " + lockPath);
        if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<FileLock>(fd);
    }

    std::string display(const std::string& path) const override { return path; }

    bool readOnly(const std::string& path) const override {
        return std::filesystem::exists(path) && looksReadOnly(path);
    }
};

}  // namespace

sqlite3* sqliteHandle(Store& store) {
    auto* sqlite = dynamic_cast<SqliteStore*>(&store);
    return sqlite ? sqlite->handle() : nullptr;
}

const Backend& sqliteBackend() {
    static const SqliteBackend backend;
    return backend;
}

}  // namespace sa::data::detail
