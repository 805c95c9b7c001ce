#pragma once
// The commands `sa demo` runs on its company after making it, in order:
// the update, then every report of the module in each format it writes to
// a file or folder, then the exports.
#include <string>
#include <vector>

#include "module/export_table.h"

namespace sa::app {

std::vector<std::vector<std::string>> demoSteps(const SaExportTable& table, const std::string& dir);

}  // namespace sa::app
