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

#include "platform/core/output_file.h"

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

namespace {

std::string_view trimmedView(std::string_view text) {
    // What isspace() takes for blank, as inih does.
    constexpr const char* kBlanks = " \t\n\v\f\r";
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The file's text with `changes` made in `section`: each key's line
// rewritten where it stands, new keys after the section's last line, a new
// section at the end. Every other line (comments, keys and sections SA does
// not know) stays byte for byte.
std::string withChanges(const std::string& text, const std::string& section,
                        const std::map<std::string, std::string>& changes) {
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string end = crlf ? "\r\n" : "\n";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find('\n', at);
        next = next == std::string::npos ? text.size() : next + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    if (!lines.empty() && lines.back().back() != '\n')
        lines.back() += end;

    // Read as inih reads: an indented line after a key continues that key's
    // value; a section's name is what stands between '[' and the first ']'.
    std::map<std::string, bool> written;
    std::string current;
    bool afterKey = false;       // an indented line would continue a value
    bool dropContinued = false;  // ... of a key just rewritten: it goes
    long lastOfSection = -1;     // the section's last key or header line
    std::vector<bool> keep(lines.size(), true);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // inih reads each line as a C string: nothing after a NUL counts.
        std::string_view raw(lines[i]);
        raw = raw.substr(0, raw.find('\0'));
        if (i == 0 && raw.substr(0, 3) == "\xEF\xBB\xBF")
            raw.remove_prefix(3);  // a byte order mark, which inih skips
        std::string_view line = trimmedView(raw);
        const bool indented = !line.empty() && line.data() != raw.data();
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (afterKey && indented) {
            if (dropContinued)
                keep[i] = false;
            else if (current == section)
                lastOfSection = static_cast<long>(i);
            continue;
        }
        dropContinued = false;
        if (line.front() == '[') {
            afterKey = false;
            std::size_t close = line.find(']');
            current = std::string(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            if (current == section)
                lastOfSection = static_cast<long>(i);
            continue;
        }
        std::size_t equals = line.find_first_of("=:");
        std::string key(trimmedView(line.substr(0, equals)));
        afterKey = !key.empty();  // a blank name has no value to continue
        if (current != section)
            continue;
        lastOfSection = static_cast<long>(i);
        if (equals == std::string_view::npos)
            continue;
        auto change = changes.find(key);
        if (change == changes.end())
            continue;
        // Keep the key as written and its spacing; only the value changes.
        std::string& whole = lines[i];
        std::size_t sign = whole.find_first_of("=:");
        std::size_t value = whole.find_first_not_of(" \t", sign + 1);
        std::string spacing =
            whole.substr(sign + 1, (value == std::string::npos ? whole.size() : value) - sign - 1);
        if (spacing.find_first_of("\r\n") != std::string::npos)
            spacing.clear();
        whole = whole.substr(0, sign + 1) + spacing + change->second + end;
        written[change->first] = true;
        dropContinued = true;
    }
    std::string added;
    for (const auto& [key, value] : changes) {
        if (!written[key])
            added += key + "=" + value + end;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (keep[i])
            out += lines[i];
        if (static_cast<long>(i) == lastOfSection)
            out += added;
    }
    if (lastOfSection < 0 && !added.empty())
        out += (out.empty() ? "" : end) + "[" + section + "]" + end + added;
    return out;
}

std::string fileText(const std::string& path) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

// Whether `text`, read as the settings file is read, gives `expected`.
bool readsAs(const std::string& text,
             const std::map<std::string, std::map<std::string, std::string>>& expected) {
    std::map<std::string, std::map<std::string, std::string>> read;
    if (!text.empty()) {
        std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        if (f == nullptr)
            return false;
        int line = ini_parse_file(f, onValue, &read);
        std::fclose(f);
        if (line != 0)
            return false;
    }
    return read == expected;
}

}  // namespace

void IniClass::writeLocked(const std::map<std::string, std::string>& given,
                           const std::string& section) {
    if (path_.empty())
        return;
    // Blanks around a value are not kept by the file's reader: what is
    // written is what will be read back.
    std::map<std::string, std::string> changes;
    for (const auto& [key, value] : given)
        changes[key] = std::string(trimmedView(value));
    // A line break in a name or value would add lines of its own to the file.
    for (const auto& [key, value] : changes) {
        for (const std::string* part : {&section, &key, &value}) {
            if (part->find_first_of("\r\n") != std::string::npos ||
                (part != &value && part->find_first_of("[]=:") != std::string::npos))
                throw SettingsError("Settings file " + path_ + ": cannot hold \"" + *part +
                                    "\" in [" + section + "] " + key);
        }
    }
    // Start from the file as it is now, so another writer's values survive.
    Sections merged = readFile(path_);
    for (const auto& [key, value] : changes)
        merged[section][key] = value;
    const std::string text = fileText(path_);
    std::string written = withChanges(text, section, changes);
    if (!readsAs(written, merged)) {
        // A layout this writer does not follow (a line longer than inih
        // reads at once, say): the changes go in a section of their own at
        // the end, where they win, and everything before stays.
        const std::string end = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        written =
            text + (text.empty() || text.back() == '\n' ? "" : end) + "[" + section + "]" + end;
        for (const auto& [key, value] : changes)
            written += key + "=" + value + end;
        if (!readsAs(written, merged))
            throw SettingsError("Settings file " + path_ +
                                ": cannot be written back without changing other values in it");
    }
    try {
        OutputFile out(path_);
        out.write(written);
        out.commit();
    } catch (const OutputError& error) {
        throw SettingsError("Settings file " + path_ + ": cannot be written (" + error.what() +
                            ")");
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
