/*
 * Writes a file or a folder under a temporary name beside its target and renames it into place on
 * commit, so readers do not meet a half-written output. Both classes follow the same course: the
 * constructor creates the temporary, writes go into it, and commit() renames it. Without a
 * successful commit, discard() deletes it, at the latest from the destructor. Errors name the
 * target path, not the temporary one.
 */
#include "platform/report/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/report/generator.h"

namespace sa::report {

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

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Staying in the target's folder keeps the rename within one file system. "out/a.txt" gives
// "out/.a.txt.XXXXXX"; mkstemp and mkdtemp need the six X's at the end and overwrite them.
std::string tempPattern(const std::string& path) {
    return parentFolder(path) + "/." + baseName(path) + ".XXXXXX";
}

}  // namespace

void OutputFile::fail(const std::string& path, int error) {
    throw ReportError("Cannot write " + path + ": " + std::strerror(error));
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    if (path_.empty())
        throw ReportError("Cannot write the report: no file name given");
    std::string pattern = tempPattern(path_);
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        fail(path_, errno);
    temp_ = pattern;
    // mkstemp makes the file private; an output is an ordinary document.
    mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask goes straight back. With a mask of 022
    // the file gets 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        // close and unlink may change errno, so it is saved first. The cleanup is done here
        // because a constructor that throws gets no destructor call.
        int e = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        fail(path_, e);
    }
}

OutputFile::~OutputFile() {
    discard();
}

// Must come before closeStream(), which leaves file_ null.
void OutputFile::write(const void* data, std::size_t size) {
    if (size == 0)
        return;
    if (std::fwrite(data, 1, size, file_) != size)
        fail(path_, errno ? errno : EIO);
}

void OutputFile::closeStream() {
    if (file_ == nullptr)
        return;
    std::FILE* f = file_;
    // Cleared before anything can throw, so discard() cannot close the stream a second time.
    file_ = nullptr;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int e = errno;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. fsync sees only what fflush has already passed on.
    if (ok && ::fsync(fileno(f)) != 0) {
        ok = false;
        e = errno;
    }
    // Closing happens even after a failure, but the first error is the one reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok)
        fail(path_, e ? e : EIO);
}

void OutputFile::commit() {
    closeStream();
    commitClosed();
}

void OutputFile::commitClosed() {
    if (file_ != nullptr)
        closeStream();
    // rename replaces an existing file in one step. If it fails, done_ stays unset and discard()
    // still removes the temporary.
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
        fail(path_, errno);
    done_ = true;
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
    // With a trailing slash the base name would be empty and the temporary would land inside the
    // target; "/" itself is kept.
    while (path_.size() > 1 && path_.back() == '/')
        path_.pop_back();
    if (path_.empty())
        throw ReportError("Cannot write the report: no folder name given");
    std::string pattern = tempPattern(path_);
    if (mkdtemp(pattern.data()) == nullptr)
        OutputFile::fail(path_, errno);
    temp_ = pattern;
    mode_t mask = umask(0);
    umask(mask);
    ::chmod(temp_.c_str(), 0777 & ~mask);
}

OutputFolder::~OutputFolder() {
    discard();
}

void OutputFolder::makeFolder(const std::string& name) {
    // A folder that already exists counts as success.
    if (::mkdir((temp_ + "/" + name).c_str(), 0777) != 0 && errno != EEXIST)
        OutputFile::fail(path_ + "/" + name, errno);
}

void OutputFolder::writeFile(const std::string& name, const std::string& data) {
    std::string full = temp_ + "/" + name;
    std::FILE* f = std::fopen(full.c_str(), "wb");
    if (f == nullptr)
        OutputFile::fail(path_ + "/" + name, errno);
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int e = errno;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok)
        OutputFile::fail(path_ + "/" + name, e ? e : EIO);
}

// There is a short moment between the two renames when nothing stands at path_.
void OutputFolder::commit() {
    std::error_code ec;
    std::string old;
    if (fs::exists(path_, ec)) {
        // Move the old output aside first: rename cannot replace a full folder.
        old = tempPattern(path_);
        // Swaps the six X's for a fixed name, "out/.R_HTML.old", so a copy left by an earlier run
        // is found and removed on the next line.
        old.replace(old.size() - 6, 6, "old");
        fs::remove_all(old, ec);
        if (std::rename(path_.c_str(), old.c_str()) != 0)
            OutputFile::fail(path_, errno);
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        int e = errno;
        // Puts the previous output back before reporting the error.
        if (!old.empty())
            std::rename(old.c_str(), path_.c_str());
        OutputFile::fail(path_, e);
    }
    done_ = true;
    // The new output is already in place, so a failure to delete the old one is ignored.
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

}  // namespace sa::report
