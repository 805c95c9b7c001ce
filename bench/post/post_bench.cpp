// Posting the large sample company against the bound of one SQL statement
// on the same data: a whole year (INSERT ... SELECT ... GROUP BY into a
// table made like ANALYSIS), and one more month into a full year (INSERT ...
// ON CONFLICT DO UPDATE into ANALYSIS). Prints both times, their ratio and
// the peak memory of the posting; checks that both give the same analysis.
// The whole year is also posted on a throwaway PostgreSQL server, its time
// printed against SQLite's.
//
//     bench_post [--size large|medium] [--keep DIR] [--only year]
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/company.h"
#include "update/posting_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                               "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                               "INLINE",   "SUPPHEAD", "SUPPLINE"};
const char* const kMeasures[] = {"QTY", "AMT", "NET", "DIS", "COS"};

void runSa(const std::string& args) {
    std::string command = std::string(SA_BINARY_DIR) + "/bin/sa " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Peak resident memory since the last reset, in MiB.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMiB() {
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

std::string bucketColumns(const std::string& prefix = {}) {
    std::string out;
    for (const char* m : kMeasures)
        for (int p = 1; p <= 12; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "%s_P%02d", m, p);
            out += ", " + prefix + name;
        }
    return out;
}

// The select of one kind's analysis: sixty sums per line of the unposted
// headers of the year. :eoy, :start (month), :ys, :ye are bound.
std::string kindSelect(bool sales) {
    const std::string head = sales ? "INHEAD" : "SUPPHEAD";
    const std::string lines = sales ? "INLINE" : "SUPPLINE";
    const std::string party = sales ? "CUSNO" : "SUPNO";
    const std::string parties = sales ? "CUSTOMER" : "SUPPLIER";
    const std::string group = sales ? "CGRCODE" : "SGRCODE";
    const std::string posted = sales ? "SAUPDATED" : "PAUPDATED";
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
           head + " WHERE READY = 1 AND " + posted +
           " = 0 AND DATE BETWEEN :ys AND :ye) h"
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

const std::string kKeyColumns = "EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE";

struct Year {
    std::int64_t start, end;
    int startMonth;
    std::string eoy;
};

Year yearOf(Db& db) {
    Year y;
    y.start = db.number("SELECT YEARSTART FROM CONTROL");
    y.end = db.number("SELECT YEAREND FROM CONTROL");
    y.startMonth = static_cast<int>(
        db.number("SELECT CAST(strftime('%m', 2378857.5 + YEARSTART) AS INTEGER) FROM CONTROL"));
    y.eoy = std::to_string(db.number("SELECT strftime('%Y%m', 2378857.5 + YEAREND) FROM CONTROL"));
    return y;
}

// The bound: one statement computing both kinds' analysis into `table`.
double sqlBound(const std::string& path, const std::string& insert, const std::string& tail) {
    Db db(path);
    Year y = yearOf(db);
    std::string sql = insert + " SELECT * FROM (" + kindSelect(true) + " UNION ALL " +
                      kindSelect(false) + ") WHERE true" + tail;
    auto t = Clock::now();
    db.exec("BEGIN IMMEDIATE");
    db.run(sql, {{":start", y.startMonth}, {":ys", y.start}, {":ye", y.end}}, {{":eoy", y.eoy}});
    db.exec("COMMIT");
    return seconds(t);
}

class QuietFace : public sa::update::PostingFace {
  public:
    void progress(const std::string&) override {}
    void message(std::string_view, std::string_view, bool) override { ++messages; }
    int messages = 0;
};

struct Posted {
    double seconds = 0, peak = 0;
    std::size_t invoices = 0, lines = 0;
};

// Posts the company `path`; its year and period are read from the SQLite
// file `controlFile` (the company itself unless it is on a server).
Posted post(const std::string& path, const std::string& controlFile = {}) {
    sa::data::openCompany(path);
    Db control(controlFile.empty() ? path : controlFile);
    Year y = yearOf(control);
    auto year = sa::update::FinancialYear::fromControl(static_cast<sa::DayNumber>(y.start),
                                                       static_cast<sa::DayNumber>(y.end));
    if (!year)
        throw std::runtime_error("the sample's year cannot be posted");
    int period = static_cast<int>(control.number("SELECT PERIOD FROM CONTROL"));
    QuietFace face;
    Posted result;
    resetPeak();
    auto t = Clock::now();
    for (auto kind : {sa::update::Kind::Sales, sa::update::Kind::Purchases}) {
        sa::update::KindRun run = sa::update::postKind(kind, *year, period, face);
        result.invoices += run.tally.invoices + run.tally.creditNotes;
        result.lines += run.tally.linesPosted;
    }
    result.seconds = seconds(t);
    result.peak = peakMiB();
    sa::data::closeThreadConnection();
    return result;
}

void copyCompany(const std::string& from, const std::string& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(to + suffix);
        if (fs::exists(from + suffix))
            fs::copy_file(from + suffix, to + suffix);
    }
}

// Rows of `a` not in `b` and of `b` not in `a`, over key and buckets; `a`
// is ANALYSIS of `path`, `b` a table of `other`.
std::int64_t differences(const std::string& path, const std::string& other, const std::string& b) {
    Db db(path);
    db.run("ATTACH :other AS other", {}, {{":other", other}});
    const std::string a = "main.ANALYSIS";
    std::string cols = kKeyColumns + bucketColumns();
    return db.number("SELECT (SELECT count(*) FROM (SELECT " + cols + " FROM " + a +
                     " EXCEPT SELECT " + cols + " FROM " + b +
                     ")) + (SELECT count(*) FROM (SELECT " + cols + " FROM " + b +
                     " EXCEPT SELECT " + cols + " FROM " + a + "))");
}

void report(const char* what, const Posted& posted, double bound) {
    std::printf(
        "%s: posting %.2f s (%zu invoices, %zu lines, peak %.1f MiB), one statement %.2f s, "
        "ratio %.2f (target 1.0, bound 3.0)\n",
        what, posted.seconds, posted.invoices, posted.lines, posted.peak, bound,
        posted.seconds / bound);
}

// The tests' throwaway PostgreSQL server, in `dir`, for the length of the run.
class PgServer {
  public:
    explicit PgServer(const std::string& dir) : info_(dir + "/pg.info") {
        if (std::system((script() + " start " + info_ + " >/dev/null").c_str()) != 0)
            throw std::runtime_error("cannot start a PostgreSQL server (tests/pg/server.sh)");
        std::ifstream in(info_);
        std::getline(in, socket_);
    }
    ~PgServer() { std::system((script() + " stop " + info_).c_str()); }
    // An empty database on it, as --db takes it.
    std::string database(const std::string& name) {
        std::string admin = "host=" + socket_ + " user=sa dbname=postgres";
        PGconn* conn = PQconnectdb(admin.c_str());
        PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(conn);
        if (!ok)
            throw std::runtime_error("cannot make the database " + name);
        return "postgresql://sa@/" + name + "?host=" + socket_;
    }

  private:
    static std::string script() { return std::string(SA_SOURCE_DIR) + "/tests/pg/server.sh"; }
    std::string info_, socket_;
};

std::string exported(const std::string& db, const std::string& table, const std::string& file) {
    runSa("--db '" + db + "' export " + table + " --out " + file);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same whole year posted on PostgreSQL: its time against SQLite's, and
// the same analysis.
int onPostgres(const std::string& dir, const std::string& pristine, const std::string& posted,
               const Posted& onSqlite) {
    PgServer server(dir);
    const std::string url = server.database("bench_post");
    runSa("copy --from " + pristine + " --to '" + url + "'");
    Posted year = post(url, pristine);
    std::printf(
        "whole year on PostgreSQL: posting %.2f s (peak %.1f MiB), on SQLite %.2f s, ratio %.2f "
        "(target 2.0)\n",
        year.seconds, year.peak, onSqlite.seconds, year.seconds / onSqlite.seconds);
    bool same = exported(url, "ANALYSIS", dir + "/pg.csv") ==
                exported(posted, "ANALYSIS", dir + "/sqlite.csv");
    std::printf("analysis on PostgreSQL %s SQLite's\n", same ? "equals" : "DIFFERS FROM");
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string size = "large", keep, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--size")
            size = argv[i + 1];
        else if (option == "--keep")
            keep = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
    }
    std::string dir = keep;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "sa-bench-post-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    try {
        const std::string pristine = dir + "/pristine.db";
        if (!fs::exists(pristine)) {
            runSa("sample --size " + size + " --seed 7 --dir " + dir + "/csv");
            for (const char* table : kTables)
                runSa("--db " + pristine + " import " + table + " " + dir + "/csv/" + table +
                      ".csv");
        }

        // A whole year.
        const std::string posted = dir + "/posted.db", bound = dir + "/bound.db";
        copyCompany(pristine, posted);
        copyCompany(pristine, bound);
        Posted year = post(posted);
        {
            Db db(bound);
            db.exec("CREATE TABLE SCRATCH AS SELECT * FROM ANALYSIS WHERE 0");
            db.exec("CREATE UNIQUE INDEX SCRATCH_KEY ON SCRATCH (" + kKeyColumns + ")");
            db.exec("CREATE INDEX SCRATCH_SUPCUS ON SCRATCH (SUPCUSNO, PROCODE, EOY, TYPE)");
            db.exec("CREATE INDEX SCRATCH_PROCODE ON SCRATCH (PROCODE, SUPCUSNO, EOY, TYPE)");
        }
        double yearBound =
            sqlBound(bound, "INSERT INTO SCRATCH (" + kKeyColumns + bucketColumns() + ")", "");
        report("whole year", year, yearBound);
        if (int status = onPostgres(dir, pristine, posted, year); status != 0)
            return status;
        if (only == "year")
            return 0;

        // One more month into a full year: the last month's headers held
        // back, the rest posted, then the month posted.
        const std::string monthly = dir + "/monthly.db", monthBound = dir + "/month_bound.db";
        copyCompany(pristine, monthly);
        Year y;
        {
            Db db(monthly);
            y = yearOf(db);
            for (const char* head : {"INHEAD", "SUPPHEAD"})
                db.run(std::string("UPDATE ") + head +
                           " SET READY = 2 WHERE READY = 1 AND DATE > :cut AND DATE <= :ye",
                       {{":cut", y.end - 30}, {":ye", y.end}});
        }
        post(monthly);
        {
            Db db(monthly);
            for (const char* head : {"INHEAD", "SUPPHEAD"})
                db.exec(std::string("UPDATE ") + head + " SET READY = 1 WHERE READY = 2");
        }
        copyCompany(monthly, monthBound);
        Posted month = post(monthly);
        std::string upsert = " ON CONFLICT (" + kKeyColumns + ") DO UPDATE SET ";
        bool first = true;
        for (const char* m : kMeasures)
            for (int p = 1; p <= 12; ++p) {
                char name[16];
                std::snprintf(name, sizeof name, "%s_P%02d", m, p);
                upsert +=
                    std::string(first ? "" : ", ") + name + " = " + name + " + excluded." + name;
                first = false;
            }
        double oneMonthBound = sqlBound(
            monthBound, "INSERT INTO ANALYSIS (" + kKeyColumns + bucketColumns() + ")", upsert);
        report("one more month", month, oneMonthBound);

        // The same analysis both ways.
        std::int64_t yearDiff = differences(posted, bound, "other.SCRATCH");
        std::int64_t monthDiff = differences(monthly, monthBound, "other.ANALYSIS");
        std::printf(
            "analysis records differing from the statement's: whole year %lld, one more "
            "month %lld\n",
            static_cast<long long>(yearDiff), static_cast<long long>(monthDiff));
        if (yearDiff != 0 || monthDiff != 0)
            return 1;
        if (keep.empty())
            fs::remove_all(dir);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_post: %s\n", error.what());
        return 1;
    }
}
