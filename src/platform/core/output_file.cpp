#include "platform/core/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sa {

namespace fs = std::filesystem;

std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

// Small enough that a report of a few MiB starts its writeback before the
// sync: a 1.9 MiB XML file waited 2 ms for its sync with 4 MiB, 0.8 with this.
constexpr std::size_t kWritebackChunk = 256 << 10;

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.sa-PID.": the prefix of every temporary name of ours for NAME, so a
// later run can tell whose they were.
std::string tempPrefix(const std::string& target) {
    return "." + baseName(target) + ".sa-" + std::to_string(::getpid()) + ".";
}

std::string randomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        arc4random_buf(bytes, sizeof bytes);
    std::string out;
    for (unsigned char b : bytes)
        out += kChars[b % (sizeof kChars - 1)];
    return out;
}

// Removes temporary files and folders of ours for `target` left by runs
// that have died (killed part-way); a live run's are left alone.
void removeStale(const std::string& folder, const std::string& target) {
    const std::string prefix = "." + baseName(target) + ".sa-";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0)
            continue;
        std::size_t dot = name.find('.', prefix.size());
        if (dot == std::string::npos || dot == prefix.size())
            continue;
        std::string digits = name.substr(prefix.size(), dot - prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ec;
        fs::remove_all(folder + "/" + name, ec);
    }
    ::closedir(dir);
}

// Follows symlinks to the file they name (which need not exist yet).
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0)
            OutputFile::fail(path, errno);
        link.resize(static_cast<std::size_t>(n));
        current = link.front() == '/' ? link : parentFolder(current) + "/" + link;
    }
    OutputFile::fail(path, ELOOP);
}

// Whether `target` is a device or FIFO; `mode` gets an existing regular
// file's permissions (0: none there). Throws for what we never write.
bool isDevice(const std::string& path, std::string& target, mode_t& mode) {
    struct stat st;
    mode = 0;
    if (::lstat(target.c_str(), &st) != 0) {
        // A link into /proc ("/dev/stdout" to "pipe:[...]") names no path: the
        // kernel still opens what it means.
        if (::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
            target = path;
            return true;
        }
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
        return false;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return true;
    const char* what = S_ISDIR(st.st_mode)    ? "it is a folder"
                       : S_ISBLK(st.st_mode)  ? "it is a block device"
                       : S_ISSOCK(st.st_mode) ? "it is a socket"
                                              : "it is not a regular file";
    throw OutputError("Cannot write " + path + ": " + what);
}

// Flushes (and syncs) a written stream and closes it: 0, or why it failed.
int closeWritten(std::FILE* f, bool sync) {
    int e = 0;
    if (std::fflush(f) != 0 || std::ferror(f))
        e = errno ? errno : EIO;
    if (e == 0 && sync && ::fsync(fileno(f)) != 0)
        e = errno;
    if (std::fclose(f) != 0 && e == 0)
        e = errno ? errno : EIO;
    return e;
}

std::string privateTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            OutputFile::fail(path, n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void OutputFile::fail(const std::string& path, int error) {
    throw OutputError("Cannot write " + path + ": " + std::strerror(error));
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty())
        throw OutputError("Cannot write the report: no file name given");
    target_ = followLinks(path_);
    mode_t keep = 0;
    device_ = isDevice(path_, target_, keep);
    folder_ = device_ ? privateTempFolder() : parentFolder(target_);
    // The mode applies the umask: an output is an ordinary document.
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0 && ::access("/proc/self/fd", X_OK) != 0) {
        ::close(fd);  // it could never be linked in
        fd = -1;
    }
    if (fd < 0) {
        // The named way; it reports why when the folder refuses it too.
        removeStale(folder_, target_);
        for (int tries = 0; fd < 0 && tries < 100; ++tries) {
            std::string name = folder_ + "/" + tempPrefix(target_) + randomSuffix();
            fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0)
                temp_ = name;
            else if (errno != EEXIST)
                fail(path_, errno);
        }
        if (fd < 0)
            fail(path_, EEXIST);
    }
    // A file replaced keeps the permissions its owner gave it.
    if (keep != 0)
        ::fchmod(fd, keep);
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        int e = errno;
        ::close(fd);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        fail(path_, e);
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::giveName() {
    if (!temp_.empty())
        return;
    if (file_ == nullptr)
        fail(path_, EBADF);
    std::string self = "/proc/self/fd/" + std::to_string(fileno(file_));
    removeStale(folder_, target_);
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = folder_ + "/" + tempPrefix(target_) + randomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = name;
            return;
        }
        if (errno != EEXIST)
            fail(path_, errno);
    }
    fail(path_, EEXIST);
}

const std::string& OutputFile::tempPath() {
    giveName();
    return temp_;
}

void OutputFile::write(const void* data, std::size_t size) {
    if (size == 0)
        return;
    if (std::fwrite(data, 1, size, file_) != size)
        fail(path_, errno ? errno : EIO);
    unsynced_ += size;
    if (unsynced_ >= kWritebackChunk && !device_)
        startWriteback();
}

// The disk is told to write what the file holds so far, without waiting:
// the sync before the rename then waits for the last part only, not for
// a whole large report. Failures here show again at that sync.
void OutputFile::startWriteback() {
    unsynced_ = 0;
    if (std::fflush(file_) != 0)
        return;
    const int fd = fileno(file_);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end <= writtenBack_)
        return;
    ::sync_file_range(fd, writtenBack_, end - writtenBack_, SYNC_FILE_RANGE_WRITE);
    writtenBack_ = end;
}

void OutputFile::closeStream() {
    if (file_ == nullptr)
        return;
    giveName();  // an unnamed file would go with its last descriptor
    std::FILE* f = file_;
    file_ = nullptr;
    if (int e = closeWritten(f, !device_))
        fail(path_, e);
}

void OutputFile::commit() {
    if (device_) {
        writeThrough();
        return;
    }
    closeStream();
    commitClosed();
}

void OutputFile::commitClosed() {
    if (device_) {
        writeThrough();
        return;
    }
    if (file_ != nullptr)
        closeStream();
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        fail(path_, errno);
    done_ = true;
}

// The finished bytes to the device or FIFO itself, opened only now so that
// a failed report writes nothing to it.
void OutputFile::writeThrough() {
    std::FILE* from = file_;
    if (from == nullptr)
        from = std::fopen(temp_.c_str(), "rb");
    if (from == nullptr)
        fail(path_, errno);
    struct Close {
        std::FILE*& f;
        bool owned;
        ~Close() {
            if (owned && f)
                std::fclose(f);
        }
    } closeFrom{from, from != file_};
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0)
        fail(path_, errno ? errno : EIO);
    // Non-blocking open: a FIFO nobody reads is refused instead of hanging.
    int out = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (out < 0) {
        if (errno == ENXIO)
            throw OutputError("Cannot write " + path_ + ": no program is reading from it");
        fail(path_, errno);
    }
    int flags = ::fcntl(out, F_GETFL);
    ::fcntl(out, F_SETFL, flags & ~O_NONBLOCK);
    try {
        char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, from)) > 0)
            writeAll(out, chunk, n, path_);
        if (std::ferror(from))
            fail(path_, EIO);
    } catch (...) {
        ::close(out);
        throw;
    }
    if (::close(out) != 0 && errno != EINTR)
        fail(path_, errno);
    discard();
}

void OutputFile::discard() noexcept {
    if (done_)
        return;
    done_ = true;
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
}

OutputFolder::OutputFolder(std::string path) : path_(std::move(path)) {
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
    if (path_.empty())
        throw OutputError("Cannot write the report: no folder name given");
    target_ = followLinks(path_);
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        throw OutputError("Cannot write " + path_ + ": it is not a folder");
    std::string folder = parentFolder(target_);
    removeStale(folder, target_);
    for (int tries = 0; temp_.empty(); ++tries) {
        std::string name = folder + "/" + tempPrefix(target_) + randomSuffix();
        if (::mkdir(name.c_str(), 0777) == 0)
            temp_ = name;
        else if (errno != EEXIST || tries == 100)
            OutputFile::fail(path_, errno);
    }
}

OutputFolder::~OutputFolder() {
    discard();
}

void OutputFolder::makeFolder(const std::string& name) {
    if (::mkdir((temp_ + "/" + name).c_str(), 0777) != 0 && errno != EEXIST)
        OutputFile::fail(path_ + "/" + name, errno);
}

void OutputFolder::writeFile(const std::string& name, const std::string& data) {
    std::string full = temp_ + "/" + name;
    std::FILE* f = std::fopen(full.c_str(), "wbx");
    if (f == nullptr)
        OutputFile::fail(path_ + "/" + name, errno);
    bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int e = written ? 0 : (errno ? errno : EIO);
    if (int closing = closeWritten(f, false); e == 0)
        e = closing;
    if (e != 0)
        OutputFile::fail(path_ + "/" + name, e);
}

void OutputFolder::commit() {
    std::error_code ec;
    std::string old;
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0) {
        // Move the old output aside first: rename cannot replace a full folder.
        old = parentFolder(target_) + "/" + tempPrefix(target_) + "old" + randomSuffix();
        if (std::rename(target_.c_str(), old.c_str()) != 0)
            OutputFile::fail(path_, errno);
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        int e = errno;
        if (!old.empty())
            std::rename(old.c_str(), target_.c_str());
        OutputFile::fail(path_, e);
    }
    done_ = true;
    if (!old.empty())
        fs::remove_all(old, ec);
}

void OutputFolder::discard() noexcept {
    if (done_)
        return;
    done_ = true;
    std::error_code ec;
    if (!temp_.empty())
        fs::remove_all(temp_, ec);
}

}  // namespace sa
