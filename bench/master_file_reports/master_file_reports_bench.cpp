// The customer summary, item sales summary and customer monthly reports on
// the large sample company. The bound is measured outside SA in the same
// run: one SQL statement on the raw SQLite C API giving the report's
// detail rows, each written as a CSV line; the rows are checked equal to
// the lines the report printed. Targets: CSV, text and XML within 1.5x of
// that bound, PDF within 2x of the same report's text.
//
//   bench_master_file_reports [--keep DIR]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/company.h"
#include "platform/core/ini.h"
#include "platform/window/batch.h"
#include "reports/rpt_customer_monthly.h"
#include "reports/rpt_customer_summary.h"
#include "reports/rpt_item_sales_summary.h"

namespace {

using namespace sa;
using namespace sa::reports;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 3;  // the best of three, for each figure

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void runSa(const std::string& args) {
    std::string command = std::string(SA_BINARY_DIR) + "/bin/sa " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hundredths as the pictures print them without grouping: "-12.05".
std::string money(sqlite3_int64 hundredths) {
    char text[40];
    sqlite3_int64 whole = hundredths / 100, cents = hundredths % 100;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                  static_cast<long long>(whole < 0 ? -whole : whole),
                  static_cast<long long>(cents < 0 ? -cents : cents));
    return text;
}

struct Report {
    const char* name;
    std::unique_ptr<ReportUnit> (*make)();
    std::string sql;       // the detail rows, in the report's order
    const char* keyTag;    // the XML tags the rows are checked on
    const char* valueTag;  // a money column, or a text column
    bool valueIsMoney;
};

std::string sumOf(const char* measure) {
    std::string sum;
    for (int p = 1; p <= 12; ++p) {
        char column[24];
        std::snprintf(column, sizeof column, "%s%s_P%02d", p > 1 ? "+" : "", measure, p);
        sum += column;
    }
    return sum;
}

std::string columnsOf(const char* measure) {
    std::string list;
    for (int p = 1; p <= 12; ++p) {
        char column[24];
        std::snprintf(column, sizeof column, ",%s_P%02d", measure, p);
        list += column;
    }
    return list;
}

std::vector<Report> reportsFor(int period) {
    char month[16];
    std::snprintf(month, sizeof month, "NET_P%02d", period >= 1 && period <= 12 ? period : 1);
    std::vector<Report> list;
    list.push_back(
        {"customer-summary", [] { return std::unique_ptr<ReportUnit>(new CustomerSummary); },
         "SELECT CUSNO,NAME,ALPHA,MTDQTY," + std::string(month) + ",YTDQTY," + sumOf("NET") +
             " FROM CUSTOMER WHERE YTDAMT<>0 ORDER BY CGRCODE,ALPHA,ROW_ID",
         "CUS:CUSNO", "YtdCusAmount", true});
    list.push_back({"item-sales-summary",
                    [] { return std::unique_ptr<ReportUnit>(new ItemSalesSummary); },
                    "SELECT PROCODE,LONGDESC,MTDQTY_SALES,MTDAMT_SALES,YTDQTY_SALES,YTDAMT_SALES"
                    " FROM PRODUCT WHERE PROCODE>='' AND PROCODE<='ZZZZZZZZZZ'"
                    " AND YTDQTY_SALES<>0 ORDER BY PROCODE",
                    "PRO:PROCODE", "PRO:YTDAMT_SALES", true});
    list.push_back({"customer-monthly",
                    [] { return std::unique_ptr<ReportUnit>(new CustomerMonthly); },
                    "SELECT CUSNO,NAME,ALPHA" + columnsOf("AMT") + ",YTDAMT" + columnsOf("LY_AMT") +
                        ",LYRAMT FROM CUSTOMER WHERE YTDAMT<>0 ORDER BY ALPHA,ROW_ID",
                    "CUS:CUSNO", "CUS:NAME", false});
    return list;
}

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
    auto t0 = Clock::now();
    std::FILE* file = std::fopen(out.c_str(), "w");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, report.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(handle)) + ": " + report.sql);
    int columns = sqlite3_column_count(stmt);
    bool itemReport = std::string(report.keyTag) == "PRO:PROCODE";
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
    std::fclose(file);
    rows.seconds = seconds(t0);
    sqlite3_close(handle);
    return rows;
}

// The detail lines the report printed, from its XML output.
std::vector<std::pair<std::string, std::string>> printedRows(const std::string& xml,
                                                             const Report& report) {
    std::vector<std::pair<std::string, std::string>> rows;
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
    window::BatchOptions options;
    options.presets["REPORT:Target"] = target;
    options.presets["REPORT:File"] = path;
    options.answers["Email this Report?"] = window::Button::No;
    options.messages = sink;
    window::BatchBackend face(options);
    window::setBackend(&face);
    auto t0 = Clock::now();
    ReportFrame frame(unit);
    frame.run();
    double taken = seconds(t0);
    window::setBackend(nullptr);
    std::fclose(sink);
    if (frame.summary().outcome != report::Outcome::Done)
        throw std::runtime_error(unit.spec().procedure + " did not finish");
    return taken;
}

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
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--keep")
            keep = argv[i + 1];
    }
    std::string dir = keep;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "sa-bench-master-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    fs::create_directories(dir);
    try {
        std::string db = dir + "/company.db";
        if (!fs::exists(db)) {
            std::printf("making the large sample company in %s\n", dir.c_str());
            std::fflush(stdout);
            runSa("sample --size large --seed 7 --dir " + dir + "/csv");
            for (const char* table : {"CONTROL", "CUSGROUP", "CUSTOMER", "PRODUCT"})
                runSa("--db " + db + " import " + table + " " + dir + "/csv/" + table + ".csv");
        }
        data::openCompany(db);
        IniClass settings(dir + "/SA.INI");
        setCurrentSettings(&settings);
        bool allWithin = true;
        for (const Report& report : reportsFor(controlPeriod())) {
            std::unique_ptr<ReportUnit> unit = report.make();
            Rows bound;
            for (int i = 0; i < kRepeats; ++i) {
                Rows rows = statement(db, report, dir + "/bound.csv");
                if (i == 0 || rows.seconds < bound.seconds)
                    bound = std::move(rows);
            }
            std::printf("%s: %zu rows, the statement alone %.4f s\n", report.name,
                        bound.checked.size(), bound.seconds);
            const std::pair<const char*, const char*> targets[] = {
                {"CSV", ".csv"}, {"Text", ".txt"}, {"XML", ".xml"}, {"PDF", ".pdf"}};
            double text = 0;
            for (const auto& [target, extension] : targets) {
                std::string path = dir + "/" + report.name + extension;
                double best = 0;
                for (int i = 0; i < kRepeats; ++i) {
                    double taken = wholeRun(*unit, target, path);
                    best = i == 0 ? taken : std::min(best, taken);
                }
                if (std::string(target) == "XML" &&
                    printedRows(readAll(path), report) != bound.checked)
                    throw std::runtime_error(std::string(report.name) +
                                             ": the report's lines differ from the statement's");
                bool pdf = std::string(target) == "PDF";
                double ratio = best / (pdf ? text : bound.seconds);
                double target_ = pdf ? 2.0 : 1.5;
                allWithin = allWithin && ratio <= target_;
                std::printf("  %-4s whole run %.4f s  ratio to %s: %.2f (target <= %.1f)\n", target,
                            best, pdf ? "its text" : "the statement", ratio, target_);
                std::fflush(stdout);
                if (std::string(target) == "Text")
                    text = best;
            }
        }
        setCurrentSettings(nullptr);
        data::closeThreadConnection();
        if (keep.empty())
            fs::remove_all(dir);
        return allWithin ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_master_file_reports: %s\n", error.what());
        return 2;
    }
}
