/*
 * Splits each setting at its first equals sign, so A=B=C gives A the value B=C.
 */
#include "app/batch_presets.h"

#include <cstdio>

namespace sa::app {

bool addPresets(const std::vector<std::string>& settings, window::BatchOptions& batch) {
    for (const auto& preset : settings) {
        auto split = preset.find('=');
        // An empty name is refused, an empty value accepted. Settings before a malformed one stay
        // in batch.
        if (split == std::string::npos || split == 0) {
            std::fprintf(stderr, "--set: not NAME=VALUE: %s\n", preset.c_str());
            return false;
        }
        batch.presets[preset.substr(0, split)] = preset.substr(split + 1);
        batch.named.insert(preset.substr(0, split));
    }
    return true;
}

}  // namespace sa::app
