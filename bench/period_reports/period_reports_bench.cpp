// The five period analysis reports on the posted large sample company, to
// PDF and XML, each beside a bound measured in the same run: a bare scan of
// the report's view plus the engine alone printing the same lines from
// values prepared beforehand. Target: a whole run within 2x of that bound.
//
//   bench_period_reports [--db POSTED.db] [--keep DIR] [--only NAME]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "reports/rpt_product_purchases_analysis.h"
#include "reports/rpt_product_sales_analysis.h"
#include "reports/rpt_product_sales_summary.h"
#include "reports/rpt_supplier_analysis.h"

namespace {

using namespace sa;
using namespace sa::reports;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sample tables, each imported from the CSV file of the same name before the company is
// posted.
const char* const kTables[] = {"CONTROL",  "CUSGROUP", "SUPGROUP", "PROGROUP",
                               "CUSTOMER", "SUPPLIER", "PRODUCT",  "INHEAD",
                               "INLINE",   "SUPPHEAD", "SUPPLINE"};

// Output is discarded, so failure is known only by the exit status; the exception then names the
// command that failed.
void runSa(const std::string& args) {
    std::string command = std::string(SA_BINARY_DIR) + "/bin/sa " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A report's command name with its unit. The name also selects it for --only and forms the output
// file's name.
struct Named {
    const char* name;
    std::unique_ptr<ReportUnit> unit;
};

// Filled by push_back because a unique_ptr can only be moved, and the elements of an initializer
// list cannot be moved from.
std::vector<Named> units() {
    std::vector<Named> list;
    list.push_back({"customer-analysis", std::make_unique<CustomerAnalysis>()});
    list.push_back({"supplier-analysis", std::make_unique<SupplierAnalysis>()});
    list.push_back({"product-sales-analysis", std::make_unique<ProductSalesAnalysis>()});
    list.push_back({"product-purchase-analysis", std::make_unique<ProductPurchasesAnalysis>()});
    list.push_back({"product-sales-summary", std::make_unique<ProductSalesSummary>()});
    return list;
}

// Gathers the period and year that the scan, the engine-alone run and compute() share. The company
// must be open, and both files have to be in use before their buffers are read.
RunContext context() {
    data::FileUse files;
    files.use(data::file("CONTROL"));
    files.use(data::file("ANPERIOD"));
    data::Buffer& control = data::buffer("CONTROL");
    control.clear();
    if (control.next() != data::Result::Ok)
        throw std::runtime_error("the company has no control record");
    RunContext run;
    run.period = control.byteValue(data::field("CTL:PERIOD"));
    data::Buffer& anp = data::buffer("ANPERIOD");
    anp.clear();
    // position() is given only the key, so the value to look for has to be in the buffer first.
    // The order is clear, set, position, then next, and the record read last supplies the year.
    anp.setText(data::field("ANP:EOY"), "999999");
    anp.position(data::key("ANP:EOYD_KEY"));
    if (anp.next() != data::Result::Ok)
        throw std::runtime_error("the company has no analysis period: is it posted?");
    // Cut to six characters, the same length the view's filter compares.
    run.year = std::string(anp.text(data::field("ANP:EOY"))).substr(0, 6);
    return run;
}

// The view the frame reads for the whole default range.
data::ViewSpec viewOf(const ReportSpec& spec, const RunContext& run) {
    data::ViewSpec view;
    view.primary = data::file("ANALYSIS");
    view.order = data::key(spec.order);
    // The report's own joins are added, so the bare scan pays for reading the joined files too.
    for (const auto& join : spec.joins)
        view.joins.push_back(data::field(join));
    data::FieldId range = data::field(spec.rangeField);
    view.filter.push_back(data::equals(data::field("ANS:EOY"), run.year, 6));
    // The bounds must suit the type of the range field: texts from empty to ten z's for products,
    // whole numbers from 0 to 999999 for the others. Both ends are included.
    if (spec.range == RangeKind::Product) {
        view.filter.push_back(data::atLeast(range, std::string()));
        view.filter.push_back(data::atMost(range, std::string("zzzzzzzzzz")));
    } else {
        view.filter.push_back(data::atLeast(range, std::int64_t{0}));
        view.filter.push_back(data::atMost(range, std::int64_t{999999}));
    }
    return view;
}

// Time and number of records for one pass over the view. The count can be higher than the printed
// lines, because compute() may turn a record down.
struct Scan {
    double seconds = 0;
    long rows = 0;
};

Scan bareScan(const ReportSpec& spec, const RunContext& run) {
    data::FileUse files;
    files.open(data::file("ANALYSIS"));
    data::View view(viewOf(spec, run));
    // The clock starts after the view is built, so only the reading is timed.
    auto t0 = Clock::now();
    Scan scan;
    while (view.next() == data::Result::Ok)
        ++scan.rows;
    scan.seconds = seconds(t0);
    return scan;
}

// Collects the time spent inside the engine, summed over the chunks and the finish, and the number
// of lines fed to it.
struct EngineAlone {
    double seconds = 0;
    long lines = 0;
};

// The engine fed chunk by chunk with lines computed beforehand: only the
// feeding and the output are timed.
EngineAlone engineAlone(ReportUnit& unit, const RunContext& run, report::Format format,
                        const std::string& path) {
    data::FileUse files;
    files.open(data::file("ANALYSIS"));
    files.use(data::file("CONTROL"));
    data::Buffer& control = data::buffer("CONTROL");
    control.clear();
    control.next();
    data::View view(viewOf(unit.spec(), run));
    auto generator = report::makeGenerator(format, path);
    report::Engine engine(unit.layout(), *generator, {.info = unit.spec().pdfInfo});
    // One record is reused for all lines. The company name and dates are set once, before start(),
    // and stay in it while compute() works on each record in turn.
    report::Record line = engine.record();
    line.set("CTL:CONAME", std::string(control.text(data::field("CTL:CONAME"))));
    line.setDate("CTL:EOMDATE", control.date(data::field("CTL:EOMDATE")));
    line.setDate("CTL:YEAREND", control.date(data::field("CTL:YEAREND")));
    unit.start(run, line);
    EngineAlone result;
    std::vector<report::Record> chunk;
    bool more = true;
    while (more) {
        chunk.clear();
        // The size is tested before the view is read, so a full chunk stops without taking a
        // record that would then be lost. Chunks of 4000 limit how many prepared lines are held at
        // once. At the end of the view, more turns false and the last chunk, perhaps empty, is
        // still fed.
        while (chunk.size() < 4000 && (more = view.next() == data::Result::Ok)) {
            // compute() is handed no record, so it has to follow directly on the next() that read
            // it. Where it returns false, no line is kept.
            if (unit.compute(run, line))
                chunk.push_back(line);
        }
        // Reading and computing are finished for this chunk before the clock starts; just the
        // feeding is added to the total.
        auto t0 = Clock::now();
        for (const auto& values : chunk)
            engine.detail(values);
        result.seconds += seconds(t0);
        result.lines += static_cast<long>(chunk.size());
    }
    // Finishing the output is the engine's work too, so it is timed and added as the last part.
    auto t0 = Clock::now();
    engine.finish();
    result.seconds += seconds(t0);
    return result;
}

// The time of a full run with the frame's own summary, from which the outcome is checked.
struct Whole {
    double seconds = 0;
    RunSummary summary;
};

// The procedure itself on the batch face, from "Proceed" to the file in place.
Whole wholeRun(ReportUnit& unit, const char* target, const std::string& path) {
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
    // Values in braces are evaluated from left to right, so the clock is read before the summary
    // is copied.
    Whole whole{seconds(t0), frame.summary()};
    window::setBackend(nullptr);
    std::fclose(sink);
    if (whole.summary.outcome != report::Outcome::Done)
        throw std::runtime_error(unit.spec().procedure + " did not finish");
    return whole;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db, keep, only;
    // Arguments are taken two at a time; a last option without its value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--db")
            db = argv[i + 1];
        else if (option == "--keep")
            keep = argv[i + 1];
        else if (option == "--only")
            only = argv[i + 1];
    }
    std::string dir = keep;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "sa-bench-reports-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    fs::create_directories(dir);
    try {
        // A database given with --db is used as it stands. Without one, a posted.db already in the
        // directory is used again, and the company is made only if there is none.
        if (db.empty()) {
            db = dir + "/posted.db";
            if (!fs::exists(db)) {
                std::printf("making and posting the large sample company in %s\n", dir.c_str());
                std::fflush(stdout);
                runSa("sample --size large --seed 7 --dir " + dir + "/csv");
                for (const char* table : kTables)
                    runSa("--db " + db + " import " + table + " " + dir + "/csv/" + table + ".csv");
                runSa("--db " + db + " update --yes");
            }
        }
        data::openCompany(db);
        IniClass settings(dir + "/SA.INI");
        setCurrentSettings(&settings);
        // This needs the open company, and its year and period then hold for all the reports
        // below.
        RunContext run = context();
        std::printf("period reports bench: %s, year %s, period %d\n", db.c_str(), run.year.c_str(),
                    run.period);
        bool allWithin = true;
        for (auto& [name, unit] : units()) {
            if (!only.empty() && only != name)
                continue;
            // The scan is measured once for each report and counts in the bound of both formats.
            Scan scan = bareScan(unit->spec(), run);
            std::printf("%s: %ld records in the view, bare scan %.3f s\n", name, scan.rows,
                        scan.seconds);
            const std::pair<const char*, report::Format> formats[] = {{"XML", report::Format::Xml},
                                                                      {"PDF", report::Format::Pdf}};
            for (const auto& [target, format] : formats) {
                std::string ext = format == report::Format::Xml ? ".xml" : ".pdf";
                EngineAlone engine = engineAlone(*unit, run, format, dir + "/engine" + ext);
                Whole whole = wholeRun(*unit, target, dir + "/" + name + ext);
                // With a scan of 0.5 s and an engine time of 1.0 s the bound is 1.5 s, and a whole
                // run may take up to 3.0 s. The time compute() needs is not in the bound, so it
                // has to fit in that margin.
                double bound = scan.seconds + engine.seconds;
                double ratio = whole.seconds / bound;
                allWithin = allWithin && ratio <= 2;
                std::printf(
                    "  %-4s %7ld lines  engine alone %7.3f s  whole run %7.3f s  "
                    "ratio to scan + engine: %.2f (target <= 2)\n",
                    target, engine.lines, engine.seconds, whole.seconds, ratio);
                std::fflush(stdout);
            }
        }
        // The settings object is local, so the shared pointer to it is cleared first. The
        // connection is closed before a temporary directory is removed.
        setCurrentSettings(nullptr);
        data::closeThreadConnection();
        if (keep.empty())
            fs::remove_all(dir);
        // A missed target gives status 1 after all the chosen reports have run; an error gives 2.
        return allWithin ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_period_reports: %s\n", error.what());
        return 2;
    }
}
