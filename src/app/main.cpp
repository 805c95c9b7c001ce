#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/command.h"
#include "platform/core/date.h"

namespace sa::app {
namespace {

struct Registered {
    int order;
    CommandSetup setup;
};

std::vector<Registered>& registry() {
    static std::vector<Registered> commands;
    return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(int order, CommandSetup setup) {
    registry().push_back({order, setup});
}

}  // namespace sa::app

int main(int argc, char** argv) {
    using namespace sa::app;
    CLI::App root{"SA: sales and purchases analysis"};
    root.set_version_flag("--version", std::string("sa ") + SA_VERSION);
    root.require_subcommand(1);

    Invocation invocation;
    root.add_option("--db", invocation.global.db,
                    "Company database: a file, postgresql://... or service=NAME")
        ->capture_default_str();
    root.add_option("--ini", invocation.global.ini, "Settings file (default ./SA.INI)");
    root.add_option("--today", invocation.global.today, "The date taken as today, YYYY-MM-DD");
    root.add_option("--lang", invocation.global.lang, "Language of the texts shown");

    auto& commands = registry();
    std::stable_sort(commands.begin(), commands.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& command : commands) command.setup(root, invocation);

    try {
        root.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return root.exit(done);
    } catch (const CLI::ParseError& error) {
        root.exit(error);
        return kExitBadArguments;
    }
    if (!invocation.run)
        return kExitBadArguments;
    if (!invocation.global.today.empty()) {
        auto fixed = sa::parseIsoDate(invocation.global.today);
        if (!fixed) {
            std::fprintf(stderr, "--today: not a date (YYYY-MM-DD): %s\n",
                         invocation.global.today.c_str());
            return kExitBadArguments;
        }
        sa::setToday(*fixed);
    }
    try {
        return invocation.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return kExitError;
    }
}
