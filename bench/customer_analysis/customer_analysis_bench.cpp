// The customer analysis of the posted large sample company to XML and PDF,
// beside a bound measured in the same run: a bare scan of the same view
// (the same joins and filter, nothing computed) plus the engine alone
// printing the same number of lines of the same layout from records
// computed beforehand. Target: the report within 2x of that bound.
//
//     bench_customer_analysis [--size large|medium] [--db COMPANY]
//
// Without --db the company is made, imported and posted in a temporary
// folder first (minutes for the large one); --db reuses a posted company.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/view.h"
#include "platform/core/ini.h"
#include "platform/report/engine.h"
#include "platform/report/outputs.h"
#include "platform/window/batch.h"
#include "reports/rpt_customer_analysis.h"

namespace {

namespace fs = std::filesystem;
using namespace sa;
using Clock = std::chrono::steady_clock;

// Each name serves twice in `main`: as the file `sa import` fills and as the base name of the csv
// it reads, such as CUSTOMER from csv/CUSTOMER.csv. The files are imported in this order.
const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                               "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                               "INLINE",   "SUPPHEAD", "SUPPLINE"};

// The command goes through the shell, which also discards its output, so a failure shows only as
// the exception. Any nonzero result throws, including the -1 `std::system` gives when it cannot
// start a child.
void runSa(const std::string& args) {
    std::string command = std::string(SA_BINARY_DIR) + "/bin/sa " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Linux reports the high-water mark of resident memory in kB. From "VmHWM:   204800 kB" the text
// after the colon is parsed; `stod` skips the blanks and stops before "kB", giving 204800 / 1024 =
// 200 MiB.
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    // Reached when there is no such line, as on a system without /proc.
    return 0;
}

// Positions at 999999, above any real year and month, and reads one record. This gives the latest
// period only as long as ANP:EOYD_KEY runs from high values to low.
std::string latestYear() {
    data::Buffer& anp = data::buffer("ANPERIOD");
    anp.clear();
    anp.setText(data::field("ANP:EOY"), "999999");
    anp.position(data::key("ANP:EOYD_KEY"));
    if (anp.next() != data::Result::Ok)
        throw std::runtime_error("the company has no analysis period");
    return std::string(anp.text(data::field("ANP:EOY"))).substr(0, 6);
}

// `bareScan` and `sampleRecords` both read through this specification, so the scan time and the
// records fed to the engine come from the same rows. Change the joins or the filter here when the
// report's own change, or the bound no longer describes the report's work.
data::ViewSpec viewSpec(const std::string& year) {
    data::ViewSpec spec;
    spec.primary = data::file("ANALYSIS");
    spec.order = data::key("ANS:SUPCUS_KEY");
    spec.joins = {data::field("CUS:CUSNO"), data::field("PRO:PROCODE")};
    spec.filter = {data::equals(data::field("ANS:EOY"), year, 6),
                   data::atLeast(data::field("CUS:CUSNO"), std::int64_t{0}),
                   data::atMost(data::field("CUS:CUSNO"), std::int64_t{999999})};
    return spec;
}

// The whole procedure on the batch face to `path`; returns the seconds.
double runReport(const std::string& target, const std::string& path, long& printed) {
    // The face writes its messages here, so the stream stays open until the procedure has ended
    // and the face is no longer the backend.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    // The presets fill in the output target and file, and the prepared answer declines the e-mail
    // question, so the procedure runs with nobody at the keyboard.
    window::BatchBackend face({.presets = {{"REPORT:Target", target}, {"REPORT:File", path}},
                               .answers = {{"Email this Report?", window::Button::No}},
                               .messages = quiet});
    window::setBackend(&face);
    auto t0 = Clock::now();
    reports::RunSummary summary = reports::runCustomerAnalysis();
    double s = seconds(t0);
    // `face` is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    window::setBackend(nullptr);
    std::fclose(quiet);
    // A report that stopped early would look fast, so its time is never returned.
    if (summary.outcome != report::Outcome::Done || face.failed())
        throw std::runtime_error("the report did not complete to " + path);
    printed = summary.printed;
    return s;
}

// The clock starts before the view is built, so opening it counts as well as reading it. `rows` is
// set afresh, whatever the caller passed.
double bareScan(const std::string& year, long& rows) {
    auto t0 = Clock::now();
    data::View view(viewSpec(year));
    rows = 0;
    while (view.next() == data::Result::Ok)
        ++rows;
    return seconds(t0);
}

// Records as the report computes them, kept for the engine alone.
std::vector<report::Record> sampleRecords(const std::string& year, std::size_t count) {
    reports::CustomerAnalysis unit;
    reports::RunContext run;
    run.period = data::buffer("CONTROL").byteValue(data::field("CTL:PERIOD"));
    run.year = year;
    std::vector<report::Record> records;
    data::View view(viewSpec(year));
    report::Record line;
    // The size is tested first, so no further row is read once enough records are held. A smaller
    // view simply gives fewer than `count`.
    while (records.size() < count && view.next() == data::Result::Ok) {
        // Rows for which `compute` returns false add no record, so `count` limits the records
        // kept, not the rows read.
        if (unit.compute(run, line))
            records.push_back(line);
    }
    return records;
}

// The engine alone: `lines` lines of the report's layout, the sample
// records over and over, each round under customer numbers of its own.
double engineAlone(report::Format format, const std::string& path,
                   std::vector<report::Record> records, long lines) {
    reports::CustomerAnalysis unit;
    // The clock covers creating the generator and, at the end, `finish`, because the report's own
    // time includes its output from start to end too.
    auto t0 = Clock::now();
    auto output = report::makeGenerator(format, path);
    report::Engine engine(unit.layout(), *output);
    // `i` counts lines across rounds and advances only in the inner loop, so `records` must not be
    // empty when `lines` is above 0. With 3 records and 5 lines, round 0 prints three, round 1
    // prints two, and the next test breaks out with `i` past the limit.
    for (long i = 0, round = 0; i < lines; ++round) {
        for (auto& record : records) {
            if (i++ >= lines)
                break;
            const report::Value* number = record.get("ANS:SUPCUSNO");
            Decimal base = number ? std::get<Decimal>(*number) : Decimal{};
            // The number is changed on a copy, so each round adds its offset to the original and
            // not to the previous round's result.
            report::Record copy = record;
            // The view's filter keeps customer numbers at or below 999999, so steps of a million
            // never overlap: customer 1234 becomes 2001234 in round 2.
            copy.set("ANS:SUPCUSNO", base + Decimal(round * 1000000));
            engine.detail(copy);
        }
    }
    engine.finish();
    return seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string size = "large";
    std::string db;
    // Options are read as pairs of name and value. An unknown name is skipped with its value, and
    // a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--size")
            size = argv[i + 1];
        else if (option == "--db")
            db = argv[i + 1];
    }
    try {
        std::string folder = (fs::temp_directory_path() / "sa-bench-ca-XXXXXX").string();
        // `mkdtemp` replaces the X's in place, so from here on `folder` holds the real name.
        if (mkdtemp(folder.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        if (db.empty()) {
            db = folder + "/company.db";
            std::printf("making the %s sample company in %s ...\n", size.c_str(), folder.c_str());
            runSa("sample --size " + size + " --seed 1 --dir " + folder + "/csv");
            for (const char* table : kTables)
                runSa("--db " + db + " import " + table + " " + folder + "/csv/" + table + ".csv");
            runSa("--db " + db + " update --yes");
        }
        data::openCompany(db);
        IniClass settings(folder + "/SA.INI");
        // Installs a pointer to a local object, which is why it is set back to null below, before
        // `settings` is destroyed.
        setCurrentSettings(&settings);
        std::string year = latestYear();

        long rows = 0;
        double scan = bareScan(year, rows);
        // At most 20000 records are held in memory; `engineAlone` repeats them to reach the
        // report's line count.
        auto records = sampleRecords(year, 20000);
        std::printf("customer analysis bench: %s, year %s, %ld rows in the view\n", db.c_str(),
                    year.c_str(), rows);
        std::printf("  bare scan of the view              %8.3f s\n", scan);
        struct Run {
            const char* name;
            const char* target;
            report::Format format;
            const char* file;
        };
        const Run runs[] = {{"xml", "XML", report::Format::Xml, "ca.xml"},
                            {"pdf", "PDF", report::Format::Pdf, "ca.pdf"}};
        for (const Run& r : runs) {
            long printed = 0;
            double report = runReport(r.target, folder + "/" + r.file, printed);
            // The engine prints as many lines as the report just did, into a file of its own such
            // as bound-ca.xml.
            double engine = engineAlone(r.format, folder + "/bound-" + r.file, records, printed);
            // The one scan time serves both formats. With a scan of 2 s and an engine time of 3 s
            // the bound is 5 s, and a report of 8 s shows a ratio of 1.60. A ratio above 2 is only
            // printed and does not change the exit status.
            double bound = scan + engine;
            std::printf("%s (%ld lines)\n", r.name, printed);
            std::printf("  engine alone                       %8.3f s\n", engine);
            std::printf("  bound: scan + engine               %8.3f s\n", bound);
            std::printf(
                "  report                             %8.3f s   ratio to bound: %.2f "
                "(target <= 2)\n",
                report, report / bound);
        }
        // This is the peak of the whole process, sample records included. Making the company ran
        // in separate `sa` processes and does not count.
        std::printf("peak memory %.1f MiB\n", peakMiB());
        setCurrentSettings(nullptr);
        // The company may lie inside `folder`, so its connection is closed before the folder is
        // removed.
        data::closeThreadConnection();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_customer_analysis: %s\n", error.what());
        return 1;
    }
    return 0;
}
