// `sa report NAME --format ...`: one report procedure on the batch face, its
// criteria and target preset from the options.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/batch_presets.h"
#include "app/command.h"
#include "app/module_host.h"
#include "app/report_names.h"
#include "platform/window/batch.h"

namespace sa::app {
namespace {

struct ReportOptions {
    std::string name;
    std::string format;
    std::string out;
    std::string year;
    std::string from;
    std::string to;
    std::string printTo;
    std::string columns;
    std::string order;
    std::string choice;
    std::vector<std::string> presets;
    bool email = false;
};

// The target dialog's names of the formats.
const char* targetName(const std::string& format) {
    static const std::pair<const char*, const char*> names[] = {
        {"pdf", "PDF"},   {"html", "HTML"}, {"xml", "XML"}, {"text", "Text"},
        {"xlsx", "XLSX"}, {"csv", "CSV"},   {"png", "PNG"}, {"print", "Printer"}};
    for (const auto& [option, target] : names) {
        if (format == option)
            return target;
    }
    return nullptr;
}

bool oneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed) {
        if (value == a)
            return true;
    }
    return false;
}

// An option the report has no field for is refused, not silently dropped.
bool checkOptions(const ReportName& report, const ReportOptions& options) {
    auto refuse = [&](const char* option) {
        std::fprintf(stderr, "report: %s takes no %s\n", report.shortName, option);
        return false;
    };
    if (!options.year.empty() && !report.year)
        return refuse("--year");
    if ((!options.from.empty() || !options.to.empty()) && report.rangeStart == nullptr)
        return refuse("--from or --to");
    if ((!options.columns.empty() || !options.order.empty()) && !report.selection)
        return refuse("--columns or --order");
    if (!options.columns.empty() && !oneOf(options.columns, {"A", "M", "Y"})) {
        std::fprintf(stderr, "report: --columns must be A, M or Y\n");
        return false;
    }
    if (!options.order.empty() && !oneOf(options.order, {"A", "C"})) {
        std::fprintf(stderr, "report: --order must be A or C\n");
        return false;
    }
    if (!options.choice.empty() && !report.choice)
        return refuse("--choice");
    if (!options.choice.empty() && !oneOf(options.choice, {"amount", "quantity", "both"})) {
        std::fprintf(stderr, "report: --choice must be amount, quantity or both\n");
        return false;
    }
    for (const auto& [option, value] :
         {std::pair{"--from", &options.from}, {"--to", &options.to}}) {
        if (report.rangeWidth > 0 && value->size() > static_cast<std::size_t>(report.rangeWidth)) {
            std::fprintf(stderr, "report: %s takes at most %d characters for %s\n", option,
                         report.rangeWidth, report.shortName);
            return false;
        }
    }
    return true;
}

int runReport(const GlobalOptions& global, const ReportOptions& options) {
    const ReportName* report = findReport(options.name);
    if (!report) {
        std::string known;
        for (const auto& r : reportNames())
            known +=
                std::string(known.empty() ? "" : ", ") + r.shortName + " (" + r.procedure + ")";
        std::fprintf(stderr, "report: no report named %s (known: %s)\n", options.name.c_str(),
                     known.c_str());
        return kExitBadArguments;
    }
    if (!checkOptions(*report, options))
        return kExitBadArguments;
    window::BatchOptions batch;
    if (!options.printTo.empty()) {
        batch.presets["REPORT:Target"] = "Printer";
        batch.presets["REPORT:Queue"] = options.printTo;
        batch.presets["RPT:SELDEVICE"] = "Printer";  // no preview where there is a choice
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
        batch.presets[report->yearUse] = options.year;
    if (!options.from.empty())
        batch.presets[report->rangeStart] = options.from;
    if (!options.to.empty())
        batch.presets[report->rangeEnd] = options.to;
    if (!options.columns.empty())
        batch.presets["RPT:COLUMNS"] = options.columns;
    if (!options.order.empty())
        batch.presets["RPT:ORDER"] = options.order;
    if (!options.choice.empty())
        batch.presets["CHOICEQTYAMT"] = options.choice == "amount"     ? "1"
                                        : options.choice == "quantity" ? "2"
                                                                       : "3";
    if (!addPresets(options.presets, batch))
        return kExitBadArguments;
    batch.answers["Email this Report?"] = options.email ? window::Button::Yes : window::Button::No;

    ModuleHost host;
    if (!host.procedure(report->procedure)) {
        std::fprintf(stderr, "report: the module exports no %s\n", report->procedure);
        return kExitError;
    }
    window::BatchBackend face(batch);
    host.runToEnd(global, face, report->procedure);
    return face.failed() ? kExitError : kExitOk;
}

void setupReport(CLI::App& root, Invocation& invocation) {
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
    report->add_option("--columns", options.columns,
                       "Customers: A all, M with sales this month, Y with sales this year "
                       "(default A)");
    report->add_option("--choice", options.choice,
                       "Monthly analyses: amount, quantity or both (default amount)");
    report->add_option("--order", options.order,
                       "Customers in A alpha or C number order "
                       "(default A)");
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
