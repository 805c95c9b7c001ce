#pragma once
// Every file SA writes goes through here, written whole or not at all. The
// bytes go to a temporary file that nobody can guess or plant beforehand: an
// unnamed one in the target's folder where the file system has them (linked
// in at commit, so a killed run leaves nothing behind), else one made
// exclusively under a private name (a later run removes those of dead runs).
// Commit renames it over the target; until then, and after any failure, the
// old output stays as it was. A symlink is followed: its target is what gets
// replaced, keeping its permissions. A character device or FIFO is written through at commit, never
// replaced by a regular file; any other kind of file is refused.
#include <cstdio>
#include <stdexcept>
#include <string>

namespace sa {

// A file that could not be written (and, in reports, a printer that could
// not be reached): the message names the path or queue and why.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
  public:
    // Creates the temporary file; throws OutputError naming `path` and why.
    explicit OutputFile(std::string path);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() { return file_; }
    const std::string& path() const { return path_; }
    // The temporary file's name, for writers that fill it by name; gives the
    // unnamed file a name first.
    const std::string& tempPath();

    // Writes `size` bytes; throws OutputError naming the path on failure.
    void write(const void* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Writes `text` and empties it once it holds a batch of pages (some
    // 256 KiB), else leaves it to grow: a report of thousands of pages costs
    // a few dozen system calls. The writer writes what is left before commit.
    void writeBatch(std::string& text) {
        if (text.size() >= kBatch) {
            write(text);
            text.clear();
        }
    }
    static constexpr std::size_t kBatch = 256 << 10;
    // Flushes, syncs and renames into place; throws OutputError naming the path.
    void commit();
    // Closes the stream without renaming (for writers that reopen the file by name).
    void closeStream();
    // Renames a temporary file that another writer filled by name.
    void commitClosed();
    void discard() noexcept;

    // Throws OutputError "Cannot write PATH: why" with errno's text.
    [[noreturn]] static void fail(const std::string& path, int error);

  private:
    void giveName();
    void writeThrough();
    void startWriteback();

    std::string path_;    // as given, for messages
    std::string target_;  // what gets replaced or written through
    std::string folder_;  // where the temporary file lives
    std::string temp_;    // empty while the temporary file is unnamed
    std::FILE* file_ = nullptr;
    bool device_ = false;  // a character device or FIFO, written through
    bool done_ = false;
    std::size_t unsynced_ = 0;   // written since the disk was last told to start
    long long writtenBack_ = 0;  // where that writeback ended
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
    // Replaces any old folder of that name; throws OutputError naming the path.
    void commit();
    void discard() noexcept;

  private:
    std::string path_;
    std::string target_;
    std::string temp_;
    bool done_ = false;
};

// The folder part of a path ("." when none).
std::string parentFolder(const std::string& path);

}  // namespace sa
