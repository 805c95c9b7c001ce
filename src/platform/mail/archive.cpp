/*
 * Turns a report output into one attachable file. prepareAttachment() passes a plain file through
 * and sends a folder to zipFolder(), which lists the contents with collect(), builds the archive
 * under a temporary name and renames it into place. The order matters: the temporary file exists
 * before the listing, so it can be recognised and left out, and its cleanup guard is set up before
 * anything later can throw.
 */
#include "platform/mail/archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/mail/mail.h"

namespace sa::mail {

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;  // relative, '/' separated
    fs::path path;
    bool folder = false;
};

// Compares the files themselves, not the spelling of the paths, so "out/../a.zip" matches "a.zip".
// An error, such as a target that does not exist yet, counts as not the same.
bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

std::vector<Entry> collect(const fs::path& folder, const fs::path& skip, const fs::path& skipTemp) {
    std::vector<Entry> entries;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) {
        throw MailError("The folder " + folder.string() + " cannot be read: " + error.message());
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink(error) || samePath(entry.path(), skip) ||
            samePath(entry.path(), skipTemp)) {
            continue;
        }
        bool isFolder = entry.is_directory(error);
        // Pipes, sockets and devices are passed over; only folders and regular files are listed.
        if (!isFolder && !entry.is_regular_file(error)) {
            continue;
        }
        // Under "/out/rep", the file "/out/rep/_Images/a.png" gets the entry name "_Images/a.png".
        entries.push_back(
            {entry.path().lexically_relative(folder).generic_string(), entry.path(), isFolder});
    }
    // A failed increment moves the iterator to the end, which stops the loop just as a finished
    // walk does. This test tells them apart, so a partial listing is not zipped.
    if (error) {
        throw MailError("The folder " + folder.string() + " cannot be read: " + error.message());
    }
    // Directory order is unspecified, so sorting gives a repeatable entry order. A folder's name
    // is a prefix of its contents' names and therefore comes before them.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string zipError(zip_t* archive) {
    return zip_strerror(archive);
}

}  // namespace

void zipFolder(const std::string& folder, const std::string& zipPath) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw MailError("The folder to zip does not exist: " + folder);
    }
    fs::path target(zipPath);
    fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();

    // The temporary file shares the target's folder, because rename cannot cross file systems. For
    // "/out/rep.zip" the pattern is "/out/.rep.zip.XXXXXX"; mkstemp overwrites the X's in place,
    // hence the writable, NUL-terminated buffer.
    std::string pattern = (parent / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        throw MailError("Cannot write " + zipPath + ": " + std::strerror(errno));
    }
    close(fd);
    std::string temp(name.data());
    // Deletes the temporary file on every way out by exception; `keep` is set only after the
    // rename has succeeded.
    struct Remove {
        std::string path;
        bool keep = false;
        ~Remove() {
            if (!keep) {
                unlink(path.c_str());
            }
        }
    } cleanup{temp};

    std::vector<Entry> entries = collect(folder, target, temp);
    if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.folder; })) {
        throw MailError("The folder " + folder + " holds no file to send.");
    }

    int code = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        // No archive object exists after a failed open, so the message has to be built from the
        // returned code.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        std::string why = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        throw MailError("Cannot write " + zipPath + ": " + why);
    }
    // Drops the archive without writing it, then throws. Callers pass the reason as a string
    // already copied out of the archive, so it outlives the discard.
    auto fail = [&](const std::string& why) {
        zip_discard(archive);
        throw MailError("Cannot write " + zipPath + ": " + why);
    };
    for (const auto& entry : entries) {
        if (entry.folder) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                fail(zipError(archive));
            }
            continue;
        }
        zip_source_t* source = zip_source_file(archive, entry.path.c_str(), 0, 0);
        if (source == nullptr) {
            fail(entry.path.string() + ": " + zipError(archive));
        }
        // A successful add hands the source over to the archive; after a failed one it is still
        // ours to free.
        if (zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(entry.path.string() + ": " + zipError(archive));
        }
    }
    // libzip reads the source files and writes the archive here, so read errors and a full disk
    // can show up this late. A failed close leaves the archive open, and fail() then discards it.
    if (zip_close(archive) != 0) {
        fail(zipError(archive));
    }
    // mkstemp made it private; a written report is an ordinary file.
    chmod(temp.c_str(), 0644);
    if (rename(temp.c_str(), zipPath.c_str()) != 0) {
        throw MailError("Cannot write " + zipPath + ": " + std::strerror(errno));
    }
    cleanup.keep = true;
}

std::string prepareAttachment(const std::string& outputPath) {
    std::error_code error;
    auto status = fs::status(outputPath, error);
    if (fs::is_regular_file(status)) {
        return outputPath;
    }
    if (fs::is_directory(status)) {
        std::string folder = outputPath;
        // Without this, "/out/rep/" would yield "/out/rep/.zip" inside the folder instead of
        // "/out/rep.zip" beside it. The size test keeps "/" itself from becoming empty.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        std::string zipPath = folder + ".zip";
        zipFolder(folder, zipPath);
        return zipPath;
    }
    throw MailError("The file to attach does not exist: " + outputPath);
}

}  // namespace sa::mail
