#pragma once
// Files and folders the tests make and read.
#include <string>
#include <string_view>
#include <vector>

namespace sa::test {

// The whole file as bytes; empty when it cannot be read, so that a test
// compares it and shows what it got.
std::string readFile(const std::string& path);

// Writes `bytes` as the whole file, making its folder; throws naming the file.
void writeFile(const std::string& path, std::string_view bytes);

// Every entry of a folder, hidden ones included, sorted.
std::vector<std::string> folderEntries(const std::string& dir);

// A fresh temporary folder, removed with all it holds when the object goes.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "sa-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace sa::test
