// `sa reset-totals [--yes]` and `sa reindex [--yes]`: the housekeeping
// utilities on the batch face, found by their batch names. Without --yes the
// command shows the window's texts and asks on the terminal before it
// presses "OK", and asks each question there; no answer (the input ended)
// fails the run.
#include <cstdio>
#include <string>

#include "app/batch_run.h"
#include "app/command.h"
#include "app/module_host.h"
#include "platform/window/terminal.h"

namespace sa::app {
namespace {

int runUtility(const GlobalOptions& global, const std::string& command, bool yes) {
    try {
        ModuleHost host;
        const SaExport* utility = host.find(command, SA_KIND_UTILITY);
        if (!utility) {
            std::fprintf(stderr, "%s: the module has no such utility\n", command.c_str());
            return kExitError;
        }
        window::BatchOptions batch = batchOptions(global);
        batch.yesToAll = yes;
        window::TerminalBackend face(
            batch, {.ask = !yes, .confirmOk = true, .showProgress = progressOnTerminal()});
        return runBatch(command, host, global, face, utility->name);
    } catch (const HostError& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return kExitError;
    }
}

void setupUtility(CLI::App& root, Invocation& invocation, const char* name, const char* description,
                  const char* yesHelp, bool& yes) {
    auto* cmd = root.add_subcommand(name, description);
    cmd->add_flag("--yes", yes, yesHelp);
    cmd->callback([&invocation, name, &yes] {
        invocation.run = [&invocation, name, &yes] {
            return runUtility(invocation.global, name, yes);
        };
    });
}

void setupResetTotals(CLI::App& root, Invocation& invocation) {
    static bool yes = false;
    setupUtility(root, invocation, "reset-totals",
                 "Reset ALL Totals: rewrite every invoice header (only for testing)",
                 "Press OK without asking", yes);
}

void setupReindex(CLI::App& root, Invocation& invocation) {
    static bool yes = false;
    setupUtility(root, invocation, "reindex", "Rebuild the data files' keys and compress them",
                 "Press OK and answer Yes to both questions without asking", yes);
}

}  // namespace

SA_COMMAND(420, setupResetTotals);
SA_COMMAND(430, setupReindex);

}  // namespace sa::app
