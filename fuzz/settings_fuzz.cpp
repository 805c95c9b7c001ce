// The settings file: whatever inih reads, a value set is read back, and
// every other value survives the write-back.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "harnesses.h"
#include "platform/core/ini.h"

namespace sa::fuzz {

int settings(const std::uint8_t* data, std::size_t size) {
    // One folder for the run, gone with the process: runs are many.
    struct Folder {
        std::string path;
        Folder() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "sa-fuzz-ini-XXXXXX").string();
            path = ::mkdtemp(pattern.data());
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    const std::string path = folder.path + "/SA.INI";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::optional<IniClass> ini;
    try {
        ini.emplace(path);
    } catch (const SettingsError&) {
        return 0;  // malformed: refused, never written
    }
    // What was there, by the same reader.
    auto before = [&](const std::string& section, const std::string& key) {
        return ini->get(section, key);
    };
    std::optional<std::string> globalBefore = before("Global", "PathDocument");
    std::optional<std::string> otherBefore = before("Win", "Y");
    try {
        ini->set("Win", "X", "42");
    } catch (const SettingsError&) {
        return 0;
    }
    IniClass again(path);
    check(again.get("Win", "X") == "42", "a value set reads back");
    check(again.get("Global", "PathDocument") == globalBefore, "another section's value stays");
    check(again.get("Win", "Y") == otherBefore, "another key of the section stays");
    return 0;
}

}  // namespace sa::fuzz

SA_FUZZ_ENTRY(settings)
