// `sa verify [--year YYYYMM] [--all]`: the module checks the stored analysis
// against the posted invoices; the host prints what it reports.
#include <cstdio>
#include <string>

#include "app/command.h"
#include "app/module_host.h"

namespace sa::app {
namespace {

struct VerifyOptions {
    std::string year;
    bool all = false;
};

// Handed to the module as a callback, so the signature is fixed by verify. The first parameter is
// the context, for which runVerify passes nullptr. Error lines go to stderr, so a redirected
// stdout holds only the findings.
void printLine(void*, int error, const char* text) {
    std::fprintf(error ? stderr : stdout, "%s\n", text);
}

int runVerify(const GlobalOptions& global, const VerifyOptions& options) {
    try {
        ModuleHost host;
        // Zeroed, so the message prints as an empty string if openCompany fails without writing
        // one.
        char message[512] = {};
        if (!host.link().openCompany(global.db.c_str(), message, sizeof message)) {
            std::fprintf(stderr, "verify: %s\n", message);
            return kExitError;
        }
        // The module's result becomes the exit status unchanged. Without --year it receives an
        // empty string, and the flag crosses as 1 or 0.
        return host.link().verify(options.year.c_str(), options.all ? 1 : 0, printLine, nullptr);
    } catch (const HostError& error) {
        std::fprintf(stderr, "verify: %s\n", error.what());
        return kExitError;
    }
}

void setupVerify(CLI::App& root, Invocation& invocation) {
    // Static, to outlive this setup until main calls run.
    static VerifyOptions options;
    auto* cmd = root.add_subcommand(
        "verify", "Check the stored analysis against the posted invoices; changes nothing");
    cmd->add_option("--year", options.year, "Analysis year YYYYMM (default: the control record's)");
    cmd->add_flag("--all", options.all, "List every difference, not only the ten largest");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] { return runVerify(invocation.global, options); };
    });
}

}  // namespace

SA_COMMAND(440, setupVerify);

}  // namespace sa::app
