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
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/child.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                                      "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                                      "INLINE",   "SUPPHEAD", "SUPPLINE"};
inline const char* const kMeasures[] = {"QTY", "AMT", "NET", "DIS", "COS"};

inline double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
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
// are bound.
inline std::string kindSelect(bool sales, int posted = 0) {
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
           // LIMIT -1 keeps the headers apart: flattened into the outer
           // query, the month and sign would be worked out again in each of
           // the sixty sums.
           " AND DATE BETWEEN :ys AND :ye LIMIT -1) h"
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
    int startMonth, period;
    std::string eoy;
};

inline Year yearOf(Db& db) {
    Year y;
    y.start = db.number("SELECT YEARSTART FROM CONTROL");
    y.end = db.number("SELECT YEAREND FROM CONTROL");
    y.startMonth = static_cast<int>(
        db.number("SELECT CAST(strftime('%m', 2378857.5 + YEARSTART) AS INTEGER) FROM CONTROL"));
    y.period = static_cast<int>(db.number("SELECT PERIOD FROM CONTROL"));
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

// Rows of main.ANALYSIS not in `other` and of `other` not in main.ANALYSIS,
// over key and buckets; `other` names a table of a database attached to `db`.
inline std::int64_t differingAnalysis(Db& db, const std::string& other) {
    const std::string a = "main.ANALYSIS";
    std::string cols = kKeyColumns + bucketColumns();
    return db.number("SELECT (SELECT count(*) FROM (SELECT " + cols + " FROM " + a +
                     " EXCEPT SELECT " + cols + " FROM " + other +
                     ")) + (SELECT count(*) FROM (SELECT " + cols + " FROM " + other +
                     " EXCEPT SELECT " + cols + " FROM " + a + "))");
}

// The options of a posting benchmark: --size large|medium, --keep DIR (the
// sample is made there once and the companies are left there), --only WHAT;
// any other `--name value` stays in `more` for the benchmark's own use.
// `dir` is DIR, or a new temporary folder.
struct Options {
    std::string size = "large", keep, only, dir;
    std::map<std::string, std::string> more;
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
        else
            options.more[option] = argv[i + 1];
    }
    options.dir = options.keep;
    if (options.dir.empty()) {
        std::string pattern =
            (fs::temp_directory_path() / ("sa-bench-" + name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder " + pattern);
        options.dir = pattern;
    }
    return options;
}

// The built `sa`.
inline std::string saBinary() {
    return std::string(SA_BINARY_DIR) + "/bin/sa";
}

// The sample company of `size` (seed 7) imported into DIR/pristine.db, made
// once: a kept DIR is used again.
inline std::string pristineCompany(const std::string& dir, const std::string& size) {
    const std::string pristine = dir + "/pristine.db";
    if (!fs::exists(pristine)) {
        const std::string sa = saBinary();
        mustRun({sa, "sample", "--size", size, "--seed", "7", "--dir", dir + "/csv"});
        for (const char* table : kTables)
            mustRun({sa, "--db", pristine, "import", table, dir + "/csv/" + table + ".csv"});
    }
    return pristine;
}

}  // namespace bench
