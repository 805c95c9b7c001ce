// `sa demo`: a sample company on the embedded database, posted, with every
// report written in every format. Grows as the module does.
#include <cstdio>

#include "app/command.h"

namespace sa::app {
namespace {

struct DemoOptions {
    std::string dir = "demo";
};

void setupDemo(CLI::App& root, Invocation& invocation) {
    static DemoOptions options;
    auto* demo = root.add_subcommand("demo", "Make a sample company and show what SA does with it");
    demo->add_option("--dir", options.dir, "Folder for the company and its reports")
        ->capture_default_str();
    demo->callback([&invocation] {
        invocation.run = [] {
            std::fprintf(stderr,
                         "Demo: nothing to show yet: the sample company and its posting come "
                         "with the data library.\n");
            return kExitOk;
        };
    });
}

}  // namespace

SA_COMMAND(900, setupDemo);

}  // namespace sa::app
