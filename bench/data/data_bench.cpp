// The data layer against the raw SQLite C API, in the same process, on the
// same schema: keyed insert, key-order scan and fetch by key over a large
// ANALYSIS file. Prints each time and the ratio to the bound of 1.5; then
// the same through the data layer on a throwaway PostgreSQL server, against
// SQLite.
//
//     bench_data [ROWS]   (default 1000000)
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "data/company.h"
#include "data/record.h"
#include "data/schema.h"

namespace {

using namespace sa;
using Clock = std::chrono::steady_clock;
// Applies to the data layer against raw SQLite. Exceeding it prints OVER but leaves the exit
// status alone; the PostgreSQL ratios are not held to it.
constexpr double kBound = 1.5;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Everything but `qty` makes up the unique key. `qty` is a whole number of hundredths: 12345 is
// written as 123.45 through the data layer and as the integer 12345 on the raw side.
struct Row {
    std::string eoy, type, grp, procode, pgr;
    int no;
    long long qty;
};

// Deterministic rows: 4 years, both kinds, many customers and products.
std::vector<Row> makeRows(int n) {
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(n));
    // A fixed seed, and a generator whose sequence the C++ standard defines, give the same rows on
    // every run.
    std::mt19937 random(7);
    for (int i = 0; i < n; ++i) {
        Row r;
        r.eoy = std::to_string(2021 + i % 4) + "06";
        // Dividing by 4 first keeps the kind independent of the year: rows 0 to 3 are "C" for
        // 202106 to 202406, rows 4 to 7 are "S" for the same four. Testing `i % 2` would tie each
        // year to one kind.
        r.type = (i / 4) % 2 ? "S" : "C";
        r.no = static_cast<int>(random() % 50000);
        // Derived from the number, so a customer stays in one group throughout.
        r.grp = "G" + std::to_string(r.no % 20);
        // The row index makes each product code, and so each key, unique; no insert can meet a
        // duplicate.
        r.procode = "P" + std::to_string(i);
        r.pgr = "PG" + std::to_string(i % 30);
        r.qty = static_cast<long long>(random() % 100000);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The three accepted codes cover calls that finish, steps that end and steps that return a row.
// Anything else prints SQLite's message and ends the process, so callers need no error path.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// These are resolved once at program start, so the timed loops pay for no lookup by name.
// `EOY.file` also identifies the ANALYSIS file for the layer functions.
const data::FieldId EOY = data::field("ANS:EOY"), TYPE = data::field("ANS:TYPE"),
                    NO = data::field("ANS:SUPCUSNO"), GRP = data::field("ANS:GRPCODE"),
                    CODE = data::field("ANS:PROCODE"), PGR = data::field("ANS:PGRCODE"),
                    QTY = data::field("ANS:QTY_P01");
const data::KeyId KEY = data::key("ANS:ANALYSIS_KEY");

// The row's unique key into the buffer.
void setKey(data::Buffer& ans, const Row& r) {
    // Clearing first keeps values of the previous row, such as its quantity, out of the fields
    // that are not set here.
    ans.clear();
    ans.setText(EOY, r.eoy);
    ans.setText(TYPE, r.type);
    ans.setNumber(NO, r.no);
    ans.setText(GRP, r.grp);
    ans.setText(CODE, r.procode);
    ans.setText(PGR, r.pgr);
}

// The data layer's three operations on the open company; -1 on a failure.
double layerInsert(const std::vector<Row>& rows) {
    auto t = Clock::now();
    {
        // The transaction has a block of its own, so both the commit and the end of the
        // transaction object fall inside the measured time. A failed insert returns before
        // `commit` is reached.
        data::Transaction tx;
        data::Buffer& ans = data::buffer(EOY.file);
        for (const Row& r : rows) {
            setKey(ans, r);
            ans.setDecimal(QTY, Decimal::fromParts(r.qty, 2));
            if (ans.insert() != data::Result::Ok) {
                std::fprintf(stderr, "insert: %s\n", ans.lastError().c_str());
                return -1;
            }
        }
        tx.commit();
    }
    return seconds(t);
}

// Adds to `count` and `sum` without resetting them, so callers pass zeros. A cleared buffer
// positions at the low end of the key. The loop ends on any result but Ok, an error included, so
// callers must compare the totals to notice a short read.
double layerScan(long& count, Decimal& sum) {
    auto t = Clock::now();
    data::Buffer& ans = data::buffer(EOY.file);
    ans.clear();
    ans.position(KEY);
    while (ans.next() == data::Result::Ok) {
        sum += ans.decimal(QTY);
        ++count;
    }
    return seconds(t);
}

// `picks` holds indexes into `rows`, all of which were inserted, so a key that is not found is a
// failure and not a normal outcome. Filling the key is timed, just as binding is on the raw side.
double layerFetch(const std::vector<Row>& rows, const std::vector<int>& picks) {
    auto t = Clock::now();
    data::Buffer& ans = data::buffer(EOY.file);
    for (int p : picks) {
        setKey(ans, rows[static_cast<std::size_t>(p)]);
        if (ans.tryFetch(KEY) != data::Result::Ok) {
            std::fprintf(stderr, "fetch: %s\n", ans.lastError().c_str());
            return -1;
        }
    }
    return seconds(t);
}

// The same three on a throwaway PostgreSQL server (tests/pg/server.sh),
// against the data layer on SQLite; the scan must read the same.
int onPostgres(const std::string& folder, const std::vector<Row>& rows,
               const std::vector<int>& picks, double insert, double scan, double fetch, long count,
               const Decimal& sum) {
    const std::string script = std::string(SA_SOURCE_DIR) + "/tests/pg/server.sh";
    const std::string info = folder + "/pg.info";
    if (std::system((script + " start " + info + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "bench_data: cannot start a PostgreSQL server\n");
        return 1;
    }
    std::string socket;
    // The first line of the info file is taken as the socket directory; libpq treats a `host` that
    // begins with a slash as one.
    std::getline(std::ifstream(info), socket);
    // A database cannot be created from within itself, so a short-lived connection to `postgres`
    // creates it.
    PGconn* admin = PQconnectdb(("host=" + socket + " user=sa dbname=postgres").c_str());
    PQclear(PQexec(admin, "CREATE DATABASE bench_data"));
    PQfinish(admin);
    int status = 0;
    // Exceptions are caught here so that control still reaches the stop command below and the
    // server does not outlive the run.
    try {
        data::openCompany("postgresql://sa@/bench_data?host=" + socket, {.createIfMissing = true});
        std::printf("PostgreSQL against SQLite, through the data layer:\n");
        long pgCount = 0;
        Decimal pgSum;
        double pgInsert = layerInsert(rows);
        double pgScan = layerScan(pgCount, pgSum);
        double pgFetch = layerFetch(rows, picks);
        for (auto [name, pg, lite] : {std::tuple{"keyed insert", pgInsert, insert},
                                      std::tuple{"key-order scan", pgScan, scan},
                                      std::tuple{"fetch by key", pgFetch, fetch}})
            std::printf("%-22s postgresql %8.3f s   sqlite %8.3f s   ratio %5.2f\n", name, pg, lite,
                        lite > 0 ? pg / lite : 0);
        // A time of -1 marks a failed insert or fetch. The count and sum must match SQLite's,
        // which also exposes a scan that ended early.
        if (pgInsert < 0 || pgFetch < 0 || pgCount != count || pgSum != sum) {
            std::fprintf(stderr, "bench_data: PostgreSQL read %ld rows, SQLite %ld\n", pgCount,
                         count);
            status = 1;
        }
        data::closeThreadConnection();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_data: %s\n", error.what());
        status = 1;
    }
    std::system((script + " stop " + info).c_str());
    return status;
}

// 3.0 s against 2.0 s gives 1.50 and "ok"; 3.2 s gives 1.60 and "OVER". A raw time of zero shows
// as ratio 0 instead of dividing by it.
void report(const char* name, double ours, double raw) {
    double ratio = raw > 0 ? ours / raw : 0;
    std::printf("%-22s data %8.3f s   raw %8.3f s   ratio %5.2f (bound %.1f) %s\n", name, ours, raw,
                ratio, kBound, ratio <= kBound ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // A tenth of the rows, but at least one: 5 rows still give 1 fetch.
    int fetches = n / 10 > 0 ? n / 10 : 1;
    // The process id keeps runs at the same time out of each other's files.
    auto folder =
        std::filesystem::temp_directory_path() / ("sa-bench-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string oursPath = (folder / "ours.db").string();
    std::string rawPath = (folder / "raw.db").string();
    auto rows = makeRows(n);
    std::printf("bench_data: %d ANALYSIS rows, %d fetches by key\n", n, fetches);

    // The raw side: the same schema, opened with the same settings.
    data::openCompany(rawPath, {.createIfMissing = true});
    // This open served only to create the schema in raw.db. The data layer then moves to ours.db,
    // and raw.db is reached through the plain SQLite handle below.
    data::closeThreadConnection();
    data::openCompany(oursPath, {.createIfMissing = true});
    sqlite3* raw = nullptr;
    check(sqlite3_open(rawPath.c_str(), &raw), raw, "open");
    // A negative cache size is in KiB, so this is 64 MiB. The synchronous and cache settings last
    // only for this connection, so they must be set here even though the file already exists.
    check(sqlite3_exec(
              raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536",
              nullptr, nullptr, nullptr),
          raw, "pragmas");

    // Supplies the column lists for all three raw statements, so the raw side carries every
    // declared field, in declaration order.
    const auto& decl = data::decl(data::file("ANALYSIS"));

    // Keyed insert, one transaction each.
    double oursInsert = layerInsert(rows);
    if (oursInsert < 0)
        return 1;
    auto t = Clock::now();

    t = Clock::now();
    {
        std::string cols, params;
        // Builds "EOY","TYPE",... beside ?,?,... with one marker per field, so marker `i + 1`
        // belongs to field `i`.
        for (std::size_t i = 0; i < decl.fields.size(); ++i) {
            cols += (i ? ",\"" : "\"") + decl.fields[i].name + "\"";
            params += i ? ",?" : "?";
        }
        std::string sql = "INSERT INTO \"ANALYSIS\" (" + cols + ") VALUES (" + params + ")";
        sqlite3_stmt* stmt = nullptr;
        // IMMEDIATE takes the write lock at the start and not at the first insert.
        check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
        check(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), raw, "prepare");
        for (const Row& r : rows) {
            // SQLITE_STATIC means SQLite keeps the pointer without copying, which holds because
            // `rows` outlives the statement. The fixed positions 1 to 7 depend on the file
            // declaring its six key fields and then the quantity first, in this order.
            sqlite3_bind_text(stmt, 1, r.eoy.data(), static_cast<int>(r.eoy.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, r.type.data(), static_cast<int>(r.type.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 3, r.no);
            sqlite3_bind_text(stmt, 4, r.grp.data(), static_cast<int>(r.grp.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 5, r.procode.data(), static_cast<int>(r.procode.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(stmt, 6, r.pgr.data(), static_cast<int>(r.pgr.size()), SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 7, r.qty);
            // Sets the remaining fields to 0; a marker never bound would insert NULL.
            for (int c = 8; c <= static_cast<int>(decl.fields.size()); ++c)
                sqlite3_bind_int64(stmt, c, 0);
            check(sqlite3_step(stmt), raw, "insert");
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        // The commit comes before the clock is read, as it does in `layerInsert`.
        check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
    }
    double rawInsert = seconds(t);
    report("keyed insert", oursInsert, rawInsert);

    // Key-order scan of the whole file, summing one bucket.
    Decimal oursSum;
    long oursCount = 0;
    double oursScan = layerScan(oursCount, oursSum);

    t = Clock::now();
    long long rawSum = 0, rawSink = 0;
    long rawCount = 0;
    {
        std::string cols;
        for (std::size_t i = 0; i < decl.fields.size(); ++i)
            cols += ",\"" + decl.fields[i].name + "\"";
        // Column 0 is ROW_ID, which shifts the fields by one: field `i` is column `i + 1`, and the
        // quantity is column 7. The order follows the six key columns, with ROW_ID last to settle
        // ties.
        std::string sql = "SELECT \"ROW_ID\"" + cols +
                          " FROM \"ANALYSIS\" ORDER BY \"EOY\",\"TYPE\",\"SUPCUSNO\",\"GRPCODE\","
                          "\"PROCODE\",\"PGRCODE\",\"ROW_ID\"";
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), raw, "prepare");
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Read every column, as a buffer does.
            long long sink = 0;
            for (int c = 1; c <= static_cast<int>(decl.fields.size()); ++c) {
                if (decl.fields[static_cast<std::size_t>(c - 1)].type == data::FieldType::String)
                    sink +=
                        sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c) != nullptr);
                else
                    sink += sqlite3_column_int64(stmt, c);
            }
            rawSink += sink;
            rawSum += sqlite3_column_int64(stmt, 7);
            ++rawCount;
        }
        sqlite3_finalize(stmt);
    }
    double rawScan = seconds(t);
    // Times are comparable only if both sides read the same data, so a difference in count or sum
    // ends the run. The raw sum is in hundredths and is scaled first: 12345 becomes 123.45.
    if (oursCount != rawCount || oursSum != Decimal::fromParts(rawSum, 2)) {
        std::fprintf(stderr, "scan: the two sides disagree (%ld / %ld rows)\n", oursCount,
                     rawCount);
        return 1;
    }
    report("key-order scan", oursScan, rawScan);
    // Using `rawSink` in a visible way keeps the optimizer from dropping the sum over the columns.
    // The blank line itself carries no meaning.
    if (rawSink == 42)
        std::printf("\n");

    // Fetch by the whole unique key, in a random order.
    std::vector<int> picks(static_cast<std::size_t>(fetches));
    std::mt19937 random(11);
    // The remainder keeps each index within 0 to n - 1, so `n` must be at least 1. The same index
    // may come up more than once.
    for (int& p : picks)
        p = static_cast<int>(random() % static_cast<unsigned>(n));
    double oursFetch = layerFetch(rows, picks);
    if (oursFetch < 0)
        return 1;

    t = Clock::now();
    {
        std::string cols;
        for (std::size_t i = 0; i < decl.fields.size(); ++i)
            cols += ",\"" + decl.fields[i].name + "\"";
        std::string sql = "SELECT \"ROW_ID\"" + cols +
                          " FROM \"ANALYSIS\" WHERE \"EOY\"=? AND \"TYPE\"=? AND \"SUPCUSNO\"=? "
                          "AND \"GRPCODE\"=? AND \"PROCODE\"=? AND \"PGRCODE\"=? LIMIT 1";
        sqlite3_stmt* stmt = nullptr;
        check(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), raw, "prepare");
        for (int p : picks) {
            const Row& r = rows[static_cast<std::size_t>(p)];
            sqlite3_bind_text(stmt, 1, r.eoy.data(), static_cast<int>(r.eoy.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, r.type.data(), static_cast<int>(r.type.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 3, r.no);
            sqlite3_bind_text(stmt, 4, r.grp.data(), static_cast<int>(r.grp.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 5, r.procode.data(), static_cast<int>(r.procode.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(stmt, 6, r.pgr.data(), static_cast<int>(r.pgr.size()), SQLITE_STATIC);
            // Each pick names an inserted row and the key is unique, so a single step must return
            // it.
            if (sqlite3_step(stmt) != SQLITE_ROW) {
                std::fprintf(stderr, "raw fetch: not found\n");
                return 1;
            }
            // A statement that has returned a row must be reset before new values can be bound to
            // it.
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    }
    double rawFetch = seconds(t);
    report("fetch by key", oursFetch, rawFetch);

    sqlite3_close(raw);
    // Leaves the SQLite company before `onPostgres` opens its own on this thread.
    data::closeThreadConnection();
    // SQLite's times serve as the baseline, and its count and sum as the expected result. A
    // failure on the PostgreSQL side becomes the exit status, after the folder has been removed.
    int status = onPostgres(folder.string(), rows, picks, oursInsert, oursScan, oursFetch,
                            oursCount, oursSum);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
