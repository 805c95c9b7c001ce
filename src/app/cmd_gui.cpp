// `sa gui`: handed over to the desktop host `sa-gui` beside this program,
// with the same command line, so that no other command loads Qt.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/command.h"

namespace sa::app {
namespace {

// This process's arguments as it was started, from /proc/self/cmdline.
std::vector<std::string> ownArguments() {
    // The kernel ends each argument with a zero byte, so "sa gui" reads as sa, zero, gui, zero and
    // gives two entries. Binary mode and the stream iterators keep the zeros and any white space.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        // An empty argument is kept: find then returns start itself and an empty string is pushed.
        std::size_t end = all.find('\0', start);
        // Without a closing zero the rest is the last argument, and start then passes the end and
        // stops the loop.
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

int handOver() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string desktop = (self.parent_path() / "sa-gui").string();
    std::vector<std::string> arguments = ownArguments();
    if (error || arguments.empty()) {
        std::fprintf(stderr, "gui: cannot read this program's own command line\n");
        return kExitError;
    }
    // Only the program's name changes; "gui" and every option go on as typed.
    arguments[0] = desktop;
    // These pointers reach into arguments, which must stay unchanged until execv.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // execv drops this process's stdio buffers unwritten, so they are flushed first.
    std::fflush(nullptr);
    // On success this does not return, so what follows is the failure path.
    execv(desktop.c_str(), argv.data());
    std::fprintf(stderr, "gui: cannot start the desktop host %s: %s\n", desktop.c_str(),
                 std::strerror(errno));
    return kExitError;
}

void setupGui(CLI::App& root, Invocation& invocation) {
    static bool developer = false;
    auto* gui = root.add_subcommand("gui", "Open the desktop host");
    gui->add_flag("--developer", developer, "Also list every procedure by its export name");
    gui->callback([&invocation] { invocation.run = [] { return handOver(); }; });
}

}  // namespace

SA_COMMAND(850, setupGui);

}  // namespace sa::app
