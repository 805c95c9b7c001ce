#pragma once
// Runs the built `sa` binary with arguments, in a folder, and collects its
// exit status and output. The locale and time zone are fixed.
#include <string>
#include <vector>

namespace sa::test {

struct SaResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `workdir` empty: the current folder. `input` is fed to standard input.
SaResult runSa(const std::vector<std::string>& args, const std::string& workdir = {},
               const std::string& input = {});

// A whole file's bytes (empty when it cannot be read), and a file written.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
// Every entry of a folder, hidden ones included, sorted.
std::vector<std::string> folderEntries(const std::string& dir);

// A fresh temporary folder, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace sa::test
