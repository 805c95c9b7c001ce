#pragma once
// Subcommands of `sa` register themselves here, one file each, so that the
// host's main knows none of them by name.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "app/global_options.h"

namespace sa::app {

// What a command's callback leaves for main to run after parsing.
struct Invocation {
    GlobalOptions global;
    std::function<int()> run;  // the exit status: kExitOk, kExitError, kExitBadArguments
};

using CommandSetup = void (*)(CLI::App& root, Invocation& invocation);

struct CommandRegistration {
    CommandRegistration(int order, CommandSetup setup);
};

}  // namespace sa::app

// SA_COMMAND(order, setup): order fixes the place in `sa --help`.
#define SA_COMMAND_CAT2(a, b) a##b
#define SA_COMMAND_CAT(a, b) SA_COMMAND_CAT2(a, b)
#define SA_COMMAND(order, setup)                                                        \
    static const ::sa::app::CommandRegistration SA_COMMAND_CAT(sa_command_, __LINE__) { \
        order, setup                                                                    \
    }
