// The customer summary, item sales summary and customer monthly reports and
// the three monthly analyses on the posted large sample company. The bound
// is measured outside SA in the same run: one SQL statement on the raw
// SQLite C API giving the report's detail rows (and, for the monthly
// analyses, their group totals), each written as a CSV line; the rows are
// checked equal to the lines the report printed. Targets: CSV, text and XML
// within 1.5x of that bound, PDF within 2x of the same report's text.
//
//   bench_master_file_reports [--keep DIR] [--only NAME]
//
// With SA_BENCH_BEFORE=OLD_BUILD_DIR, each report's text and PDF are also
// written by whole `sa` processes of this build and the older one, side by
// side, with each one's PDF-to-text ratio and peak memory. SA_BENCH_ROUNDS=N
// takes each figure as the least of N runs instead of three.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/child.h"
#include "data/company.h"
#include "platform/core/ini.h"
#include "platform/window/batch.h"
#include "reports/rpt_customer_monthly.h"
#include "reports/rpt_customer_product_monthly.h"
#include "reports/rpt_customer_summary.h"
#include "reports/rpt_item_sales_summary.h"
#include "reports/rpt_product_customer_monthly.h"
#include "reports/rpt_supplier_product_monthly.h"

namespace {

using namespace sa;
using namespace sa::reports;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The best of this many runs for each figure, the bounds' too; three unless
// SA_BENCH_ROUNDS says otherwise.
int repeats = 3;

// Elapsed time comes from the steady clock, so a change of the system time during a run cannot
// bend a figure.
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The child's output is thrown away, so the exit status is the only sign of failure; any status
// but zero raises an exception that carries the full command line.
void runSa(const std::string& args) {
    std::string command = std::string(SA_BINARY_DIR) + "/bin/sa " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which then parses
// to no rows at all.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hundredths as the pictures print them without grouping: "-12.05".
std::string money(sqlite3_int64 hundredths) {
    char text[40];
    // Division truncates toward zero, so both parts carry the sign and are printed without it. The
    // minus is decided from the undivided amount: -1205 gives -12 and -5 and prints "-12.05",
    // while -5 gives whole 0 and still prints "-0.05".
    sqlite3_int64 whole = hundredths / 100, cents = hundredths % 100;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                  static_cast<long long>(whole < 0 ? -whole : whole),
                  static_cast<long long>(cents < 0 ? -cents : cents));
    return text;
}

// One report with the statement that bounds it. The SQL feeds statement(), the two tags tell
// printedRows() where the same key and value stand in the XML, and the two lists of pairs must
// come out equal. The first selected column must be the key, and the value's column index is fixed
// in statement(), so a change to a select list has to be carried over there.
struct Report {
    const char* name;
    // A plain function pointer is enough because the lambdas given to it capture nothing; main()
    // calls it only for a report that is really run.
    std::unique_ptr<ReportUnit> (*make)();
    std::string sql;       // the detail rows, in the report's order
    const char* keyTag;    // the XML tags the rows are checked on
    const char* valueTag;  // a money column, or a text column
    bool valueIsMoney;
};

// Builds one SQL expression over the twelve period columns: "NET" gives NET_P01+NET_P02 and so on
// up to NET_P12. The plus is left off the first term. A measure may carry a table alias, as
// "a.AMT" does.
std::string sumOf(const char* measure) {
    std::string sum;
    for (int p = 1; p <= 12; ++p) {
        char column[24];
        std::snprintf(column, sizeof column, "%s%s_P%02d", p > 1 ? "+" : "", measure, p);
        sum += column;
    }
    return sum;
}

// Gives the twelve period columns as separate select items. Each one starts with a comma, the
// first too, so the list must follow at least one other column.
std::string columnsOf(const char* measure) {
    std::string list;
    for (int p = 1; p <= 12; ++p) {
        char column[24];
        std::snprintf(column, sizeof column, ",%s_P%02d", measure, p);
        list += column;
    }
    return list;
}

// The period picks which month's column is read: 3 selects NET_P03 and SALES_AMT_P03. A value
// outside 1 to 12 falls back to 1, since the tables are only addressed by P01 to P12 and another
// number would name an unknown column.
std::vector<Report> reportsFor(int period) {
    const int p = period >= 1 && period <= 12 ? period : 1;
    char month[16], salesMonth[24];
    std::snprintf(month, sizeof month, "NET_P%02d", p);
    std::snprintf(salesMonth, sizeof salesMonth, "SALES_AMT_P%02d", p);
    std::vector<Report> list;
    // Each row as the report's table has it: the customer's group and its
    // name (the group's key columns), the product's month and year sales
    // (what its shares are worked out from).
    list.push_back(
        {"customer-summary", [] { return std::unique_ptr<ReportUnit>(new CustomerSummary); },
         "SELECT CUSNO,NAME,ALPHA,MTDQTY," + std::string(month) + ",YTDQTY," + sumOf("NET") +
             ",c.CGRCODE,g.DESC FROM CUSTOMER c LEFT JOIN CUSGROUP g ON g.CGRCODE=c.CGRCODE"
             " WHERE YTDAMT<>0 ORDER BY c.CGRCODE,ALPHA,c.ROW_ID",
         "CUS:CUSNO", "YtdCusAmount", true});
    // PROCODE is both the key and the sort order here. The checked amount, YTDAMT_SALES, is column
    // 5 counted from zero, the index statement() uses for this report.
    list.push_back({"item-sales-summary",
                    [] { return std::unique_ptr<ReportUnit>(new ItemSalesSummary); },
                    "SELECT PROCODE,LONGDESC,MTDQTY_SALES,MTDAMT_SALES,YTDQTY_SALES,YTDAMT_SALES," +
                        std::string(salesMonth) + "," + sumOf("SALES_AMT") +
                        " FROM PRODUCT WHERE PROCODE>='' AND PROCODE<='ZZZZZZZZZZ'"
                        " AND YTDQTY_SALES<>0 ORDER BY PROCODE",
                    "PRO:PROCODE", "PRO:YTDAMT_SALES", true});
    // The checked value is the customer's name, not an amount, so printedRows() has to undo the
    // XML escapes before comparing. With the two sets of twelve columns this is the widest of the
    // three rows.
    list.push_back({"customer-monthly",
                    [] { return std::unique_ptr<ReportUnit>(new CustomerMonthly); },
                    "SELECT CUSNO,NAME,ALPHA" + columnsOf("AMT") + ",YTDAMT" + columnsOf("LY_AMT") +
                        ",LYRAMT FROM CUSTOMER WHERE YTDAMT<>0 ORDER BY ALPHA,ROW_ID",
                    "CUS:CUSNO", "CUS:NAME", false});
    return list;
}

// What one run of statement() yields: its time and the pairs that the report's XML is held
// against, in the order of the rows.
struct Rows {
    double seconds = 0;
    std::vector<std::pair<std::string, std::string>> checked;  // key, value per row
};

// The statement alone: every row stepped and written as one CSV line.
Rows statement(const std::string& db, const Report& report, const std::string& out) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + db);
    Rows rows;
    // The clock starts once the database is open, and it is read again after the output file is
    // closed but before the database is. Preparing, stepping, formatting and flushing the lines
    // all count towards the bound.
    auto t0 = Clock::now();
    std::FILE* file = std::fopen(out.c_str(), "w");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, report.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(handle)) + ": " + report.sql);
    int columns = sqlite3_column_count(stmt);
    bool itemReport = std::string(report.keyTag) == "PRO:PROCODE";
    // Zero-based index of the checked column in each select list: 5 is YTDAMT_SALES for the item
    // report, 6 is the sum of the twelve NET columns for the customer summary, and 1 is NAME for
    // the customer monthly report.
    int valueColumn = itemReport ? 5 : (report.valueIsMoney ? 6 : 1);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string key, value;
        for (int c = 0; c < columns; ++c) {
            std::string text;
            // Decimals are stored in hundredths; the first column is the key.
            if (c > 0 && sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                text = money(sqlite3_column_int64(stmt, c));
            else if (const unsigned char* raw = sqlite3_column_text(stmt, c))
                text = reinterpret_cast<const char*>(raw);
            std::fprintf(file, c ? ",\"%s\"" : "\"%s\"", text.c_str());
            if (c == 0)
                key = text;
            if (c == valueColumn)
                value = text;
        }
        std::fputc('\n', file);
        rows.checked.emplace_back(std::move(key), std::move(value));
    }
    sqlite3_finalize(stmt);
    // Closing the file flushes what is still buffered, so it has to come before the time is taken
    // or part of the writing would go uncounted.
    std::fclose(file);
    rows.seconds = seconds(t0);
    sqlite3_close(handle);
    return rows;
}

// The detail lines the report printed, from its XML output.
std::vector<std::pair<std::string, std::string>> printedRows(const std::string& xml,
                                                             const Report& report) {
    std::vector<std::pair<std::string, std::string>> rows;
    // [\s\S] is used because a dot does not match a line break in this regex grammar, and the lazy
    // *? ends each match at the nearest closing tag instead of running on to the last one in the
    // file.
    static const std::regex detail(R"(<Detail>([\s\S]*?)</Detail>)");
    std::regex key("<" + std::string(report.keyTag) + ">([^<]*)<");
    std::regex value("<" + std::string(report.valueTag) + ">([^<]*)<");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), detail);
         it != std::sregex_iterator(); ++it) {
        std::string band = (*it)[1];
        std::smatch k, v;
        std::regex_search(band, k, key);
        std::regex_search(band, v, value);
        std::string keyText = k[1], valueText = v[1];
        if (std::string(report.keyTag) == "CUS:CUSNO")
            keyText = std::to_string(std::stol(keyText));  // "001001" -> "1001"
        // Brings a printed amount to the form money() gives. Grouping and blanks are dropped and a
        // minus counts wherever it stands, so "1,234.50-" becomes "-1234.50". A field with no
        // digits at all is taken as "0.00".
        if (report.valueIsMoney) {
            bool negative = valueText.find('-') != std::string::npos;
            std::string digits;
            for (char c : valueText) {
                if ((c >= '0' && c <= '9') || c == '.')
                    digits += c;
            }
            valueText = digits.empty() ? "0.00" : (negative ? "-" : "") + digits;
        }
        if (!report.valueIsMoney) {
            for (const auto& [entity, plain] : {std::pair{"&amp;", "&"},
                                                {"&lt;", "<"},
                                                {"&gt;", ">"},
                                                {"&quot;", "\""},
                                                {"&apos;", "'"}}) {
                // The search goes on one past the character just put in, so an ampersand that came
                // out of "&amp;" is not taken as the start of another "&amp;".
                for (auto at = valueText.find(entity); at != std::string::npos;
                     at = valueText.find(entity, at + 1))
                    valueText.replace(at, std::string(entity).size(), plain);
            }
        }
        rows.emplace_back(std::move(keyText), std::move(valueText));
    }
    return rows;
}

// The procedure on the batch face, from the selection window to the file in place.
double wholeRun(ReportUnit& unit, const char* target, const std::string& path) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    // Everything the procedure would ask for is given beforehand: the target and file as presets,
    // and the e-mail question with No. Messages go to the null device.
    window::BatchOptions options;
    options.presets["REPORT:Target"] = target;
    options.presets["REPORT:File"] = path;
    options.answers["Email this Report?"] = window::Button::No;
    options.messages = sink;
    window::BatchBackend face(options);
    // The backend is set for the whole program and points at a local object, so it is put back to
    // null below before this function returns.
    window::setBackend(&face);
    // Building the frame is part of the measured time; setting up the batch backend is not.
    auto t0 = Clock::now();
    ReportFrame frame(unit);
    frame.run();
    double taken = seconds(t0);
    window::setBackend(nullptr);
    std::fclose(sink);
    // The outcome is looked at only after the clock has been read and the backend taken down. A
    // run that did not finish raises an exception, so its time never enters a figure.
    if (frame.summary().outcome != report::Outcome::Done)
        throw std::runtime_error(unit.spec().procedure + " did not finish");
    return taken;
}

// A monthly analysis: its rows with their group's totals, in print order.
struct Monthly {
    const char* name;
    // Only a reference is held, so the shape has to live as long as this entry and the
    // MonthlyAnalysis built from it.
    const MonthlyShape& shape;
    std::string sql;
    const char* groupTag;  // the group header's code
    const char* rowTag;    // the row's code
    // When true, the group code is the number and the row code is plain text; when false it is the
    // other way round. monthlyPrinted() strips leading zeros from whichever of the two is the
    // number.
    bool numberKeys;       // codes printed with leading zeros
};

// The year amounts are compared in whole units, so the statement's hundredths are rounded here:
// 150 gives "2" and -150 gives "-2". An amount that rounds to nothing, such as -49, gives "0"
// without a minus.
std::string wholeUnits(sqlite3_int64 hundredths) {
    sqlite3_int64 magnitude = hundredths < 0 ? -hundredths : hundredths;
    sqlite3_int64 units = (magnitude + 50) / 100;  // half away from zero
    return (hundredths < 0 && units != 0 ? "-" : "") + std::to_string(units);
}

// Assembles the statement whose column order monthlyStatement() relies on: group code, row code,
// the row's year amount, the group's year total, then the group's twelve period totals. The year
// stays open as parameter ?1. The arguments are pasted in as SQL text, so they must be literals or
// column names written in this program.
std::string monthlySql(const char* master, const char* masterKey, const char* masterOrder,
                       const char* joinRow, const char* rowKey, const char* type, const char* range,
                       const char* rowOrder) {
    // The year amount is worked out from the twelve periods and used three times: as the row's
    // value, inside the group's total, and in the test that drops rows whose year comes to zero.
    std::string ytd = "(" + sumOf("a.AMT") + ")";
    std::string sql = "SELECT m." + std::string(masterKey) + ",a." + rowKey + "," + ytd + ",SUM(" +
                      ytd + ") OVER (PARTITION BY m.ROW_ID)";
    for (int p = 1; p <= 12; ++p) {
        char column[48];
        std::snprintf(column, sizeof column, ",SUM(a.AMT_P%02d) OVER (PARTITION BY m.ROW_ID)", p);
        sql += column;
    }
    // Window sums are taken after WHERE, so a group's totals cover just the rows that are listed.
    // m.ROW_ID stands in the order before the row code, which keeps two masters with the same sort
    // value from mixing their rows; the last terms settle ties.
    sql += " FROM " + std::string(master) + " m JOIN ANALYSIS a ON " + joinRow +
           " WHERE a.EOY=?1 AND a.TYPE='" + type + "' AND " + ytd + "<>0 AND " + range +
           " ORDER BY " + masterOrder + ",m.ROW_ID," + rowOrder + ",a.EOY,a.TYPE,a.ROW_ID";
    return sql;
}

// The first analysis groups by product and lists numbered codes under it. The other two group by a
// numbered supplier or customer and list products, so their numberKeys flag is the opposite. Only
// the supplier one reads rows of type S.
std::vector<Monthly> monthlies() {
    return {
        {"product-customer-monthly", productCustomerMonthly(),
         monthlySql("PRODUCT", "PROCODE", "m.PROCODE", "a.PROCODE=m.PROCODE", "SUPCUSNO", "C",
                    "m.PROCODE>='' AND m.PROCODE<='zzzzzzzzzz'", "a.SUPCUSNO"),
         "PRO:PROCODE", "ANS:SUPCUSNO", false},
        {"supplier-product-monthly", supplierProductMonthly(),
         monthlySql("SUPPLIER", "SUPNO", "m.ALPHA", "a.SUPCUSNO=m.SUPNO", "PROCODE", "S",
                    "m.ALPHA>='' AND m.ALPHA<='ZZZZZ'", "a.PROCODE"),
         "SUP:SUPNO", "ANS:PROCODE", true},
        {"customer-product-monthly", customerProductMonthly(),
         monthlySql("CUSTOMER", "CUSNO", "m.ALPHA", "a.SUPCUSNO=m.CUSNO", "PROCODE", "C",
                    "m.ALPHA>='' AND m.ALPHA<='ZZZZZ'", "a.PROCODE"),
         "CUS:CUSNO", "ANS:PROCODE", true},
    };
}

// Both sides of the check fill this same form, monthlyStatement() from the database and
// monthlyPrinted() from the XML. Texts joined with bars let whole vectors be compared, order and
// count included.
struct Lines {
    double seconds = 0;
    std::vector<std::string> rows;    // group|row|year amount
    std::vector<std::string> groups;  // group|year total
};

// The statement alone, for a year: each row and its group's totals as one CSV line.
Lines monthlyStatement(const std::string& db, const Monthly& m, const std::string& year,
                       const std::string& out) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + db);
    Lines lines;
    auto t0 = Clock::now();
    std::FILE* file = std::fopen(out.c_str(), "w");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, m.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(handle)) + ": " + m.sql);
    // SQLITE_TRANSIENT makes SQLite keep its own copy of the year. The parameter must be bound
    // before the first step.
    sqlite3_bind_text(stmt, 1, year.c_str(), -1, SQLITE_TRANSIENT);
    int columns = sqlite3_column_count(stmt);
    std::string last;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // A NULL column comes back as a null pointer, which must not reach the string constructor,
        // so it is turned into an empty text.
        auto text = [&](int c) {
            const unsigned char* raw = sqlite3_column_text(stmt, c);
            return raw ? std::string(reinterpret_cast<const char*>(raw)) : std::string();
        };
        std::string group = text(0), row = text(1);
        std::fprintf(file, "\"%s\",\"%s\"", group.c_str(), row.c_str());
        for (int c = 2; c < columns; ++c)
            std::fprintf(file, ",%s", money(sqlite3_column_int64(stmt, c)).c_str());
        std::fputc('\n', file);
        lines.rows.push_back(group + "|" + row + "|" + wholeUnits(sqlite3_column_int64(stmt, 2)));
        // Each row repeats its group's totals, so the total is recorded once, when the code
        // differs from the row before. This works because the ORDER BY keeps a group's rows
        // together.
        if (group != last)
            lines.groups.push_back(group + "|" + wholeUnits(sqlite3_column_int64(stmt, 3)));
        last = group;
    }
    sqlite3_finalize(stmt);
    std::fclose(file);
    lines.seconds = seconds(t0);
    sqlite3_close(handle);
    return lines;
}

// What the report printed: its rows under their group headers, and the footers' year totals.
Lines monthlyPrinted(const std::string& xml, const Monthly& m) {
    Lines lines;
    // The \1 makes the closing tag match the one that was opened. One pattern for all three bands
    // makes the matches come in document order, which is what ties a detail line to the header
    // before it.
    static const std::regex band(R"(<(GroupHeader|AmountDetail|GroupFooter)>([\s\S]*?)</\1>)");
    auto valueOf = [](const std::string& inner, const std::string& tag) {
        std::smatch found;
        std::regex element("<" + tag + ">([^<]*)<");
        return std::regex_search(inner, found, element) ? std::string(found[1]) : std::string();
    };
    // Reduces a printed amount to the form of wholeUnits(): only digits are kept, with a minus in
    // front if one stands anywhere, so "1,234-" gives "-1234" and a blank field gives "0".
    auto amount = [](std::string text) {
        std::string digits;
        bool negative = false;
        for (char c : text) {
            if (c == '-')
                negative = true;
            else if (c >= '0' && c <= '9')
                digits += c;
        }
        return digits.empty() ? std::string("0") : (negative ? "-" : "") + digits;
    };
    // A number printed as "001001" becomes "1001", as the database gives it. An empty or
    // non-numeric code makes stol throw, which ends the benchmark as an error.
    auto plain = [](std::string code, bool number) {
        return number ? std::to_string(std::stol(code)) : code;
    };
    // The code from the latest group header is carried forward to the detail lines and the footer
    // that follow it.
    std::string group;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), band); it != std::sregex_iterator();
         ++it) {
        std::string kind = (*it)[1], inner = (*it)[2];
        if (kind == "GroupHeader") {
            group = plain(valueOf(inner, m.groupTag), m.numberKeys);
        } else if (kind == "AmountDetail") {
            lines.rows.push_back(group + "|" + plain(valueOf(inner, m.rowTag), !m.numberKeys) +
                                 "|" + amount(valueOf(inner, "YTD_AMT")));
        } else {
            lines.groups.push_back(group + "|" + amount(valueOf(inner, "YTD_AMT_TOTAL")));
        }
    }
    return lines;
}

// The year the monthly statements are bound to, as text.
std::string latestYear(const std::string& db) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT max(EOY) FROM ANPERIOD", -1, &stmt, nullptr);
    std::string year;
    // max() without GROUP BY returns one row even from an empty table, with NULL in it. The second
    // test catches that case and leaves the year empty.
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        year = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return year;
}

// The whole runs to CSV, text, XML and PDF, each the best of three, beside
// the bound; `matches` checks the XML. False when a ratio misses its target
// (shown in the summary, never a failure).
bool timeTargets(const char* name, ReportUnit& unit, const std::string& dir, double bound,
                 const std::function<bool(const std::string&)>& matches) {
    // The order matters: PDF is judged against the time of the text run, so Text has to come
    // before it.
    const std::pair<const char*, const char*> targets[] = {
        {"CSV", ".csv"}, {"Text", ".txt"}, {"XML", ".xml"}, {"PDF", ".pdf"}};
    bool within = true;
    double text = 0;
    for (const auto& [target, extension] : targets) {
        std::string path = dir + "/" + name + extension;
        double best = 0;
        for (int i = 0; i < repeats; ++i) {
            double taken = wholeRun(unit, target, path);
            // The first run is taken as it is, because the starting value of 0 would otherwise
            // always be the smaller one.
            best = i == 0 ? taken : std::min(best, taken);
        }
        // Checked once, on the file of the last round, since each round writes to the same path.
        // It is done outside the timed part, and a difference stops the benchmark.
        if (std::string(target) == "XML" && !matches(readAll(path)))
            throw std::runtime_error(std::string(name) +
                                     ": the report's lines differ from the statement's");
        bool pdf = std::string(target) == "PDF";
        // With a text run of 0.40 s, a PDF run of 0.70 s has the ratio 1.75 and is within 2.0. The
        // other three are divided by the statement's time and must stay within 1.5.
        double ratio = best / (pdf ? text : bound);
        double goal = pdf ? 2.0 : 1.5;
        within = within && ratio <= goal;
        std::printf("  %-4s whole run %.4f s  ratio to %s: %.2f (target <= %.1f)\n", target, best,
                    pdf ? "its text" : "the statement", ratio, goal);
        std::fflush(stdout);
        if (std::string(target) == "Text")
            text = best;
    }
    return within;
}

// Text and PDF of every report by whole processes of this build and `before`,
// the runs of the two interleaved so that both see the same load.
void sideBySide(const std::string& db, const std::string& dir, const std::string& before,
                const std::string& only) {
    const char* const names[] = {"customer-summary",         "item-sales-summary",
                                 "customer-monthly",         "product-customer-monthly",
                                 "supplier-product-monthly", "customer-product-monthly"};
    // Opening for append creates the settings file if there is none and leaves the contents of an
    // existing one alone. Both builds are then given the same file.
    std::ofstream(dir + "/SA.INI", std::ios::app).flush();
    // The figures of one build for one report; they start empty for each name in the list.
    struct Build {
        const char* label;
        std::string sa;
        bench::Spread text, pdf;
    };
    std::printf("whole processes, this build beside %s (best of %d)\n", before.c_str(), repeats);
    for (const char* name : names) {
        if (!only.empty() && only != name)
            continue;
        Build builds[] = {{"now", std::string(SA_BINARY_DIR) + "/bin/sa", {}, {}},
                          {"before", before + "/bin/sa", {}, {}}};
        // Each round runs text with both builds, then PDF with both. Three rounds make twelve
        // processes for a report.
        for (int i = 0; i < repeats; ++i)
            for (const char* format : {"text", "pdf"})
                for (Build& b : builds) {
                    // Both builds get the same database, settings and fixed day, so the build is
                    // all that differs. The label in the output name keeps one build from
                    // overwriting the other's file.
                    bench::ChildRun run =
                        bench::mustRun({b.sa, "--db", db, "--ini", dir + "/SA.INI", "--today",
                                        "2026-06-30", "report", name, "--format", format, "--out",
                                        dir + "/side-" + b.label + "." + format});
                    (std::string(format) == "pdf" ? b.pdf : b.text).add(run);
                }
        // The ratio divides the least PDF time by the least text time, which may come from
        // different rounds.
        for (const Build& b : builds)
            std::printf(
                "  %-24s %-6s text %7.3f s  PDF %7.3f s  PDF to text %5.2f (target 2)  "
                "peak text %5.1f MiB, PDF %5.1f MiB\n",
                name, b.label, b.text.least, b.pdf.least, b.pdf.least / b.text.least,
                b.text.peakMiB, b.pdf.peakMiB);
        std::fflush(stdout);
    }
}

// Reads the first CONTROL record through the data layer, so the company must already be open. The
// file is in use only until this function returns.
int controlPeriod() {
    data::FileUse files;
    files.use(data::file("CONTROL"));
    data::Buffer& control = data::buffer("CONTROL");
    control.clear();
    if (control.next() != data::Result::Ok)
        throw std::runtime_error("the company has no control record");
    return control.byteValue(data::field("CTL:PERIOD"));
}

}  // namespace

int main(int argc, char** argv) {
    std::string keep, only;
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one run behind
    // each figure.
    if (const char* env = std::getenv("SA_BENCH_ROUNDS"))
        repeats = std::max(1, std::atoi(env));
    // Options are read in pairs. An unknown name is passed over together with its value, and a
    // last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--keep")
            keep = argv[i + 1];
        else if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
    }
    std::string dir = keep;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "sa-bench-master-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    fs::create_directories(dir);
    try {
        std::string db = dir + "/posted.db";
        // A database left by an earlier run with the same --keep directory is used again, which
        // saves making and posting the company. A fixed size and seed give each new directory the
        // same request.
        if (!fs::exists(db)) {
            std::printf("making and posting the large sample company in %s\n", dir.c_str());
            std::fflush(stdout);
            runSa("sample --size large --seed 7 --dir " + dir + "/csv");
            for (const char* table :
                 {"CONTROL", "CUSGROUP", "SUPGROUP", "PROGROUP", "CUSTOMER", "SUPPLIER", "PRODUCT",
                  "INHEAD", "INLINE", "SUPPHEAD", "SUPPLINE"})
                runSa("--db " + db + " import " + table + " " + dir + "/csv/" + table + ".csv");
            runSa("--db " + db + " update --yes");
        }
        // First, while this program is small: a child started later would
        // inherit its size as the child's own peak.
        if (const char* before = std::getenv("SA_BENCH_BEFORE"))
            sideBySide(db, dir, before, only);
        data::openCompany(db);
        IniClass settings(dir + "/SA.INI");
        // The reports run with these settings in place. The pointer refers to a local object and
        // is set back to null before that object goes away.
        setCurrentSettings(&settings);
        bool allWithin = true;
        for (const Report& report : reportsFor(controlPeriod())) {
            if (!only.empty() && only != report.name)
                continue;
            // One unit serves all the whole runs of its report, for each of the four targets in
            // turn.
            std::unique_ptr<ReportUnit> unit = report.make();
            Rows bound;
            for (int i = 0; i < repeats; ++i) {
                Rows rows = statement(db, report, dir + "/bound.csv");
                // Keeps the rows along with the least time. The database is only read between
                // rounds, so it does not matter which round's rows stay.
                if (i == 0 || rows.seconds < bound.seconds)
                    bound = std::move(rows);
            }
            std::printf("%s: %zu rows, the statement alone %.4f s\n", report.name,
                        bound.checked.size(), bound.seconds);
            // &= evaluates its right side even when an earlier report has missed its target, so
            // the remaining reports are still run and checked. The comparison covers the keys, the
            // values, their order and their number.
            allWithin &= timeTargets(
                report.name, *unit, dir, bound.seconds,
                [&](const std::string& xml) { return printedRows(xml, report) == bound.checked; });
        }
        const std::string year = latestYear(db);
        for (const Monthly& m : monthlies()) {
            if (!only.empty() && only != m.name)
                continue;
            MonthlyAnalysis unit(m.shape);
            Lines bound;
            for (int i = 0; i < repeats; ++i) {
                Lines lines = monthlyStatement(db, m, year, dir + "/bound.csv");
                if (i == 0 || lines.seconds < bound.seconds)
                    bound = std::move(lines);
            }
            std::printf("%s: %zu rows in %zu groups, the statement alone %.4f s\n", m.name,
                        bound.rows.size(), bound.groups.size(), bound.seconds);
            allWithin &= timeTargets(m.name, unit, dir, bound.seconds, [&](const std::string& xml) {
                Lines printed = monthlyPrinted(xml, m);
                // The footers are compared as well as the rows, so a wrong group total fails the
                // check even when each line under it is right.
                return printed.rows == bound.rows && printed.groups == bound.groups;
            });
        }
        setCurrentSettings(nullptr);
        // The connection is closed before the directory that holds the database is removed.
        data::closeThreadConnection();
        if (keep.empty())
            fs::remove_all(dir);
        // Speed is shown, never failed on: only a differing result (thrown
        // above) makes the benchmark fail.
        if (!allWithin)
            std::printf("some ratios miss their targets (see above)\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_master_file_reports: %s\n", error.what());
        return 2;
    }
}
