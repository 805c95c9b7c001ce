#pragma once
// Subcommands of `sa` register themselves here, one file each, so that the
// host's main knows none of them by name.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace sa::app {

// The global options of every command.
struct GlobalOptions {
    std::string db = "sa.db";  // path or postgresql://...
    std::string ini;           // settings file; empty: ./SA.INI
    std::string today;         // YYYY-MM-DD; empty: the clock
    std::string lang;          // translation language; empty: none
};

// What a command's callback leaves for main to run after parsing.
struct Invocation {
    GlobalOptions global;
    std::function<int()> run;  // exit status: 0 ok, 1 the run reported an error
};

using CommandSetup = void (*)(CLI::App& root, Invocation& invocation);

struct CommandRegistration {
    CommandRegistration(int order, CommandSetup setup);
};

// Exit statuses of the command-line contract.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitBadArguments = 2;

}  // namespace sa::app

// SA_COMMAND(order, setup): order fixes the place in `sa --help`.
#define SA_COMMAND_CAT2(a, b) a##b
#define SA_COMMAND_CAT(a, b) SA_COMMAND_CAT2(a, b)
#define SA_COMMAND(order, setup)                                                        \
    static const ::sa::app::CommandRegistration SA_COMMAND_CAT(sa_command_, __LINE__) { \
        order, setup                                                                    \
    }
