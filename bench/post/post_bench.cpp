// Posting the large sample company (`sa update --yes`, the whole program)
// against the bound of one sound SQL statement per kind on the same data,
// with the headers marked posted and the control totals recomputed by one
// aggregate in the same transaction: a whole year (INSERT ... SELECT ...
// GROUP BY into ANALYSIS), and one more month into a full year (INSERT ...
// ON CONFLICT DO UPDATE). Prints both times, their ratio and the program's
// peak memory; checks that both leave the same analysis, posted marks and
// control totals, and fails only when they do not.
//
//     bench_post [--size large|medium] [--keep DIR] [--only year] [--rounds N]
//                [--before OLD_BUILD_DIR]   (or SA_BENCH_BEFORE, SA_BENCH_ROUNDS)
//
// --before posts copies of the same company with an older build's `sa` too;
// every posting and bound runs `rounds` times, the least time counting.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/posting_bound.h"

namespace {

using namespace bench;

// The ten control totals of one kind from its analysis records of the year,
// by one aggregate.
std::string controlTotals(bool sales, int period) {
    const char* side = sales ? "SALES" : "PURCH";
    std::string set, sums;
    for (const char* m : kMeasures) {
        // The purchase cost fields end in COP.
        std::string field = std::string(m) == "COS" && !sales ? "COP" : m;
        std::string year, month = "0";
        for (int p = 1; p <= 12; ++p) {
            char bucket[16];
            std::snprintf(bucket, sizeof bucket, "%s_P%02d", m, p);
            year += std::string(p > 1 ? " + " : "") + bucket;
            if (p == period)
                month = bucket;
        }
        set += std::string(set.empty() ? "" : ", ") + "TY_" + side + "_" + field + ", MTD_" + side +
               "_" + field;
        sums += std::string(sums.empty() ? "" : ", ") + "COALESCE(SUM(" + year +
                "), 0), COALESCE(SUM(" + month + "), 0)";
    }
    return "UPDATE CONTROL SET (" + set + ") = (SELECT " + sums +
           " FROM ANALYSIS WHERE EOY = :eoy AND TYPE = '" + (sales ? "C" : "S") + "')";
}

// The bound: per kind one statement into ANALYSIS (`tail`: the upsert
// clause, or none), the headers marked, the year's period record, the
// control totals; one transaction.
double sqlBound(const std::string& path, const std::string& tail) {
    Db db(path);
    Year y = yearOf(db);
    const std::vector<std::pair<const char*, std::int64_t>> range = {
        {":start", y.startMonth}, {":ys", y.start}, {":ye", y.end}};
    auto t = Clock::now();
    db.exec("BEGIN IMMEDIATE");
    for (bool sales : {true, false}) {
        db.run("INSERT INTO ANALYSIS (" + kKeyColumns + bucketColumns() + ") " + kindSelect(sales) +
                   tail,
               range, {{":eoy", y.eoy}});
        const std::string posted = sales ? "SAUPDATED" : "PAUPDATED";
        db.run(std::string("UPDATE ") + (sales ? "INHEAD" : "SUPPHEAD") + " SET " + posted +
                   " = 1 WHERE READY = 1 AND " + posted + " = 0 AND DATE BETWEEN :ys AND :ye",
               {{":ys", y.start}, {":ye", y.end}});
    }
    db.run("INSERT OR IGNORE INTO ANPERIOD (EOY) VALUES (:eoy)", {}, {{":eoy", y.eoy}});
    for (bool sales : {true, false})
        db.run(controlTotals(sales, y.period), {}, {{":eoy", y.eoy}});
    db.exec("COMMIT");
    return seconds(t);
}

// The least time of the bound over `rounds` runs, each on a fresh copy of
// `from`; the last copy stays at `path` for the comparison.
double leastBound(const std::string& from, const std::string& path, const std::string& tail,
                  int rounds) {
    double least = 0;
    for (int round = 0; round < rounds; ++round) {
        copyCompany(from, path);
        double time = sqlBound(path, tail);
        least = round == 0 ? time : std::min(least, time);
    }
    return least;
}

// What differs between the company at `path` and the one at `other`: analysis
// records (key and buckets, either way), headers' posted marks, control
// totals.
struct Differences {
    std::int64_t analysis = 0, marks = 0, control = 0;
    bool none() const { return analysis == 0 && marks == 0 && control == 0; }
};

Differences differences(const std::string& path, const std::string& other) {
    Db db(path);
    db.run("ATTACH :other AS other", {}, {{":other", other}});
    Differences d;
    d.analysis = differingAnalysis(db, "other.ANALYSIS");
    d.marks = db.number(
        "SELECT (SELECT count(*) FROM main.INHEAD a JOIN other.INHEAD b USING (ROW_ID) WHERE "
        "a.SAUPDATED <> b.SAUPDATED) + (SELECT count(*) FROM main.SUPPHEAD a JOIN "
        "other.SUPPHEAD b USING (ROW_ID) WHERE a.PAUPDATED <> b.PAUPDATED)");
    std::string totals;
    for (const char* scope : {"TY_", "MTD_"})
        for (const char* side : {"SALES_", "PURCH_"})
            for (const char* m : kMeasures) {
                std::string field =
                    std::string(scope) + side +
                    (std::string(m) == "COS" && std::string(side) == "PURCH_" ? "COP" : m);
                totals += std::string(totals.empty() ? "" : " + ") + "(a." + field + " <> b." +
                          field + ")";
            }
    d.control = db.number("SELECT " + totals + " FROM main.CONTROL a, other.CONTROL b");
    return d;
}

struct Binary {
    std::string label, sa;
    bench::Spread posting;
    Differences diff;
};

// Posts a copy of `from` with each binary, `rounds` times; the last copy of
// each stays as `into` + label.
void postWith(std::vector<Binary>& binaries, const std::string& from, const std::string& into,
              int rounds) {
    for (Binary& b : binaries)
        for (int round = 0; round < rounds; ++round) {
            copyCompany(from, into + b.label + ".db");
            b.posting.add(
                bench::mustRun({b.sa, "--db", into + b.label + ".db", "update", "--yes"}));
        }
}

bool report(const char* what, std::vector<Binary>& binaries, const std::string& into,
            const std::string& bound, double boundSeconds) {
    bool same = true;
    for (Binary& b : binaries) {
        b.diff = differences(into + b.label + ".db", bound);
        same = same && b.diff.none();
        std::printf(
            "%s, %-6s: posting %.2f s (%.2f-%.2f, peak %.1f MiB), sound statement %.2f s, ratio "
            "%.2f (target 1.0); differing: %lld analysis records, %lld posted marks, %lld "
            "control totals\n",
            what, b.label.c_str(), b.posting.least, b.posting.least, b.posting.most,
            b.posting.peakMiB, boundSeconds, b.posting.least / boundSeconds,
            static_cast<long long>(b.diff.analysis), static_cast<long long>(b.diff.marks),
            static_cast<long long>(b.diff.control));
    }
    return same;
}

// The tests' throwaway PostgreSQL server, in `dir`, for the length of the
// run, set up as for a benchmark: every commit durable.
class PgServer {
  public:
    explicit PgServer(const std::string& dir) : info_(dir + "/pg.info") {
        if (std::system((script() + " start " + info_ + " bench >/dev/null").c_str()) != 0)
            throw std::runtime_error("cannot start a PostgreSQL server (tests/pg/server.sh)");
        std::ifstream in(info_);
        std::getline(in, socket_);
    }
    ~PgServer() { std::system((script() + " stop " + info_).c_str()); }
    // A new database on it (`name` and what CREATE DATABASE takes after it),
    // as --db takes it.
    std::string database(const std::string& name) {
        command("postgres", "CREATE DATABASE " + name);
        return url(name.substr(0, name.find(' ')));
    }
    std::string url(const std::string& name) const {
        return "postgresql://sa@/" + name + "?host=" + socket_;
    }
    // Runs a command on the database `name`.
    void command(const std::string& name, const std::string& sql) {
        std::string info = "host=" + socket_ + " user=sa dbname=" + name;
        PGconn* conn = PQconnectdb(info.c_str());
        PGresult* r = PQexec(conn, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(conn);
        if (!ok)
            throw std::runtime_error("cannot run on " + name + ": " + sql);
    }
    // One number a query on the database `name` gives.
    long long number(const std::string& name, const std::string& sql) {
        std::string info = "host=" + socket_ + " user=sa dbname=" + name;
        PGconn* conn = PQconnectdb(info.c_str());
        PGresult* r = PQexec(conn, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
        long long value = ok ? std::atoll(PQgetvalue(r, 0, 0)) : 0;
        PQclear(r);
        PQfinish(conn);
        if (!ok)
            throw std::runtime_error("cannot read on " + name + ": " + sql);
        return value;
    }
    // Statements the server runs on `name` from now on, and how many it ran;
    // the WAL it writes from a checkpoint on, and how much it wrote.
    void countStatements(const std::string& name) {
        command(name, "CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
        command(name, "CHECKPOINT");
        number(name, "SELECT count(*) FROM (SELECT pg_stat_statements_reset()) r");
        number(name, "SELECT count(*) FROM (SELECT pg_stat_reset_shared('wal')) r");
    }
    long long walBytes(const std::string& name) {
        return number(name, "SELECT wal_bytes FROM pg_stat_wal");
    }
    long long statementsRun(const std::string& name) {
        return number(name,
                      "SELECT COALESCE(sum(calls), 0) FROM pg_stat_statements s JOIN pg_database "
                      "d ON d.oid = s.dbid WHERE d.datname = current_database() AND s.query NOT "
                      "LIKE '%pg_stat_statements%'");
    }

  private:
    static std::string script() { return std::string(SA_SOURCE_DIR) + "/tests/pg/server.sh"; }
    std::string info_, socket_;
};

std::string exported(const std::string& sa, const std::string& db, const std::string& table,
                     const std::string& file) {
    bench::mustRun({sa, "--db", db, "export", table, "--out", file});
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same whole year posted on PostgreSQL by each binary's `sa update`
// (the same server, a database each, `rounds` times in turn, each from a
// copy of the company as `sa copy` made it): its least time against this
// build's on SQLite, and the same analysis. The figures an invoice are the
// last round's.
bool onPostgres(const std::vector<Binary>& binaries, const std::string& dir,
                const std::string& pristine, const std::string& posted,
                const bench::Spread& onSqlite, int rounds) {
    PgServer server(dir);
    struct Posting {
        bench::Spread year;
        bench::ChildRun last;
        long long statements = 0, invoices = 0;
        double walMiB = 0;
    };
    std::vector<Posting> postings(binaries.size());
    for (const Binary& b : binaries) {
        const std::string copied = "bench_post_" + b.label + "_copied";
        const std::vector<std::string> copy = {b.sa,     "copy", "--from",
                                               pristine, "--to", server.database(copied)};
        if (bench::runChild(copy, {}, dir + "/copy.err").status != 0) {
            std::ifstream err(dir + "/copy.err");
            throw std::runtime_error("cannot copy the company to PostgreSQL with " + b.sa + ": " +
                                     std::string(std::istreambuf_iterator<char>(err), {}));
        }
    }
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < binaries.size(); ++i) {
            const std::string name = "bench_post_" + binaries[i].label;
            if (round > 0)
                server.command("postgres", "DROP DATABASE " + name);
            const std::string url =
                server.database(name + " TEMPLATE bench_post_" + binaries[i].label + "_copied");
            // The copy's pages and WAL written out first: a checkpoint they
            // set off would otherwise fall inside the posting timed.
            server.command("postgres", "CHECKPOINT");
            server.countStatements(name);
            Posting& p = postings[i];
            p.last = bench::mustRun({binaries[i].sa, "--db", url, "update", "--yes"});
            p.year.add(p.last);
            p.statements = server.statementsRun(name);
            p.walMiB = static_cast<double>(server.walBytes(name)) / (1024.0 * 1024.0);
            p.invoices =
                server.number(name,
                              "SELECT (SELECT count(*) FROM \"INHEAD\" WHERE \"SAUPDATED\" "
                              "= 1) + (SELECT count(*) FROM \"SUPPHEAD\" WHERE "
                              "\"PAUPDATED\" = 1)");
        }
    bool same = true;
    for (std::size_t i = 0; i < binaries.size(); ++i) {
        const Binary& b = binaries[i];
        const Posting& p = postings[i];
        const double each = static_cast<double>(std::max(1LL, p.invoices));
        std::printf(
            "whole year on PostgreSQL, %-6s: posting %.2f s (%.2f-%.2f, peak %.1f MiB), on SQLite "
            "%.2f s, ratio %.2f (target 2.0); %lld invoices, %.3f statements and %.3f waits for "
            "the server an invoice; WAL %.0f MiB (%.2f KiB an invoice)\n",
            b.label.c_str(), p.year.least, p.year.least, p.year.most, p.year.peakMiB,
            onSqlite.least, p.year.least / onSqlite.least, p.invoices,
            static_cast<double>(p.statements) / each, static_cast<double>(p.last.waits) / each,
            p.walMiB, p.walMiB * 1024.0 / each);
        const std::string url = server.url("bench_post_" + b.label);
        bool equal = exported(b.sa, url, "ANALYSIS", dir + "/pg.csv") ==
                     exported(b.sa, posted, "ANALYSIS", dir + "/sqlite.csv");
        std::printf("analysis on PostgreSQL (%s) %s SQLite's\n", b.label.c_str(),
                    equal ? "equals" : "DIFFERS FROM");
        same = same && equal;
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options options = parseOptions(argc, argv, "post");
    const std::string& dir = options.dir;
    std::string before;
    int rounds = 1;
    // `make bench` passes these on from the environment.
    if (const char* env = std::getenv("SA_BENCH_BEFORE"))
        before = env;
    if (const char* env = std::getenv("SA_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(env));
    if (auto at = options.more.find("--before"); at != options.more.end())
        before = at->second;
    if (auto at = options.more.find("--rounds"); at != options.more.end())
        rounds = std::max(1, std::atoi(at->second.c_str()));
    const std::string sa = saBinary();
    std::vector<Binary> binaries = {{"now", sa, {}, {}}};
    if (!before.empty())
        binaries.push_back({"before", before + "/bin/sa", {}, {}});
    try {
        const std::string pristine = pristineCompany(dir, options.size);

        // A whole year.
        const std::string bound = dir + "/bound.db";
        double yearBound = leastBound(pristine, bound, "", rounds);
        postWith(binaries, pristine, dir + "/posted-", rounds);
        bool same = report("whole year", binaries, dir + "/posted-", bound, yearBound);
        same = onPostgres(binaries, dir, pristine, dir + "/posted-now.db", binaries.front().posting,
                          rounds) &&
               same;
        if (options.only == "year")
            return same ? 0 : 1;

        // One more month into a full year: the last month's headers held
        // back, the rest posted, then the month posted.
        const std::string full = dir + "/full.db", monthBound = dir + "/month_bound.db";
        copyCompany(pristine, full);
        {
            Db db(full);
            Year y = yearOf(db);
            for (const char* head : {"INHEAD", "SUPPHEAD"})
                db.run(std::string("UPDATE ") + head +
                           " SET READY = 2 WHERE READY = 1 AND DATE > :cut AND DATE <= :ye",
                       {{":cut", y.end - 30}, {":ye", y.end}});
        }
        bench::mustRun({sa, "--db", full, "update", "--yes"});
        {
            Db db(full);
            for (const char* head : {"INHEAD", "SUPPHEAD"})
                db.exec(std::string("UPDATE ") + head + " SET READY = 1 WHERE READY = 2");
        }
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
        double oneMonthBound = leastBound(full, monthBound, upsert, rounds);
        for (Binary& b : binaries)
            b.posting = {};
        postWith(binaries, full, dir + "/monthly-", rounds);
        same = report("one more month", binaries, dir + "/monthly-", monthBound, oneMonthBound) &&
               same;
        if (!same)
            return 1;
        if (options.keep.empty())
            fs::remove_all(dir);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_post: %s\n", error.what());
        return 2;
    }
}
