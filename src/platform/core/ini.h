#pragma once
// Settings files (INIClass): one section per settings name, each holding
// key=value lines. Windows keep their position and size here between runs.
//
// The file is read when the object is initialised and again before each
// write, so values another process wrote meanwhile survive. A write
// rewrites the whole file through a uniquely named temporary file in the
// same folder and a rename: a crash leaves the old file or the new one,
// never half of one. Every operation takes the object's lock, so procedure
// threads may share one settings manager.
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace sa {

class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

class IniClass {
  public:
    IniClass() = default;
    explicit IniClass(std::string path) { init(std::move(path)); }
    IniClass(const IniClass&) = delete;
    IniClass& operator=(const IniClass&) = delete;
    virtual ~IniClass() = default;

    // Binds the object to `path` and reads it. A missing file is an empty
    // set of settings; an unreadable or malformed one throws SettingsError
    // naming the file and line.
    void init(std::string path);
    // Forgets the file; later fetches find nothing and updates write nothing.
    void close();
    std::string path() const;

    // A value, or std::nullopt when the section or key is missing.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;
    // Sets one value and rewrites the file. Throws SettingsError when the
    // file cannot be written (the old file stays as it was).
    void set(const std::string& section, const std::string& key, const std::string& value);

    // Window settings (Fetch at open, Update at kill) under a settings name.
    // fetch gives std::nullopt when none were saved or they are not numbers.
    std::optional<WindowGeometry> fetch(const std::string& settingsName) const;
    void update(const std::string& settingsName, const WindowGeometry& geometry);

  private:
    using Sections = std::map<std::string, std::map<std::string, std::string>>;
    static Sections readFile(const std::string& path);
    void writeLocked(const std::map<std::string, std::string>& changes, const std::string& section);

    mutable std::mutex mutex_;
    std::string path_;
    Sections sections_;
};

// The module-wide current settings manager (the module's own or the host's).
// Null before load and after unload.
IniClass* currentSettings();
void setCurrentSettings(IniClass* settings);

}  // namespace sa
