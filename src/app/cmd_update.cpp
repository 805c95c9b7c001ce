// `sa update [--yes]`: the analysis update window in batch. "OK" is pressed
// once; the two questions are answered Yes with --yes, else asked on the
// terminal. A No ends the run as "E&xit" does.
#include <unistd.h>

#include <cstdio>

#include "app/batch_run.h"
#include "app/command.h"
#include "app/module_host.h"
#include "platform/window/terminal.h"

namespace sa::app {
namespace {

struct UpdateOptions {
    bool yes = false;
};

int runUpdate(const GlobalOptions& global, const UpdateOptions& options) {
    if (!options.yes && isatty(STDIN_FILENO) == 0) {
        std::fprintf(stderr,
                     "update: the questions need a terminal; give --yes to answer Yes to both\n");
        return kExitError;
    }
    try {
        ModuleHost host;
        const auto updates = host.ofKind(SA_KIND_UPDATE);
        if (updates.empty()) {
            std::fprintf(stderr, "update: the module has no analysis update\n");
            return kExitError;
        }
        window::BatchOptions batch = batchOptions(global);
        batch.yesToAll = options.yes;
        window::TerminalBackend face(batch,
                                     {.ask = !options.yes, .showProgress = progressOnTerminal()});
        return runBatch("update", host, global, face, updates.front()->name);
    } catch (const HostError& error) {
        std::fprintf(stderr, "update: %s\n", error.what());
        return kExitError;
    }
}

void setupUpdate(CLI::App& root, Invocation& invocation) {
    static UpdateOptions options;
    auto* cmd = root.add_subcommand("update", "Post the unposted invoices into the analysis");
    cmd->add_flag("--yes", options.yes, "Answer Yes to both questions");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] { return runUpdate(invocation.global, options); };
    });
}

}  // namespace

SA_COMMAND(400, setupUpdate);

}  // namespace sa::app
