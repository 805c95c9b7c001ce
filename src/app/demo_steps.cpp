#include "app/demo_steps.h"

namespace sa::app {

std::vector<std::vector<std::string>> demoSteps(const std::string& dir) {
    // The posting and the reports join here as they are built.
    return {
        {"export", "CONTROL", "--out", dir + "/CONTROL.csv"},
    };
}

}  // namespace sa::app
