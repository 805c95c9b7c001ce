#pragma once
// One procedure of the module run in batch, from start to end, and the exit
// status of the command from how the run ended.
#include <string>

#include "app/global_options.h"
#include "module/export_table.h"
#include "platform/window/backend.h"
#include "platform/window/batch.h"

namespace sa::app {

// kExitOk for a completed or cancelled run, kExitError for a failed one.
int exitStatus(const SaRunOutcome& outcome);

class ModuleHost;

// What every batch face of a command starts from: the global options'
// verbosity, the messages on standard error.
window::BatchOptions batchOptions(const GlobalOptions& global);
// A progress line is shown only on a terminal.
bool progressOnTerminal();

// Runs `procedure` on `face`, prints what the run did (its summary) on
// standard output and returns the exit status. When the company or the
// settings cannot be opened, says so on stderr after `command: ` and
// returns kExitError. On a terminal face whose input ended at a prompt the
// run has failed, as after a question nobody could answer.
int runBatch(const std::string& command, ModuleHost& host, const GlobalOptions& global,
             window::Backend& face, const std::string& procedure);

}  // namespace sa::app
