// `sa settings`: every setting the program reads, its value and where the
// value comes from, so that a user can tell why a report went where it went.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command.h"
#include "platform/core/ini.h"
#include "platform/core/user_dirs.h"

namespace sa::app {
namespace {

struct Setting {
    const char* section;
    const char* key;
    const char* otherwise;  // what holds when it is not set
};

// Every key of the settings file that SA reads, beside the window positions
// ([SettingsName] X, Y, Width, Height, Maximize) each window keeps, and
// the Target and Queue a report last used at the desktop.
constexpr Setting kSettings[] = {
    {"Global", "PathDocument", "the user's documents folder"},
    {"Global", "Languages", "only the languages the company holds texts for"},
    {"Email", "Server", "reports are handed to the desktop's mail program"},
    {"Email", "From", "required for SMTP"},
    {"Email", "To", "required for SMTP"},
    {"Email", "User", "no login"},
    {"Email", "PasswordFile", "the password from SA_SMTP_PASSWORD, if any"},
    {"Email", "CaFile", "the system's certificate authorities"},
    {"Email", "AllowPlain", "0: TLS is required"},
    {"Email", "ConnectTimeout", "the mail sender's default"},
    {"Email", "Timeout", "the mail sender's default"},
};

std::string whySettingsFile(const std::string& path) {
    if (path == "SA.INI")
        return "the SA.INI of the current folder";
    if (path == defaultSettingsPath())
        return "the default (no --ini, no ./SA.INI)";
    return "--ini";
}

int showSettings(const GlobalOptions& global) {
    std::error_code ignored;
    const bool exists = std::filesystem::is_regular_file(global.ini, ignored);
    std::printf("Settings file: %s (%s)%s\n", global.ini.c_str(),
                whySettingsFile(global.ini).c_str(),
                exists ? "" : ", not written yet: every setting has its default");
    IniClass settings;
    try {
        settings.init(global.ini);
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "settings: %s\n", error.what());
        return kExitError;
    }
    std::printf("Company: %s\n", global.db.c_str());
    for (const Setting& setting : kSettings) {
        auto value = settings.get(setting.section, setting.key);
        if (value)
            std::printf("[%s] %s = %s (the settings file)\n", setting.section, setting.key,
                        value->c_str());
        else
            std::printf("[%s] %s: not set: %s\n", setting.section, setting.key, setting.otherwise);
    }
    if (settings.get("Email", "Password"))
        std::printf(
            "[Email] Password is set and refused: give the password in "
            "SA_SMTP_PASSWORD or a PasswordFile\n");
    const char* password = std::getenv("SA_SMTP_PASSWORD");
    std::printf("SA_SMTP_PASSWORD: %s\n", password && *password ? "set" : "not set");
    auto folder = settings.get("Global", "PathDocument");
    if (folder && !folder->empty()) {
        std::printf("Reports go to: %s ([Global] PathDocument)\n", folder->c_str());
    } else {
        UserFolder documents = documentsFolder();
        std::printf("Reports go to: %s (%s)\n", documents.path.c_str(), documents.source.c_str());
    }
    return kExitOk;
}

void setupSettings(CLI::App& root, Invocation& invocation) {
    auto* cmd = root.add_subcommand(
        "settings", "Show every setting, its value and the file or default it comes from");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] { return showSettings(invocation.global); };
    });
}

}  // namespace

SA_COMMAND(850, setupSettings);

}  // namespace sa::app
