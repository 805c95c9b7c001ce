#pragma once
// The `--set NAME=VALUE` options of the batch commands.
#include <string>
#include <vector>

#include "platform/window/batch.h"

namespace sa::app {

// Adds each NAME=VALUE to the batch face's presets, each NAME to the ones
// a window must use. False, after saying which on stderr, when one is not
// of that form.
bool addPresets(const std::vector<std::string>& settings, window::BatchOptions& batch);

}  // namespace sa::app
