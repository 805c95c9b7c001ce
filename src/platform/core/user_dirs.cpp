/*
 * Works out where settings and documents belong from environment variables, the user-dirs.dirs
 * file and what exists on disk. configHome() is the base for both defaultSettingsPath() and
 * documentsFolder(), each of which tries its candidates in order and returns the first usable one.
 * Nothing is created or cached here.
 */
#include "platform/core/user_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace sa {
namespace {

// An unset variable and an empty one both come back as "", so callers need a single test for
// either.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Only
// "$HOME/..." and absolute paths are meaningful there.
std::string userDirsEntry(const std::string& file, const std::string& key,
                          const std::string& home) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match at the start only, which makes it a prefix test; comment
        // lines and other keys fail it.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home "/home/u", the line value "$HOME/Documents" loses its five-character "$HOME"
        // and becomes "/home/u/Documents".
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // A relative or empty value does not end the search; a later line with the same key may
        // still supply an absolute path.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

}  // namespace

std::string configHome() {
    std::string configured = environment("XDG_CONFIG_HOME");
    if (!configured.empty() && configured.front() == '/')
        return configured;
    std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/.config";
}

std::string defaultSettingsPath() {
    std::error_code ignored;
    if (std::filesystem::is_regular_file("SA.INI", ignored))
        return "SA.INI";
    std::string config = configHome();
    return config.empty() ? std::string("SA.INI") : config + "/sa/SA.INI";
}

UserFolder documentsFolder() {
    if (std::string set = environment("XDG_DOCUMENTS_DIR"); !set.empty())
        return {set, "XDG_DOCUMENTS_DIR"};
    const std::string home = environment("HOME");
    if (home.empty())
        return {".", "the current folder (HOME is not set)"};
    if (std::string config = configHome(); !config.empty()) {
        std::string listed = userDirsEntry(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR", home);
        if (!listed.empty())
            return {listed, "the documents folder of " + config + "/user-dirs.dirs"};
    }
    // The error_code overload makes an unreadable or missing folder count as false instead of
    // throwing, so the home folder is used.
    std::error_code ignored;
    if (std::filesystem::is_directory(home + "/Documents", ignored))
        return {home + "/Documents", "the Documents folder"};
    return {home, "the home folder (there is no Documents folder)"};
}

}  // namespace sa
