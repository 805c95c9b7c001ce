#pragma once
// What the benchmarks of the posting share: the large sample company made
// by `sa`, plain SQLite access, and the analysis computed by one SQL
// statement, the bound they measure against.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                                      "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                                      "INLINE",   "SUPPHEAD", "SUPPLINE"};
inline const char* const kMeasures[] = {"QTY", "AMT", "NET", "DIS", "COS"};

inline void runSa(const std::string& args) {
    std::string command = std::string(SA_BINARY_DIR) + "/bin/sa " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

inline double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak resident memory since the last reset, in MiB.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
inline double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

class Db {
  public:
    explicit Db(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    ~Db() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql.substr(0, 200));
        }
    }
    // Runs one statement with integer and text parameters bound by name.
    void run(const std::string& sql, const std::vector<std::pair<const char*, std::int64_t>>& ints,
             const std::vector<std::pair<const char*, std::string>>& texts = {}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) +
                                     " in: " + sql.substr(0, 300));
        for (const auto& [name, value] : ints)
            sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, name), value);
        for (const auto& [name, value] : texts)
            sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, name), value.c_str(), -1,
                              SQLITE_TRANSIENT);
        int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)));
    }
    std::int64_t number(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        std::int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
};

inline std::string bucketColumns(const std::string& prefix = {}) {
    std::string out;
    for (const char* m : kMeasures)
        for (int p = 1; p <= 12; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "%s_P%02d", m, p);
            out += ", " + prefix + name;
        }
    return out;
}

// The select of one kind's analysis: sixty sums per line of the headers of
// the year with the posted mark `posted`. :eoy, :start (month), :ys, :ye
// are bound. SQLite flattens the header query into the join, which then
// works out each header's period once per line; `apart` keeps it a query
// of its own (LIMIT -1), once per header, as a sound plan would.
inline std::string kindSelect(bool sales, int posted = 0, bool apart = false) {
    const std::string head = sales ? "INHEAD" : "SUPPHEAD";
    const std::string lines = sales ? "INLINE" : "SUPPLINE";
    const std::string party = sales ? "CUSNO" : "SUPNO";
    const std::string parties = sales ? "CUSTOMER" : "SUPPLIER";
    const std::string group = sales ? "CGRCODE" : "SGRCODE";
    const std::string mark = sales ? "SAUPDATED" : "PAUPDATED";
    // QTY x PRICE rounded half away from zero to two places (PRICE has 8
    // places on sales lines, 4 on supplier lines).
    const std::string unit = sales ? "100000000" : "10000";
    const std::string half = sales ? "50000000" : "5000";
    const std::string product = "(l.QTY * l.PRICE + CASE WHEN l.QTY * l.PRICE >= 0 THEN " + half +
                                " ELSE -" + half + " END) / " + unit;
    const std::string value[5] = {"l.QTY", product + " - l.DISCOUNT + l.TAX",
                                  product + " - l.DISCOUNT", "l.DISCOUNT", "l.COST"};
    std::string sql = "SELECT :eoy, '" + std::string(sales ? "C" : "S") + "', h." + party + ", c." +
                      group + ", l.PROCODE, p.PGRCODE";
    for (int m = 0; m < 5; ++m)
        for (int p = 1; p <= 12; ++p)
            sql += ", SUM(CASE WHEN h.PER = " + std::to_string(p) + " THEN h.SIGN * (" + value[m] +
                   ") ELSE 0 END)";
    sql += " FROM (SELECT INHNO, " + party +
           ", CASE WHEN DOCTYPE = 'I' THEN 1 ELSE -1 END AS SIGN, "
           "((CAST(strftime('%m', 2378857.5 + DATE) AS INTEGER) - :start + 12) % 12) + 1 AS PER "
           "FROM " +
           head + " WHERE READY = 1 AND " + mark + " = " + std::to_string(posted) +
           " AND DATE BETWEEN :ys AND :ye" + (apart ? " LIMIT -1" : "") +
           ") h"
           " JOIN " +
           lines +
           " l ON l.INHNO = h.INHNO"
           " JOIN " +
           parties + " c ON c." + party + " = h." + party +
           " JOIN PRODUCT p ON p.PROCODE = l.PROCODE";
    if (!sales)
        sql += " WHERE p.PURCH_ANALYSIS <> 0";
    sql += " GROUP BY h." + party + ", c." + group + ", l.PROCODE, p.PGRCODE";
    return sql;
}

inline const std::string kKeyColumns = "EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE";

struct Year {
    std::int64_t start, end;
    int startMonth;
    std::string eoy;
};

inline Year yearOf(Db& db) {
    Year y;
    y.start = db.number("SELECT YEARSTART FROM CONTROL");
    y.end = db.number("SELECT YEAREND FROM CONTROL");
    y.startMonth = static_cast<int>(
        db.number("SELECT CAST(strftime('%m', 2378857.5 + YEARSTART) AS INTEGER) FROM CONTROL"));
    y.eoy = std::to_string(db.number("SELECT strftime('%Y%m', 2378857.5 + YEAREND) FROM CONTROL"));
    return y;
}

inline void copyCompany(const std::string& from, const std::string& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(to + suffix);
        if (fs::exists(from + suffix))
            fs::copy_file(from + suffix, to + suffix);
    }
}

// Rows of `a` not in `b` and of `b` not in `a`, over key and buckets; `a`
// is ANALYSIS of `path`, `b` a table of `other`.
inline std::int64_t differences(const std::string& path, const std::string& other,
                                const std::string& b) {
    Db db(path);
    db.run("ATTACH :other AS other", {}, {{":other", other}});
    const std::string a = "main.ANALYSIS";
    std::string cols = kKeyColumns + bucketColumns();
    return db.number("SELECT (SELECT count(*) FROM (SELECT " + cols + " FROM " + a +
                     " EXCEPT SELECT " + cols + " FROM " + b +
                     ")) + (SELECT count(*) FROM (SELECT " + cols + " FROM " + b +
                     " EXCEPT SELECT " + cols + " FROM " + a + "))");
}

// The options of a posting benchmark: --size large|medium, --keep DIR (the
// sample is made there once and the companies are left there), --only WHAT.
// `dir` is DIR, or a new temporary folder.
struct Options {
    std::string size = "large", keep, only, dir;
};
inline Options parseOptions(int argc, char** argv, const std::string& name) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--size")
            options.size = argv[i + 1];
        else if (option == "--keep")
            options.keep = argv[i + 1];
        else if (option == "--only")
            options.only = argv[i + 1];
    }
    options.dir = options.keep;
    if (options.dir.empty()) {
        std::string pattern =
            (fs::temp_directory_path() / ("sa-bench-" + name + "-XXXXXX")).string();
        options.dir = mkdtemp(pattern.data());
    }
    return options;
}

// The sample company of `size` (seed 7) imported into DIR/pristine.db, made
// once: a kept DIR is used again.
inline std::string pristineCompany(const std::string& dir, const std::string& size) {
    const std::string pristine = dir + "/pristine.db";
    if (!fs::exists(pristine)) {
        runSa("sample --size " + size + " --seed 7 --dir " + dir + "/csv");
        for (const char* table : kTables)
            runSa("--db " + pristine + " import " + table + " " + dir + "/csv/" + table + ".csv");
    }
    return pristine;
}

// SCRATCH: a table made like ANALYSIS, with its keys, for the statement to fill.
inline void makeScratch(const std::string& path) {
    Db db(path);
    db.exec("CREATE TABLE SCRATCH AS SELECT * FROM ANALYSIS WHERE 0");
    db.exec("CREATE UNIQUE INDEX SCRATCH_KEY ON SCRATCH (" + kKeyColumns + ")");
    db.exec("CREATE INDEX SCRATCH_SUPCUS ON SCRATCH (SUPCUSNO, PROCODE, EOY, TYPE)");
    db.exec("CREATE INDEX SCRATCH_PROCODE ON SCRATCH (PROCODE, SUPCUSNO, EOY, TYPE)");
}

}  // namespace bench
