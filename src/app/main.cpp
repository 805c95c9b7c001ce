/*
 * Collects the registered commands, parses the command line and runs the chosen one. Parsing and
 * running are separate steps: main calls the function stored in invocation.run only after the
 * settings file and the date have been settled. Bad arguments found here end with status 2 before
 * any command runs, and an exception that escapes ends with status 1.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "app/command.h"
#include "platform/core/date.h"
#include "platform/core/user_dirs.h"

namespace sa::app {
namespace {

struct Registered {
    int order;
    CommandSetup setup;
};

// A static inside a function is built on first use, so a registration made during another file's
// static initialisation finds the list ready, whatever order the files are initialised in.
std::vector<Registered>& registry() {
    static std::vector<Registered> commands;
    return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(int order, CommandSetup setup) {
    registry().push_back({order, setup});
}

}  // namespace sa::app

// Whatever escapes a command still ends as a failed run, never an abort.
int main(int argc, char** argv) try {
    using namespace sa::app;
    CLI::App root{"SA: sales and purchases analysis"};
    root.set_version_flag("--version", std::string("sa ") + SA_VERSION);
    // At most one command; none is answered below, so that an unknown word
    // is reported as itself rather than as a missing command.
    root.require_subcommand(0, 1);

    Invocation invocation;
    root.add_option("--db", invocation.global.db,
                    "Company database: a file, postgresql://... or service=NAME")
        ->capture_default_str();
    root.add_option("--ini", invocation.global.ini,
                    "Settings file (default ./SA.INI when it exists, else "
                    "~/.config/sa/SA.INI)");
    root.add_option("--today", invocation.global.today, "The date taken as today, YYYY-MM-DD");
    root.add_option("--lang", invocation.global.lang, "Language of the texts shown");
    root.add_flag("--verbose", invocation.global.verbose,
                  "Also write the questions the options answered");

    auto& commands = registry();
    // Registration order across files is not fixed, so the numbers set the order in which commands
    // are added. Commands with equal numbers keep the order they registered in.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& command : commands)
        command.setup(root, invocation);

    std::string helpTopic;
    auto* help = root.add_subcommand("help", "Print the help of sa or of one command");
    help->add_option("COMMAND", helpTopic, "The command");
    // The references stay valid because root, helpTopic and invocation live in main until the
    // stored function has run.
    help->callback([&] {
        invocation.run = [&]() -> int {
            // The formatter, not App::help(): that one would print the
            // help of the command just parsed, `help` itself.
            auto formatter = root.get_formatter();
            if (helpTopic.empty()) {
                std::fputs(formatter->make_help(&root, "sa", CLI::AppFormatMode::Normal).c_str(),
                           stdout);
                return kExitOk;
            }
            // The empty filter asks for every subcommand; the overload without an argument would
            // give only those found on the command line.
            for (const CLI::App* command : root.get_subcommands({})) {
                if (command->get_name() == helpTopic) {
                    std::fputs(
                        formatter->make_help(command, "sa " + helpTopic, CLI::AppFormatMode::Normal)
                            .c_str(),
                        stdout);
                    return kExitOk;
                }
            }
            std::fprintf(stderr, "No such command: %s (`sa help` lists them)\n", helpTopic.c_str());
            return kExitBadArguments;
        };
    });

    // CLI::Success, thrown for requests such as --version, derives from ParseError and must be
    // caught first. For real errors root.exit prints the message, but its own code is dropped in
    // favour of status 2.
    try {
        root.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return root.exit(done);
    } catch (const CLI::ParseError& error) {
        root.exit(error);
        return kExitBadArguments;
    }
    // Zero subcommands pass the parser, so a bare `sa` arrives here with no function stored.
    if (!invocation.run) {
        std::fprintf(stderr, "A command is required: `sa help` lists them\n");
        return kExitBadArguments;
    }
    // The default path is taken without a check and may name a file that does not exist; a path
    // given by the user must be a regular file.
    if (invocation.global.ini.empty()) {
        invocation.global.ini = sa::defaultSettingsPath();
    } else if (!std::filesystem::is_regular_file(invocation.global.ini)) {
        std::fprintf(stderr, "--ini: no such settings file: %s\n", invocation.global.ini.c_str());
        return kExitBadArguments;
    }
    if (!invocation.global.today.empty()) {
        auto fixed = sa::parseIsoDate(invocation.global.today);
        if (!fixed) {
            std::fprintf(stderr, "--today: not a date (YYYY-MM-DD): %s\n",
                         invocation.global.today.c_str());
            return kExitBadArguments;
        }
        // Must come before the run: ModuleHost::start reads today() to hand the same date to the
        // module.
        sa::setToday(*fixed);
    }
    return invocation.run();
} catch (const std::exception& error) {
    std::fprintf(stderr, "Error: %s\n", error.what());
    return sa::app::kExitError;
} catch (...) {
    std::fprintf(stderr, "Error: the run stopped on an unknown failure\n");
    return sa::app::kExitError;
}
