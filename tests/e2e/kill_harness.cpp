/*
 * Judges posting from outside, by running the sa program and reading its exports and messages.
 * killSoak makes an untouched company, posts one copy undisturbed as the reference, then kills
 * runs on another copy. After each run checkPostings works out the expected analysis through
 * addSide: the posted marks come from the live company, the lines, parties and products from the
 * untouched one. The untouched company must therefore never be posted or altered, because
 * unchanged() reads each of its tables once and keeps it for the life of the process.
 */
#include "e2e/kill_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "e2e/run_sa.h"
#include "platform/core/decimal.h"
#include "support/csv.h"

namespace sa::test {
namespace {

// Also the order of import in makeSampleCompany: groups come before the customers, suppliers and
// products that carry their codes, and heads before their lines. Each name doubles as the name of
// a CSV file.
const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                               "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                               "INLINE",   "SUPPHEAD", "SUPPLINE"};

// For steps the harness cannot go on without: a failure throws with the program's own message,
// whereas an inconsistency in the postings is returned as text.
void must(const SaResult& r, const std::string& what) {
    if (r.status != 0)
        throw std::runtime_error(what + " failed (" + std::to_string(r.status) + "): " + r.err);
}

// A CSV export: a header row, then rows; quoted fields may hold commas.
struct Table {
    std::map<std::string, std::size_t> column;
    std::vector<std::vector<std::string>> rows;
    // Both lookups use at(), so a column missing from the export or a row that is too short throws
    // std::out_of_range and cannot pass for an empty value.
    const std::string& at(const std::vector<std::string>& row, const std::string& name) const {
        return row.at(column.at(name));
    }
};

Table parse(const std::string& text) {
    Table table;
    std::vector<std::vector<std::string>> rows = readCsv(text);
    // Empty text gives a table without columns or rows, so callers that need a row must test for
    // one.
    if (rows.empty())
        return table;
    for (std::size_t i = 0; i < rows[0].size(); ++i)
        table.column[rows[0][i]] = i;
    // Starts after the header, and drops rows of one empty field, which is how a blank line reads.
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (!(rows[r].size() == 1 && rows[r][0].empty()))
            table.rows.push_back(std::move(rows[r]));
    return table;
}

// Runs the export anew on each call, for tables that change between runs; unchanged() is the
// cached counterpart.
Table exported(const std::string& db, const std::string& table) {
    return parse(exportTable(db, table));
}

// The files an update never writes, read once from the untouched copy.
const Table& unchanged(const std::string& pristineDb, const std::string& table) {
    // The path is part of the key, so companies in different directories do not mix, but a company
    // replaced under the same path would still give its old rows. References into a std::map
    // survive later insertions, which lets addSide hold several of these tables at once.
    static std::map<std::pair<std::string, std::string>, Table> cache;
    auto key = std::make_pair(pristineDb, table);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, exported(pristineDb, table)).first;
    return found->second;
}

// The order fixes the bucket layout: values[] in addSide must list the measures in the same order,
// and the names form the export's columns, such as QTY_P01.
const char* const kMeasures[] = {"QTY", "AMT", "NET", "DIS", "COS"};

// key text -> 60 bucket values (measure-major).
using Analysis = std::map<std::string, std::vector<Decimal>>;

// Characters 5 and 6 of the date: "2024-03-07" gives 3.
int month(const std::string& isoDate) {
    return std::stoi(isoDate.substr(5, 2));
}

// Adds one side's sums to `expected`. checkPostings calls it for sales and then purchases on the
// same map; the C or S in the key keeps the two apart.
void addSide(Analysis& expected, const std::string& db, const std::string& pristineDb, bool sales,
             const std::string& eoy, int startMonth) {
    const std::string head = sales ? "INHEAD" : "SUPPHEAD";
    const std::string mark = sales ? "SAUPDATED" : "PAUPDATED";
    const std::string partyField = sales ? "CUSNO" : "SUPNO";
    const Table& before = unchanged(pristineDb, head);
    Table now = exported(db, head);
    // Headers already marked in the untouched copy were not posted by the runs under test, so
    // their lines are not expected in the analysis.
    std::set<std::string> postedBefore;
    for (const auto& row : before.rows)
        if (before.at(row, mark) == "1")
            postedBefore.insert(before.at(row, "INHNO"));
    const Table& parties = unchanged(pristineDb, sales ? "CUSTOMER" : "SUPPLIER");
    std::map<std::string, std::string> groups;
    for (const auto& row : parties.rows)
        groups[parties.at(row, sales ? "CUSNO" : "SUPNO")] =
            parties.at(row, sales ? "CGRCODE" : "SGRCODE");
    const Table& products = unchanged(pristineDb, "PRODUCT");
    // Product code to its group and whether its purchases are analysed; any PURCH_ANALYSIS other
    // than "0" counts as yes.
    std::map<std::string, std::pair<std::string, bool>> product;
    for (const auto& row : products.rows)
        product[products.at(row, "PROCODE")] = {products.at(row, "PGRCODE"),
                                                products.at(row, "PURCH_ANALYSIS") != "0"};
    struct Header {
        std::string party;
        int period;
        bool credit;
    };
    std::map<std::string, Header> posted;
    for (const auto& row : now.rows) {
        const std::string& inhno = now.at(row, "INHNO");
        if (now.at(row, mark) != "1" || postedBefore.count(inhno))
            continue;
        // Months count from the start of the year. With a start in April (4), April gives (4 - 4 +
        // 12) % 12 + 1 = 1 and March gives (3 - 4 + 12) % 12 + 1 = 12. The added 12 keeps the
        // remainder from going negative.
        int period = ((month(now.at(row, "DATE")) - startMonth + 12) % 12) + 1;
        posted[inhno] = {now.at(row, partyField), period, now.at(row, "DOCTYPE") != "I"};
    }
    const Table& lines = unchanged(pristineDb, sales ? "INLINE" : "SUPPLINE");
    for (const auto& row : lines.rows) {
        // Lines whose header is not newly marked are skipped. If a killed run left amounts in the
        // analysis without the mark, or the mark without the amounts, the two sides differ.
        auto h = posted.find(lines.at(row, "INHNO"));
        if (h == posted.end())
            continue;
        const std::string& code = lines.at(row, "PROCODE");
        auto p = product.find(code);
        // The purchase flag is tested for suppliers' lines alone; sales of such a product still
        // count.
        if (p == product.end() || (!sales && !p->second.second))
            continue;
        Decimal qty = Decimal::parse(lines.at(row, "QTY"));
        Decimal price = Decimal::parse(lines.at(row, "PRICE"));
        Decimal discount = Decimal::parse(lines.at(row, "DISCOUNT"));
        Decimal tax = Decimal::parse(lines.at(row, "TAX"));
        Decimal cost = Decimal::parse(lines.at(row, "COST"));
        // Rounding is per line, before summing. A quantity of 1.25 at 3.33 is 4.1625, so 4.16 to
        // the nearest cent; three such lines give 12.48, while rounding their sum would give
        // 12.49. Gross is rounded from its own full value, not from the rounded net plus tax.
        Decimal net = (qty * price - discount).rounded(2);
        Decimal gross = (qty * price - discount + tax).rounded(2);
        Decimal values[5] = {qty, gross, net, discount, cost};
        // Must match the key checkPostings builds from the exported columns, part for part. A
        // party missing from the untouched table gets an empty group code and is not skipped.
        std::string key = eoy + "|" + (sales ? "C" : "S") + "|" + h->second.party + "|" +
                          groups[h->second.party] + "|" + code + "|" + p->second.first;
        auto& buckets = expected[key];
        // Fills out a new key; for later lines of the same key the size is already 60 and the sums
        // stay.
        buckets.resize(60);
        for (int m = 0; m < 5; ++m) {
            // A credit takes away from all five measures, quantity and cost included.
            Decimal v = h->second.credit ? -values[m] : values[m];
            // NET is measure 2, so its period 3 lands in bucket 2 * 12 + 3 - 1 = 26.
            buckets[static_cast<std::size_t>(m * 12 + h->second.period - 1)] += v;
        }
    }
}

// Returns while the update is still running, so that the caller can kill it. The caller must also
// wait for the child, or it stays behind as a zombie.
pid_t spawnUpdate(const std::string& db) {
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // With the null device on all three streams the child prints nothing into the test's
        // output, and a read from its input ends at once.
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("LC_ALL", "C", 1);
        setenv("TZ", "UTC", 1);
        std::string binary = std::string(SA_BINARY_DIR) + "/bin/sa";
        // Replaces the child itself, without a shell between, so the returned pid is the updating
        // process and SIGKILL hits it directly.
        execl(binary.c_str(), binary.c_str(), "--db", db.c_str(), "update", "--yes", nullptr);
        // Reached when the exec fails. _exit leaves out the exit handlers and stream buffers that
        // the fork copied from the test process.
        _exit(127);
    }
    return child;
}

void copyCompany(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    // A prefix test: such a target is no file, so the program has to do the copying.
    if (to.rfind("postgresql://", 0) == 0) {
        must(runSa({"copy", "--from", from, "--to", to, "--replace"}), "sa copy");
        return;
    }
    // SQLite may keep committed pages in the -wal file, so the database file alone can lack data.
    // The target's side files are removed even when the source has none, or a log left by a killed
    // run would lie beside the fresh copy.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(to + suffix);
        if (fs::exists(from + suffix))
            fs::copy_file(from + suffix, to + suffix);
    }
}

// Empty when `sa verify` finds every analysis record of the year as the
// posted invoices give it; a killed run may not have written its control
// totals yet, so those count only when `whole`, and then the status is 0.
std::string verifyPosted(const std::string& db, bool whole) {
    SaResult r = runSa({"--db", db, "verify"});
    if (recordsAllEqual(r.out) < 0 || r.out.find("Posted invoices whose") != std::string::npos)
        return "sa verify: " + r.out + r.err;
    if (whole && r.status != 0)
        return "sa verify (" + std::to_string(r.status) + "): " + r.out + r.err;
    return {};
}

}  // namespace

// "Records compared: 12: 12 equal, 0 different, 0 missing, 0 extra" with its line end gives 12. A
// count of 0 is a valid result, so callers test for less than zero.
long recordsAllEqual(const std::string& verifyOutput) {
    const std::string head = "Records compared: ";
    std::size_t at = verifyOutput.find(head);
    if (at == std::string::npos)
        return -1;
    at += head.size();
    std::size_t end = verifyOutput.find(':', at);
    const std::string count = verifyOutput.substr(at, end - at);
    // The rest of the line is rebuilt from the count just read, so one comparison proves both the
    // equal count and the three zeros.
    const std::string rest = ": " + count + " equal, 0 different, 0 missing, 0 extra\n";
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
        verifyOutput.compare(end, rest.size(), rest) != 0)
        return -1;
    return std::stol(count);
}

std::string makeSampleCompany(const std::string& dir, const std::string& name,
                              const std::string& size) {
    const std::string csv = dir + "/csv-" + size;
    // The CSV files are made once per directory and size; later companies of that size reuse them
    // and so hold the same data.
    if (!std::filesystem::exists(csv))
        must(runSa({"sample", "--size", size, "--seed", "7", "--dir", csv}), "sa sample");
    const std::string db = dir + "/" + name;
    for (const char* table : kTables)
        must(runSa({"--db", db, "import", table, csv + "/" + table + ".csv"}),
             std::string("sa import ") + table);
    return db;
}

std::string makePostedCompany(const std::string& dir, const std::string& name,
                              const std::string& size) {
    std::string db = makeSampleCompany(dir, name, size);
    must(runSa({"--db", db, "update", "--yes"}), "sa update");
    return db;
}

// Throws when the export fails, so a failure is not taken for an empty table.
std::string exportTable(const std::string& db, const std::string& table) {
    SaResult r = runSa({"--db", db, "export", table});
    must(r, "sa export " + table);
    return r.out;
}

// The headings keep the tables apart in one text. Comparing two snapshots is a plain text
// comparison, so row order counts too.
std::string snapshot(const std::string& db) {
    std::string all;
    for (const char* table : {"ANALYSIS", "CONTROL", "INHEAD", "SUPPHEAD"})
        all += std::string("== ") + table + "\n" + exportTable(db, table);
    return all;
}

std::string checkPostings(const std::string& db, const std::string& pristineDb) {
    const Table& control = unchanged(pristineDb, "CONTROL");
    if (control.rows.empty())
        return "no control record";
    const std::string& start = control.at(control.rows[0], "YEARSTART");
    const std::string& end = control.at(control.rows[0], "YEAREND");
    // A year end of "2024-12-31" gives "202412", the form the EOY column is compared in.
    const std::string eoy = end.substr(0, 4) + end.substr(5, 2);
    Analysis expected;
    addSide(expected, db, pristineDb, true, eoy, month(start));
    addSide(expected, db, pristineDb, false, eoy, month(start));

    Table analysis = exported(db, "ANALYSIS");
    Analysis actual;
    for (const auto& row : analysis.rows) {
        std::string key = analysis.at(row, "EOY") + "|" + analysis.at(row, "TYPE") + "|" +
                          analysis.at(row, "SUPCUSNO") + "|" + analysis.at(row, "GRPCODE") + "|" +
                          analysis.at(row, "PROCODE") + "|" + analysis.at(row, "PGRCODE");
        auto& buckets = actual[key];
        // A new key starts with an empty vector, so a filled one means a second record for the
        // same key, which the map would otherwise hide.
        if (!buckets.empty())
            return "two analysis records of " + key;
        for (const char* m : kMeasures)
            for (int p = 1; p <= 12; ++p) {
                char name[16];
                std::snprintf(name, sizeof name, "%s_P%02d", m, p);
                buckets.push_back(Decimal::parse(analysis.at(row, name)));
            }
    }
    // With equal counts and every expected key found below, no surplus record can remain, so the
    // loop need run one way only. A key whose sums cancel to zero still counts as a record.
    if (actual.size() != expected.size())
        return "analysis records: " + std::to_string(actual.size()) + ", expected " +
               std::to_string(expected.size());
    for (const auto& [key, buckets] : expected) {
        auto found = actual.find(key);
        if (found == actual.end())
            return "no analysis record " + key;
        for (std::size_t i = 0; i < 60; ++i)
            if (found->second[i] != buckets[i])
                return key + " " + kMeasures[i / 12] + "_P" + std::to_string(i % 12 + 1) + ": " +
                       found->second[i].toString(2) + ", expected " + buckets[i].toString(2);
    }
    return {};
}

KillReport killSoak(int kills, std::uint32_t seed, const std::string& workdir,
                    const std::string& killed) {
    KillReport report;
    const std::string pristine = makeSampleCompany(workdir, "pristine.db", "medium");
    const std::string quiet = workdir + "/quiet.db";
    copyCompany(pristine, quiet);
    auto started = std::chrono::steady_clock::now();
    must(runSa({"--db", quiet, "update", "--yes"}), "the quiet run");
    auto quietTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    const std::string expected = snapshot(quiet);
    // The undisturbed run must pass first; otherwise a later mismatch could not be put down to a
    // kill.
    if (std::string check = checkPostings(quiet, pristine); !check.empty()) {
        report.failure = "quiet run: " + check;
        return report;
    }

    const std::string db = killed.empty() ? workdir + "/killed.db" : killed;
    copyCompany(pristine, db);
    if (!killed.empty()) {
        // Kills spread over a whole run on that store, which may be slower.
        started = std::chrono::steady_clock::now();
        must(runSa({"--db", db, "update", "--yes"}), "a run on " + db);
        quietTime = std::max(quietTime, std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - started));
        // The timing run posted everything, so the company is reset to leave the kills work to
        // interrupt.
        copyCompany(pristine, db);
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, quietTime.count());
    // Counts real kills: a run that ends before its signal does not bring the loop closer to its
    // end.
    while (report.kills < kills) {
        pid_t child = spawnUpdate(db);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        // The child is not yet waited for, so its pid cannot have been reused; if it has already
        // exited, the signal has no effect.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) {
            ++report.kills;
        } else {
            ++report.finished;
        }
        std::string check = checkPostings(db, pristine);
        if (check.empty())
            check = verifyPosted(db, !WIFSIGNALED(status));
        if (!check.empty()) {
            report.failure = "after kill " + std::to_string(report.kills) + ": " + check;
            return report;
        }
        // After a kill the company is kept as it is, so the next run takes up the half-done state.
        if (!WIFSIGNALED(status))
            copyCompany(pristine, db);  // all posted: start again so kills land mid-run
    }
    must(runSa({"--db", db, "update", "--yes"}), "the run to the end");
    std::string check = checkPostings(db, pristine);
    if (check.empty())
        check = verifyPosted(db, true);
    if (!check.empty())
        report.failure = "at the end: " + check;
    // However many runs the posting took, the exports must match those of the single quiet run.
    // This goes in its own field, so it is reported even when the checks above failed.
    if (snapshot(db) != expected)
        report.finalFailure = "ANALYSIS, CONTROL or the posted marks differ from the quiet run";
    return report;
}

}  // namespace sa::test
