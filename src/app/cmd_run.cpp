// `sa run PROCEDURE`: any exported procedure on the batch face.
#include <strings.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>

#include "app/batch_presets.h"
#include "app/batch_run.h"
#include "app/command.h"
#include "app/module_host.h"
#include "platform/window/batch.h"

namespace sa::app {
namespace {

// The procedure may stay empty because --list works without one; runProcedure makes the check that
// the parser leaves out.
struct RunOptions {
    std::string procedure;
    std::string answersFile;
    std::vector<std::string> answers;
    std::vector<std::string> presets;
    std::vector<std::string> clicks;
    bool yes = false;
    bool list = false;
};

// "click=TASK" (any case): a task of a panel clicked by its text.
std::optional<std::string> clickOf(const std::string& line) {
    constexpr std::string_view kClick = "click=";
    // Using <= also turns away a bare "click=" with no task, which readAnswers then tries as an
    // answer. "Click=Totals" gives "Totals": the prefix matches in any case and the task keeps its
    // own.
    if (line.size() <= kClick.size() ||
        strncasecmp(line.c_str(), kClick.data(), kClick.size()) != 0)
        return std::nullopt;
    return line.substr(kClick.size());
}

// Lines TEXT=ANSWER, or click=TASK for a panel's task, in order; blank lines
// and lines starting with '#' are skipped.
bool readAnswers(const std::string& path, window::BatchOptions& batch) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "--answers: cannot read %s\n", path.c_str());
        return false;
    }
    std::string line;
    // Skipped lines are counted too, so the number in the message is the one an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // getline removes only the line feed; a file with Windows line ends would otherwise keep a
        // carriage return at the end of each answer or task.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The '#' must be the first character, and a line of spaces is not blank here: both go on
        // to be parsed.
        if (line.empty() || line[0] == '#')
            continue;
        // Tested before parseAnswer, because a click line has the same shape as TEXT=ANSWER.
        if (auto click = clickOf(line)) {
            batch.clicks.push_back(*click);
            continue;
        }
        auto answer = window::parseAnswer(line);
        if (!answer) {
            std::fprintf(stderr,
                         "%s:%d: not TEXT=ANSWER (Yes, No, Ok, Cancel, ...) or click=TASK: %s\n",
                         path.c_str(), number, line.c_str());
            return false;
        }
        // When a text occurs twice, the later line wins.
        batch.answers[answer->first] = answer->second;
    }
    return true;
}

int runProcedure(const GlobalOptions& global, const RunOptions& options) {
    window::BatchOptions batch = batchOptions(global);
    batch.yesToAll = options.yes;
    if (!options.answersFile.empty() && !readAnswers(options.answersFile, batch)) {
        return kExitBadArguments;
    }
    // These come after the file, so the command line overrides it: "Go on?=No" in the file and
    // --answer "Go on?=Yes" leave Yes.
    for (const auto& text : options.answers) {
        auto answer = window::parseAnswer(text);
        if (!answer) {
            std::fprintf(stderr, "--answer: not TEXT=ANSWER: %s\n", text.c_str());
            return kExitBadArguments;
        }
        batch.answers[answer->first] = answer->second;
    }
    // Clicks are a sequence and not a map, so nothing is replaced: with A and B in the file and
    // --click C the order is A, B, C.
    batch.clicks.insert(batch.clicks.end(), options.clicks.begin(), options.clicks.end());
    if (!addPresets(options.presets, batch))
        return kExitBadArguments;

    ModuleHost host;
    // Handled before the procedure is looked at, so a name given together with --list is ignored
    // and nothing is run. The table goes to stdout, while the errors go to stderr.
    if (options.list) {
        for (std::size_t i = 0; i < host.table().count; ++i) {
            const SaExport& entry = host.table().entries[i];
            // batchName may be null, and then neither it nor the space before it is printed.
            std::printf("%d %s%s%s\n", entry.ordinal, entry.name, entry.batchName ? " " : "",
                        entry.batchName ? entry.batchName : "");
        }
        return kExitOk;
    }
    if (options.procedure.empty()) {
        std::fprintf(stderr, "run: name a procedure (sa run --list shows them)\n");
        return kExitBadArguments;
    }
    // Checked here so that a mistyped name is answered with the names the module does export, and
    // with kExitBadArguments.
    if (!host.procedure(options.procedure)) {
        std::string known;
        for (const auto& name : host.procedures())
            known += (known.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "run: the module exports no procedure %s (it has: %s)\n",
                     options.procedure.c_str(), known.empty() ? "none yet" : known.c_str());
        return kExitBadArguments;
    }

    // Built last, when the answers, clicks and presets are all in the batch.
    window::BatchBackend face(batch);
    return runBatch("run", host, global, face, options.procedure);
}

void setupRun(CLI::App& root, Invocation& invocation) {
    // Static, because the run function stored below uses it after setupRun has returned.
    static RunOptions options;
    auto* run = root.add_subcommand("run", "Run one exported procedure in batch");
    run->add_option("procedure", options.procedure, "An export name (`sa run --list` shows them)");
    run->add_option("--answers", options.answersFile, "File of answers, one TEXT=ANSWER a line");
    run->add_option("--answer", options.answers, "Answer one question: \"TEXT=Yes\"");
    run->add_flag("--yes", options.yes, "Answer Yes to every question");
    run->add_option("--click", options.clicks,
                    "Click a panel's task by its text (after --answers' clicks)");
    run->add_option("--set", options.presets, "Preset a field by its use variable: NAME=VALUE");
    run->add_flag("--list", options.list, "List the module's export table");
    run->callback([&invocation] {
        invocation.run = [&invocation] { return runProcedure(invocation.global, options); };
    });
}

}  // namespace

SA_COMMAND(800, setupRun);

}  // namespace sa::app
