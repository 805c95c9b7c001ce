/*
 * Looks up a whole-number flag in the face's presets first and in the settings file second, with 1
 * as the fallback.
 */
#include "platform/window/suite_flags.h"

#include <charconv>
#include <optional>

#include "platform/core/ini.h"
#include "platform/window/backend.h"

namespace sa::window {
namespace {

// Outer spaces are dropped and the rest must parse completely: " 12 " gives 12, while "1x", "+1",
// a blank or an overflowing number gives 0.
int parsed(const std::string& text) {
    std::size_t from = text.find_first_not_of(' ');
    std::size_t to = text.find_last_not_of(' ');
    if (from == std::string::npos)
        return 0;
    int value = 0;
    const char* end = text.data() + to + 1;
    auto [at, error] = std::from_chars(text.data() + from, end, value);
    return error == std::errc() && at == end ? value : 0;
}

}  // namespace

// A flag that is present but blank is therefore 0, not the fallback 1.
int suiteFlag(const std::string& name) {
    if (auto preset = backend().preset(name))
        return parsed(*preset);
    // "GLO:DW_SALES" is kept as DW_SALES of [Global].
    std::string key = name.rfind("GLO:", 0) == 0 ? name.substr(4) : name;
    if (IniClass* settings = currentSettings()) {
        if (auto value = settings->get("Global", key))
            return parsed(*value);
    }
    return 1;
}

}  // namespace sa::window
