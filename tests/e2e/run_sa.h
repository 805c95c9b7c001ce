#pragma once
// Runs the built `sa` binary with arguments, in a folder, and collects its
// exit status and output. The locale and time zone are fixed.
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace sa::test {

struct SaResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `workdir` empty: the current folder. `input` is fed to standard input.
// The run's XDG_CONFIG_HOME is an empty folder of the test's own unless
// `environment` sets it; `environment` is set last.
using Environment = std::vector<std::pair<std::string, std::string>>;
SaResult runSa(const std::vector<std::string>& args, const std::string& workdir = {},
               const std::string& input = {}, const Environment& environment = {});
// Any program, `argv[0]` found on PATH, run the same way.
SaResult runProgram(const std::vector<std::string>& argv, const std::string& workdir = {},
                    const std::string& input = {}, const Environment& environment = {});

// The same with standard input, output and error on a pseudo-terminal, as
// a person at a terminal runs it; `out` holds all it wrote there, `err` is
// empty. Standard input is at its end.
SaResult runSaOnTerminal(const std::vector<std::string>& args, const std::string& workdir = {});

}  // namespace sa::test
