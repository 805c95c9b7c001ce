#pragma once
// Outputs written whole or not at all: into a uniquely named temporary file
// (or folder) beside the target, renamed over it only once complete. Until
// then, and after any failure, the old output stays as it was.
#include <cstdio>
#include <string>

namespace sa::report {

class OutputFile {
  public:
    // Creates the temporary file; throws ReportError naming `path` and why.
    explicit OutputFile(std::string path);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() { return file_; }
    const std::string& path() const { return path_; }
    const std::string& tempPath() const { return temp_; }

    // Writes `size` bytes; throws ReportError naming the path on failure.
    void write(const void* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Flushes, syncs and renames into place; throws ReportError naming the path.
    void commit();
    // Closes the stream without renaming (for writers that reopen the file by name).
    void closeStream();
    // Renames a temporary file that another writer filled by name.
    void commitClosed();
    void discard() noexcept;

    // Throws ReportError "Cannot write PATH: why" with errno's text.
    [[noreturn]] static void fail(const std::string& path, int error);

  private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool done_ = false;
};

// A folder of files (HTML pages, PNG pages) put in place as one.
class OutputFolder {
  public:
    explicit OutputFolder(std::string path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return path_; }
    // Where files go while writing.
    const std::string& tempPath() const { return temp_; }
    // Writes a whole file into the temporary folder (`name` may hold a sub-folder).
    void writeFile(const std::string& name, const std::string& data);
    void makeFolder(const std::string& name);
    // Replaces any old folder of that name; throws ReportError naming the path.
    void commit();
    void discard() noexcept;

  private:
    std::string path_;
    std::string temp_;
    bool done_ = false;
};

// The folder part of a path ("." when none).
std::string parentFolder(const std::string& path);

}  // namespace sa::report
