/*
 * Runs one procedure on a given face and turns its end into the command's exit status. Host errors
 * return early with a message on stderr. After a finished run the summary is printed first, then
 * the face is asked about unused presets and ended input, and only then does the outcome itself
 * decide.
 */
#include "app/batch_run.h"

#include <unistd.h>

#include <cstdio>

#include "app/module_host.h"
#include "platform/window/terminal.h"

namespace sa::app {

window::BatchOptions batchOptions(const GlobalOptions& global) {
    window::BatchOptions batch;
    batch.verbose = global.verbose;
    return batch;
}

bool progressOnTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

int exitStatus(const SaRunOutcome& outcome) {
    // Refusal has its own status; any other end except SA_RUN_FAILED counts as success.
    if (outcome.end == SA_RUN_REFUSED)
        return kExitBadArguments;
    return outcome.end == SA_RUN_FAILED ? kExitError : kExitOk;
}

int runBatch(const std::string& command, ModuleHost& host, const GlobalOptions& global,
             window::Backend& face, const std::string& procedure) {
    SaRunOutcome outcome{};
    try {
        outcome = host.runToEnd(global, face, procedure);
    } catch (const HostArgumentError& error) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return kExitBadArguments;
    } catch (const HostError& error) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return kExitError;
    }
    std::fputs(outcome.summary, stdout);
    std::fflush(stdout);
    // A --set that no window used named a field the run does not have.
    if (auto* batch = dynamic_cast<const window::BatchBackend*>(&face);
        batch && !batch->unusedPreset().empty())
        return kExitBadArguments;
    // The cast gives null for any other kind of face, which skips the check.
    if (auto* terminal = dynamic_cast<const window::TerminalBackend*>(&face);
        terminal && terminal->inputEnded())
        return kExitError;
    return exitStatus(outcome);
}

}  // namespace sa::app
