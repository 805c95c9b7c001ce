// `sa report NAME --format ...`: one report procedure on the batch face, its
// criteria and target preset from the options through the use variables the
// export table names.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/batch_presets.h"
#include "app/batch_run.h"
#include "app/command.h"
#include "app/module_host.h"
#include "platform/window/terminal.h"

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
    // The further options, by the name the export table gives them.
    std::map<std::string, std::string> further;
    std::vector<std::string> presets;
    bool email = false;
};

// The format of that name; the printer's when `printing`.
const SaFormat* findFormat(const SaReportCriteria& criteria, const std::string& name,
                           bool printing) {
    for (std::size_t i = 0; i < criteria.formatCount; ++i) {
        const SaFormat& format = criteria.formats[i];
        if (printing ? format.output == SA_OUTPUT_PRINTER : name == format.name)
            return &format;
    }
    return nullptr;
}

// The format whose file ending --out has (".txt" is text); null for none.
const SaFormat* formatOfPath(const SaReportCriteria& criteria, std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (char& c : path)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < criteria.formatCount; ++i) {
        const std::string ending = criteria.formats[i].extension;
        if (!ending.empty() && path.size() > ending.size() && path.ends_with(ending))
            return &criteria.formats[i];
    }
    return nullptr;
}

// "a, b or c".
std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

std::string formatList(const SaReportCriteria& criteria) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < criteria.formatCount; ++i) {
        if (criteria.formats[i].output != SA_OUTPUT_PRINTER)
            names.push_back(criteria.formats[i].name);
    }
    return listed(names);
}

// The further options the host offers; a report takes those its criteria list.
const char* const kFurtherOptions[][2] = {
    {"columns", "Which customers: A all, M with sales this month, Y with sales this year"},
    {"order", "The customers' order: A alpha code, C number"},
    {"choice", "The figures: amount, quantity or both"},
};

const SaReportOption* findOption(const SaReportCriteria& criteria, const std::string& name) {
    for (std::size_t i = 0; i < criteria.optionCount; ++i) {
        if (name == criteria.options[i].name)
            return &criteria.options[i];
    }
    return nullptr;
}

// An option the report has no field for is refused, not silently dropped;
// the rest are checked against what the report takes.
bool checkOptions(const SaExport& report, const ReportOptions& options) {
    const SaReportCriteria& criteria = *report.report;
    const char* shown = report.batchName ? report.batchName : report.name;
    auto refuse = [&](const char* option) {
        std::fprintf(stderr, "report: %s takes no %s\n", shown, option);
        return false;
    };
    if (!options.year.empty() && !criteria.year)
        return refuse("--year");
    if ((!options.from.empty() || !options.to.empty()) && !criteria.rangeStart)
        return refuse("--from or --to");
    for (const auto& [option, value] :
         {std::pair{"--from", &options.from}, std::pair{"--to", &options.to}}) {
        if (criteria.rangeWidth > 0 &&
            value->size() > static_cast<std::size_t>(criteria.rangeWidth)) {
            std::fprintf(stderr, "report: %s takes at most %d characters for %s\n", option,
                         criteria.rangeWidth, shown);
            return false;
        }
    }
    for (const auto& [name, value] : options.further) {
        const std::string option = "--" + name;
        const SaReportOption* known = findOption(criteria, name);
        if (!known)
            return refuse(option.c_str());
        std::vector<std::string> words;
        for (std::size_t i = 0; i < known->wordCount; ++i)
            words.emplace_back(known->words[i].word);
        if (!words.empty() && std::find(words.begin(), words.end(), value) == words.end()) {
            std::fprintf(stderr, "report: %s must be %s\n", option.c_str(), listed(words).c_str());
            return false;
        }
    }
    return true;
}

// What the further options preset: a word's preset, else the text as given.
void presetOptions(const SaReportCriteria& criteria, const ReportOptions& options,
                   window::BatchOptions& batch) {
    for (const auto& [name, value] : options.further) {
        const SaReportOption* known = findOption(criteria, name);
        std::string preset = value;
        for (std::size_t i = 0; i < known->wordCount; ++i) {
            if (value == known->words[i].word)
                preset = known->words[i].preset;
        }
        batch.presets[known->use] = preset;
    }
}

int runReport(const GlobalOptions& global, const ReportOptions& options) {
    ModuleHost host;
    const SaExport* report = host.find(options.name, SA_KIND_REPORT);
    if (!report || !report->report) {
        std::string known;
        for (const SaExport* r : host.ofKind(SA_KIND_REPORT))
            known += std::string(known.empty() ? "" : ", ") + (r->batchName ? r->batchName : "") +
                     " (" + r->name + ")";
        std::fprintf(stderr, "report: no report named %s (known: %s)\n", options.name.c_str(),
                     known.c_str());
        return kExitBadArguments;
    }
    if (!checkOptions(*report, options))
        return kExitBadArguments;
    const SaReportCriteria& criteria = *report->report;
    const bool printing = !options.printTo.empty();
    const SaFormat* format = findFormat(criteria, options.format, printing);
    if (!printing && !options.out.empty()) {
        const SaFormat* named = formatOfPath(criteria, options.out);
        if (options.format.empty()) {
            format = named;
        } else if (named && format && named != format) {
            std::fprintf(stderr, "report: --out %s is a %s file, but --format is %s\n",
                         options.out.c_str(), named->name, format->name);
            return kExitBadArguments;
        }
    }
    if (!format) {
        std::fprintf(stderr, "report: --format must be %s (or give --print-to QUEUE)\n",
                     formatList(criteria).c_str());
        return kExitBadArguments;
    }
    window::BatchOptions batch = batchOptions(global);
    batch.presets[criteria.target] = format->name;
    if (printing)
        batch.presets[criteria.queue] = options.printTo;
    if (printing && criteria.device)
        batch.presets[criteria.device] = criteria.deviceDirect;
    if (!options.out.empty())
        batch.presets[criteria.file] = options.out;
    if (!options.year.empty())
        batch.presets[criteria.year] = options.year;
    if (!options.from.empty())
        batch.presets[criteria.rangeStart] = options.from;
    if (!options.to.empty())
        batch.presets[criteria.rangeEnd] = options.to;
    presetOptions(criteria, options, batch);
    if (!addPresets(options.presets, batch))
        return kExitBadArguments;
    batch.answers[criteria.mailQuestion] = options.email ? window::Button::Yes : window::Button::No;

    window::TerminalBackend face(batch, {.ask = false, .showProgress = progressOnTerminal()});
    return runBatch("report", host, global, face, report->name);
}

void setupReport(CLI::App& root, Invocation& invocation) {
    static ReportOptions options;
    auto* report = root.add_subcommand("report", "Write one report in batch");
    report
        ->add_option("name", options.name,
                     "The report's short name or export name (`sa run --list` shows them)")
        ->required();
    report->add_option("--format", options.format,
                       "The output format (an unknown one lists the report's formats); default: "
                       "the one --out's extension names");
    report->add_option("--out", options.out,
                       "The file (or folder, for a format that writes pages); default: the "
                       "document folder, the report's name and today's date");
    report->add_option("--year", options.year, "The analysis year, YYYYMM (default: the latest)");
    report->add_option("--from", options.from, "The first customer (supplier, product)");
    report->add_option("--to", options.to, "The last customer (supplier, product)");
    report->add_option("--print-to", options.printTo, "Print on this CUPS queue instead");
    for (const auto& [name, help] : kFurtherOptions) {
        const std::string key = name;
        report->add_option_function<std::string>(
            "--" + key, [key](const std::string& value) { options.further[key] = value; }, help);
    }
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
