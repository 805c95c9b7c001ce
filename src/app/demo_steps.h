#pragma once
// The commands `sa demo` runs on its company after making it, in order.
#include <string>
#include <vector>

namespace sa::app {

std::vector<std::vector<std::string>> demoSteps(const std::string& dir);

}  // namespace sa::app
