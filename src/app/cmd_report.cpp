// `sa report NAME --format ...`: one report procedure on the batch face, its
// criteria and target preset from the options.
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_presets.h"
#include "app/command.h"
#include "app/module_host.h"
#include "app/report_names.h"
#include "platform/window/batch.h"

namespace sa::app {
namespace {

// An empty string means the option was not given; runReport then leaves out the matching preset,
// so the field keeps what the procedure itself puts there.
struct ReportOptions {
    std::string name;
    std::string format;
    std::string out;
    std::string year;
    std::string from;
    std::string to;
    std::string printTo;
    std::vector<std::string> presets;
    bool email = false;
};

// The target dialog's names of the formats.
const char* targetName(const std::string& format) {
    // The match is exact and in lower case: "xlsx" gives "XLSX", while "Xlsx" falls through to
    // nullptr and runReport refuses it. "print" chooses the printer without presetting a queue.
    static const std::pair<const char*, const char*> names[] = {
        {"pdf", "PDF"},   {"html", "HTML"}, {"xml", "XML"}, {"text", "Text"},
        {"xlsx", "XLSX"}, {"csv", "CSV"},   {"png", "PNG"}, {"print", "Printer"}};
    for (const auto& [option, target] : names) {
        if (format == option)
            return target;
    }
    return nullptr;
}

int runReport(const GlobalOptions& global, const ReportOptions& options) {
    const ReportName* report = findReport(options.name);
    if (!report) {
        // Builds the list for the message, both names of each report, with the comma placed before
        // every entry but the first.
        std::string known;
        for (const auto& r : reportNames())
            known +=
                std::string(known.empty() ? "" : ", ") + r.shortName + " (" + r.procedure + ")";
        std::fprintf(stderr, "report: no report named %s (known: %s)\n", options.name.c_str(),
                     known.c_str());
        return kExitBadArguments;
    }
    window::BatchOptions batch;
    // --print-to wins over --format, which is then not even checked, so a queue alone is enough.
    if (!options.printTo.empty()) {
        batch.presets["REPORT:Target"] = "Printer";
        batch.presets["REPORT:Queue"] = options.printTo;
    } else {
        const char* target = targetName(options.format);
        if (!target) {
            std::fprintf(stderr,
                         "report: --format must be pdf, html, xml, text, xlsx, csv or png "
                         "(or give --print-to QUEUE)\n");
            return kExitBadArguments;
        }
        batch.presets["REPORT:Target"] = target;
    }
    if (!options.out.empty())
        batch.presets["REPORT:File"] = options.out;
    if (!options.year.empty())
        batch.presets["LOC:Period"] = options.year;
    // The range fields differ from report to report, by customer, supplier or product, so their
    // names come from the ReportName entry and not from a fixed key.
    if (!options.from.empty())
        batch.presets[report->rangeStart] = options.from;
    if (!options.to.empty())
        batch.presets[report->rangeEnd] = options.to;
    // Comes after the named options have filled the batch, and before the module is loaded, so a
    // bad --set costs no start of the host.
    if (!addPresets(options.presets, batch))
        return kExitBadArguments;
    // The key is the text of the question, so it has to change together with the report's wording.
    // The answer is set either way: without --email it is No.
    batch.answers["Email this Report?"] = options.email ? window::Button::Yes : window::Button::No;

    ModuleHost host;
    // The name was valid for findReport, so a module without the procedure is an error of the
    // installation and not of the arguments, hence kExitError.
    if (!host.procedure(report->procedure)) {
        std::fprintf(stderr, "report: the module exports no %s\n", report->procedure);
        return kExitError;
    }
    // The batch must be complete here, as the backend is built from it. After the run the exit
    // status is taken from this same face, which is why it outlives runToEnd.
    window::BatchBackend face(batch);
    host.runToEnd(global, face, report->procedure);
    return batchStatus(face);
}

void setupReport(CLI::App& root, Invocation& invocation) {
    // Static, since the stored run function reads it long after this setup has returned.
    static ReportOptions options;
    auto* report = root.add_subcommand("report", "Write one report in batch");
    report->add_option("name", options.name, "customer-analysis or RPT_CUSTOMERANALYSIS")
        ->required();
    report->add_option("--format", options.format, "pdf, html, xml, text, xlsx, csv or png");
    report->add_option("--out", options.out,
                       "The file (or folder, for html and png); default: the document folder, "
                       "the report's name and today's date");
    report->add_option("--year", options.year, "The analysis year, YYYYMM (default: the latest)");
    report->add_option("--from", options.from, "The first customer (supplier, product)");
    report->add_option("--to", options.to, "The last customer (supplier, product)");
    report->add_option("--print-to", options.printTo, "Print on this CUPS queue instead");
    report->add_option("--set", options.presets, "Preset a field by its use variable: NAME=VALUE");
    report->add_flag("--email", options.email,
                     "Mail what the run wrote through the [Email] settings");
    report->callback([&invocation] {
        invocation.run = [&invocation] { return runReport(invocation.global, options); };
    });
}

}  // namespace

SA_COMMAND(500, setupReport);

}  // namespace sa::app
