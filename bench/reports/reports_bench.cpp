// Every analysis report of the posted large sample company, in every file
// format that has an outside bound, against one `sqlite3` statement that
// reads the same records (year, record type, range, key order) and works
// out the same detail figures, written as CSV. Both run as whole programs.
// The statement's figures are checked equal to the report's (its XML's
// detail lines, in order); a difference is the only failure. PDF is also
// set against the same report's text output.
//
//   bench_reports [--db POSTED.db] [--keep DIR] [--only NAME] [--rounds N]
//                 [--before OLD_BUILD_DIR]   (or SA_BENCH_BEFORE, SA_BENCH_ROUNDS)
//
// --before runs an older build's `sa` on the same company beside this one.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/child.h"
#include "platform/core/decimal.h"

namespace {

namespace fs = std::filesystem;
using bench::Spread;
using sa::Decimal;

const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                               "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                               "INLINE",   "SUPPHEAD", "SUPPLINE"};
const char* const kMeasures[] = {"QTY", "AMT", "NET", "DIS", "COS"};

struct Report {
    const char* name;
    const char* type;         // the analysis records read
    const char* party;        // the joined party file and its number
    const char* partyNumber;  //
    bool productOrder;        // PROCODE_KEY, else SUPCUS_KEY
    bool flaggedOnly;         // only products in the purchase analysis
    bool cost;                // prints cost figures
    const char* productBuckets;
    const char* companyNet;
};

const Report kReports[] = {
    {"customer-analysis", "C", "CUSTOMER", "CUSNO", false, false, true, "SALES_AMT",
     "TY_SALES_NET"},
    {"supplier-analysis", "S", "SUPPLIER", "SUPNO", false, false, true, "PURCH_AMT",
     "TY_PURCH_NET"},
    {"product-sales-analysis", "C", "CUSTOMER", "CUSNO", true, false, true, "SALES_AMT",
     "TY_SALES_NET"},
    {"product-purchase-analysis", "S", "SUPPLIER", "SUPNO", true, true, false, "PURCH_AMT",
     "TY_PURCH_NET"},
    {"product-sales-summary", "C", "CUSTOMER", "CUSNO", true, false, true, "SALES_AMT",
     "TY_SALES_NET"},
};

struct Format {
    const char* name;
    const char* extension;
};
const Format kFormats[] = {{"csv", ".csv"}, {"text", ".txt"}, {"xml", ".xml"}, {"pdf", ".pdf"}};

std::string bucket(const std::string& alias, const char* base, int period) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_P%02d", base, period);
    return alias + "." + name;
}
std::string yearSum(const std::string& alias, const char* base) {
    std::string sum = "(";
    for (int p = 1; p <= 12; ++p)
        sum += (p > 1 ? " + " : "") + bucket(alias, base, p);
    return sum + ")";
}
std::string monthOf(const std::string& alias, const char* base) {
    std::string pick = "(CASE k.per";
    for (int p = 1; p <= 12; ++p)
        pick += " WHEN " + std::to_string(p) + " THEN " + bucket(alias, base, p);
    return pick + " ELSE 0 END)";
}
std::string money(const std::string& cents) {
    return "printf('%.2f', (" + cents + ") / 100.0)";
}
// Quantities print as whole numbers, rounded half away from zero.
std::string quantity(const std::string& hundredths) {
    return "CAST(round((" + hundredths + ") / 100.0) AS INTEGER)";
}
std::string percent(const std::string& part, const std::string& whole, int places) {
    return "round(100.0 * (" + part + ") / NULLIF(" + whole + ", 0), " + std::to_string(places) +
           ")";
}

// The statement: per detail line the twelve (ten) figures the report prints,
// then its margins and shares. The year is the latest analysis period's and
// the range the report's default, all of the company's parties or products.
std::string statement(const Report& r) {
    std::string lines =
        "SELECT a.SUPCUSNO AS party, a.PROCODE AS product, a.EOY AS eoy, a.TYPE AS type, "
        "a.ROW_ID AS id";
    const char* names[] = {"q", "a", "n", "d", "c"};
    for (int m = 0; m < 5; ++m) {
        lines += ", " + monthOf("a", kMeasures[m]) + " AS m" + names[m];
        lines += ", " + yearSum("a", kMeasures[m]) + " AS y" + names[m];
    }
    lines += ", " + monthOf("c", "NET") + " AS partyMonth, " + yearSum("c", "NET") +
             " AS partyYear, " + monthOf("p", r.productBuckets) + " AS productMonth, " +
             yearSum("p", r.productBuckets) + " AS productYear, k.total AS total";
    lines += std::string(" FROM k, ANALYSIS a LEFT JOIN ") + r.party + " c ON c." + r.partyNumber +
             " = a.SUPCUSNO LEFT JOIN PRODUCT p ON p.PROCODE = a.PROCODE";
    lines += std::string(" WHERE substr(a.EOY, 1, 6) = k.year AND a.TYPE = '") + r.type + "'";
    if (r.productOrder)
        lines +=
            " AND COALESCE(p.PROCODE, '') BETWEEN '' AND (SELECT max(PROCODE) FROM PRODUCT "
            "WHERE PROCODE <= 'zzzzzzzzzz')";
    else
        lines += std::string(" AND COALESCE(c.") + r.partyNumber +
                 ", 0) BETWEEN 0 AND (SELECT max(" + r.partyNumber + ") FROM " + r.party +
                 " WHERE " + r.partyNumber + " <= 999999)";
    if (r.flaggedOnly)
        lines += " AND COALESCE(p.PURCH_ANALYSIS, 0) = 1";

    std::string sql =
        std::string(
            "WITH k AS (SELECT (SELECT substr(max(EOY), 1, 6) FROM ANPERIOD) AS year, "
            "PERIOD AS per, ") +
        r.companyNet + " AS total FROM CONTROL), l AS (" + lines + ") SELECT party, product";
    const std::string figures[] = {"mq", "ma", "mn", "md", "ma - mn", "mc",
                                   "yq", "ya", "yn", "yd", "ya - yn", "yc"};
    for (const std::string& f : figures) {
        if (!r.cost && (f == "mc" || f == "yc"))
            continue;
        sql += ", " + (f == "mq" || f == "yq" ? quantity(f) : money(f));
    }
    if (r.cost)
        sql += ", " + money("mn - mc") + ", " + money("yn - yc") + ", " +
               percent("mn - mc", "mc", 4) + ", " + percent("yn - yc", "yc", 4);
    sql += ", " + percent("mn", "partyMonth", 4) + ", " + percent("mn", "productMonth", 4) + ", " +
           percent("yn", "partyYear", 4) + ", " + percent("yn", "productYear", 4) + ", " +
           percent("yn", "total", 5);
    sql += r.productOrder ? " FROM l ORDER BY product, party, eoy, type, id"
                          : " FROM l ORDER BY party, product, eoy, type, id";
    return sql;
}

// A printed figure ("$1,234.56", "-$5.00", "4,529", blank for zero, or all
// '#' when too wide for its picture) against the statement's plain one
// ("1234.56", "4529").
bool sameFigure(std::string_view printed, const std::string& plain) {
    auto value = Decimal::tryParse(plain);
    if (!value)
        return false;
    if (!printed.empty() && printed.find_first_not_of('#') == std::string_view::npos) {
        // As wide as the picture would print it: sign, '$', digits, commas, places.
        std::string digits = plain.substr(plain[0] == '-' ? 1 : 0);
        std::size_t point = digits.find('.');
        std::size_t whole = point == std::string::npos ? digits.size() : point;
        std::size_t width = (plain[0] == '-') + whole + (whole - 1) / 3 +
                            (point == std::string::npos ? 0 : 1 + digits.size() - point);
        return width > printed.size();
    }
    std::string number;
    for (char c : printed)
        if (c != '$' && c != ',' && c != ' ')
            number += c;
    if (number.empty())
        return value->isZero();
    auto shown = Decimal::tryParse(number);
    return shown && *shown == *value;
}

const char* const kFigureTags[] = {"MtdQty", "MtdAmt", "MtdNet", "MtdDis", "MtdTax", "MtdCos",
                                   "YtdQty", "YtdAmt", "YtdNet", "YtdDis", "YtdTax", "YtdCos"};

// The detail lines of a report's XML one at a time, read as a stream: the
// benchmark stays small, or the programs it starts would inherit its size
// as their peak.
class XmlDetails {
  public:
    XmlDetails(const std::string& path, bool cost) : in_(path) {
        for (const char* tag : kFigureTags)
            if (cost || !std::string_view(tag).ends_with("Cos"))
                tags_.push_back(tag);
    }
    bool next(std::vector<std::string>& values) {
        std::string band, line;
        while (std::getline(in_, line)) {
            std::size_t open = band.empty() ? line.find("<Detail>") : 0;
            if (open == std::string::npos)
                continue;
            band += line.substr(open);
            if (band.find("</Detail>") == std::string::npos)
                continue;
            values.clear();
            for (const std::string& tag : tags_) {
                std::string start = "<" + tag + ">";
                std::size_t from = band.find(start);
                std::size_t to = band.find("</" + tag + ">");
                values.push_back(from == std::string::npos || to == std::string::npos
                                     ? "(missing)"
                                     : band.substr(from + start.size(), to - from - start.size()));
            }
            return true;
        }
        return false;
    }

  private:
    std::ifstream in_;
    std::vector<std::string> tags_;
};

// The same figures from the statement's CSV (after party and product; product
// codes hold no comma or quote, the party is a number).
bool nextCsvFigures(std::ifstream& in, std::size_t count, std::vector<std::string>& values) {
    std::string line;
    if (!std::getline(in, line))
        return false;
    values.clear();
    std::size_t start = 0;
    for (std::size_t i = 0, cell = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == ',') {
            if (cell >= 2 && values.size() < count)
                values.push_back(line.substr(start, i - start));
            ++cell;
            start = i + 1;
        }
    return true;
}

// Lines that differ, as a count (0: the same figures in the same order).
long differences(const std::string& xml, const std::string& csv, bool cost) {
    const std::size_t count = cost ? 12 : 10;
    XmlDetails report(xml, cost);
    std::ifstream bound(csv);
    std::vector<std::string> printed, plain;
    long differing = 0, line = 0;
    for (;;) {
        bool more = report.next(printed);
        bool moreBound = nextCsvFigures(bound, count, plain);
        if (!more && !moreBound)
            break;
        ++line;
        bool same = more && moreBound && plain.size() == count;
        for (std::size_t k = 0; same && k < count; ++k)
            same = sameFigure(printed[k], plain[k]);
        if (!same) {
            if (differing == 0)
                std::printf("\n    first difference at detail line %ld", line);
            ++differing;
        }
    }
    return line == 0 ? 1 : differing;
}

struct Options {
    std::string db, keep, only, before;
    int rounds = 1;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    // `make bench` passes these on from the environment.
    if (const char* env = std::getenv("SA_BENCH_BEFORE"))
        o.before = env;
    if (const char* env = std::getenv("SA_BENCH_ROUNDS"))
        o.rounds = std::max(1, std::atoi(env));
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--db")
            o.db = argv[i + 1];
        else if (option == "--keep")
            o.keep = argv[i + 1];
        else if (option == "--only")
            o.only = argv[i + 1];
        else if (option == "--before")
            o.before = argv[i + 1];
        else if (option == "--rounds")
            o.rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string dir = o.keep;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "sa-bench-reports-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "bench_reports: no temporary folder\n");
            return 2;
        }
        dir = pattern;
    }
    fs::create_directories(dir);
    // An empty settings file of the run's own: --ini must name one that exists,
    // and the user's settings stay out of the runs.
    if (!fs::exists(dir + "/SA.INI"))
        std::ofstream(dir + "/SA.INI").flush();
    const std::string sa = std::string(SA_BINARY_DIR) + "/bin/sa";
    const std::string before = o.before.empty() ? "" : o.before + "/bin/sa";
    long differing = 0;
    try {
        if (o.db.empty()) {
            o.db = dir + "/posted.db";
            if (!fs::exists(o.db)) {
                std::printf("making and posting the large sample company in %s\n", dir.c_str());
                bench::mustRun(
                    {sa, "sample", "--size", "large", "--seed", "1", "--dir", dir + "/csv"});
                for (const char* table : kTables)
                    bench::mustRun(
                        {sa, "--db", o.db, "import", table, dir + "/csv/" + table + ".csv"});
                bench::mustRun({sa, "--db", o.db, "update", "--yes"});
            }
        }
        std::printf("reports bench: %s, %d round(s), times are the least of the rounds\n",
                    o.db.c_str(), o.rounds);
        for (const Report& r : kReports) {
            if (!o.only.empty() && o.only != r.name)
                continue;
            const std::string csv = dir + "/" + r.name + "-bound.csv";
            Spread bound;
            for (int round = 0; round < o.rounds; ++round)
                bound.add(bench::mustRun(
                    {"sqlite3", "-readonly", "-bail", "-csv", o.db, statement(r)}, csv));
            std::printf(
                "%s: bound, one sqlite3 statement to CSV %.3f s (%.3f-%.3f), peak %.1f MiB\n",
                r.name, bound.least, bound.least, bound.most, bound.peakMiB);
            struct Binary {
                const char* label;
                std::string path;
                double text = 0;
            };
            std::vector<Binary> binaries = {{"now", sa}};
            if (!before.empty())
                binaries.push_back({"before", before});
            for (const Format& f : kFormats) {
                for (Binary& b : binaries) {
                    const std::string out = dir + "/" + r.name + "-" + b.label + f.extension;
                    Spread run;
                    for (int round = 0; round < o.rounds; ++round)
                        run.add(bench::mustRun({b.path, "--db", o.db, "--ini", dir + "/SA.INI",
                                                "--today", "2026-06-30", "report", r.name,
                                                "--format", f.name, "--out", out}));
                    std::printf("  %-4s %-6s %8.3f s (%.3f-%.3f)  ratio to bound %5.2f", f.name,
                                b.label, run.least, run.least, run.most, run.least / bound.least);
                    if (std::string(f.name) == "text")
                        b.text = run.least;
                    if (std::string(f.name) == "pdf" && b.text > 0)
                        std::printf("  to text %5.2f (target 2)", run.least / b.text);
                    else
                        std::printf("  (target 1.5)          ");
                    std::printf("  peak %6.1f MiB", run.peakMiB);
                    if (std::string(f.name) == "xml") {
                        long diff = differences(out, csv, r.cost);
                        differing += diff;
                        std::printf("  figures %s", diff == 0 ? "equal" : "DIFFER");
                        if (diff)
                            std::printf(" (%ld lines)", diff);
                    }
                    std::printf("\n");
                    if (o.keep.empty())
                        fs::remove(out);
                }
            }
        }
        if (o.keep.empty())
            fs::remove_all(dir);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_reports: %s\n", error.what());
        return 2;
    }
    if (differing != 0) {
        std::printf("the bound's figures differ from the report's\n");
        return 1;
    }
    return 0;
}
