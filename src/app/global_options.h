#pragma once
// The options every command of `sa` takes, and the exit statuses of the
// command-line contract; apart from the parser, so that code which only uses
// them does not see it.
#include <string>

namespace sa::app {

struct GlobalOptions {
    std::string db = "sa.db";  // path or postgresql://...
    std::string ini;           // settings file; main sets the default (defaultSettingsPath)
    std::string today;         // YYYY-MM-DD; empty: the clock
    std::string lang;          // translation language; empty: none
    bool verbose = false;      // also the questions the options answered
};

// A run the user cancelled (a question answered No, "Cancel" pressed) did
// what was asked of it: 0 as a completed one. A run that stopped before it
// did all it should (an error, a question nobody could answer) is 1.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitBadArguments = 2;

}  // namespace sa::app
