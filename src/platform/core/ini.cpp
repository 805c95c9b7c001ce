#include "platform/core/ini.h"

#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace sa {
namespace {

int onValue(void* user, const char* section, const char* name, const char* value) {
    auto* sections = static_cast<std::map<std::string, std::map<std::string, std::string>>*>(user);
    (*sections)[section][name] = value;
    return 1;
}

std::optional<int> toInt(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    int value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::string errnoText() {
    return std::strerror(errno);
}

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::atomic<IniClass*> gCurrent{nullptr};

}  // namespace

IniClass::Sections IniClass::readFile(const std::string& path) {
    Sections sections;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        if (errno == ENOENT)
            return sections;
        throw SettingsError("Settings file " + path + ": cannot be read: " + errnoText());
    }
    int line = ini_parse_file(file, onValue, &sections);
    std::fclose(file);
    if (line != 0) {
        throw SettingsError("Settings file " + path + ": malformed at line " +
                            std::to_string(line));
    }
    return sections;
}

void IniClass::init(std::string path) {
    Sections read = readFile(path);
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    sections_ = std::move(read);
}

void IniClass::close() {
    std::lock_guard lock(mutex_);
    path_.clear();
    sections_.clear();
}

std::string IniClass::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::optional<std::string> IniClass::get(const std::string& section, const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto s = sections_.find(section);
    if (s == sections_.end())
        return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

void IniClass::set(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    writeLocked({{key, value}}, section);
}

std::optional<WindowGeometry> IniClass::fetch(const std::string& settingsName) const {
    auto x = toInt(get(settingsName, "X")), y = toInt(get(settingsName, "Y"));
    auto width = toInt(get(settingsName, "Width")), height = toInt(get(settingsName, "Height"));
    if (!x || !y || !width || !height)
        return std::nullopt;
    auto maximized = toInt(get(settingsName, "Maximize"));
    return WindowGeometry{*x, *y, *width, *height, maximized.value_or(0) != 0};
}

void IniClass::update(const std::string& settingsName, const WindowGeometry& geometry) {
    std::lock_guard lock(mutex_);
    writeLocked({{"X", std::to_string(geometry.x)},
                 {"Y", std::to_string(geometry.y)},
                 {"Width", std::to_string(geometry.width)},
                 {"Height", std::to_string(geometry.height)},
                 {"Maximize", geometry.maximized ? "1" : "0"}},
                settingsName);
}

void IniClass::writeLocked(const std::map<std::string, std::string>& changes,
                           const std::string& section) {
    if (path_.empty())
        return;
    // Start from the file as it is now, so another writer's values survive.
    Sections merged = readFile(path_);
    for (const auto& [key, value] : changes)
        merged[section][key] = value;

    std::string text;
    for (const auto& [name, values] : merged) {
        text += "[" + name + "]\n";
        for (const auto& [key, value] : values)
            text += key + "=" + value + "\n";
        text += "\n";
    }

    std::filesystem::path target(path_);
    std::string pattern =
        (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
        ("." + target.filename().string() + ".XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw SettingsError("Settings file " + path_ + ": cannot be written: " + errnoText());
    }
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    std::string failure = ok ? std::string() : errnoText();
    ::fchmod(fd, 0644);
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errnoText();
    }
    if (ok && std::rename(name.data(), path_.c_str()) != 0) {
        ok = false;
        failure = errnoText();
    }
    if (!ok) {
        ::unlink(name.data());
        throw SettingsError("Settings file " + path_ + ": cannot be written: " + failure);
    }
    sections_ = std::move(merged);
}

IniClass* currentSettings() {
    return gCurrent.load();
}
void setCurrentSettings(IniClass* settings) {
    gCurrent.store(settings);
}

}  // namespace sa
