#pragma once
// Runs the built `sa` binary with arguments, in a folder, and collects its
// exit status and output. The locale and time zone are fixed.
#include <string>
#include <vector>

#include "support/files.h"

namespace sa::test {

struct SaResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `workdir` empty: the current folder. `input` is fed to standard input.
SaResult runSa(const std::vector<std::string>& args, const std::string& workdir = {},
               const std::string& input = {});

}  // namespace sa::test
