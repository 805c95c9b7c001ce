// Posting the large sample company against the bound of one SQL statement
// on the same data: a whole year (INSERT ... SELECT ... GROUP BY into a
// table made like ANALYSIS), and one more month into a full year (INSERT ...
// ON CONFLICT DO UPDATE into ANALYSIS). Prints both times, their ratio and
// the peak memory of the posting; checks that both give the same analysis.
//
//     bench_post [--size large|medium] [--keep DIR] [--only year]
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "../support/posting_bound.h"
#include "data/company.h"
#include "update/posting_run.h"

namespace {

using namespace bench;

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
    void message(std::string_view, std::string_view, bool, const std::string&) override {
        ++messages;
    }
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
    const Options options = parseOptions(argc, argv, "post");
    const std::string& dir = options.dir;
    try {
        const std::string pristine = pristineCompany(dir, options.size);

        // A whole year.
        const std::string posted = dir + "/posted.db", bound = dir + "/bound.db";
        copyCompany(pristine, posted);
        copyCompany(pristine, bound);
        Posted year = post(posted);
        makeScratch(bound);
        double yearBound =
            sqlBound(bound, "INSERT INTO SCRATCH (" + kKeyColumns + bucketColumns() + ")", "");
        report("whole year", year, yearBound);
        if (int status = onPostgres(dir, pristine, posted, year); status != 0)
            return status;
        if (options.only == "year")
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
        if (options.keep.empty())
            fs::remove_all(dir);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_post: %s\n", error.what());
        return 1;
    }
}
