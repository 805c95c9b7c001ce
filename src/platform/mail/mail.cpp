/*
 * Vets and labels the files of a mail before a sender handles them: one function refuses a request
 * whose files cannot be attached, the other picks the MIME type that a file's part will carry.
 */
#include "platform/mail/mail.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

namespace sa::mail {

void checkRequest(const MailRequest& request) {
    if (request.attachments.empty()) {
        throw MailError("Nothing to send: this run wrote no file to attach.");
    }
    for (const auto& path : request.attachments) {
        std::error_code error;
        // The error_code overload does not throw: a path that cannot be examined gives a status
        // that fails exists(), so the caller still gets a MailError.
        auto status = std::filesystem::status(path, error);
        if (path.empty() || !std::filesystem::exists(status)) {
            throw MailError("The file to attach does not exist: " + path);
        }
        // status() follows symbolic links, so a link to a regular file passes while a directory
        // stops here.
        if (!std::filesystem::is_regular_file(status)) {
            throw MailError("The file to attach is not a regular file: " + path);
        }
    }
}

std::string contentTypeFor(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {".pdf", "application/pdf"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".zip", "application/zip"},
        {".xml", "application/xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".csv", "text/csv; charset=utf-8"},
        {".png", "image/png"},
    };
    // Only the last suffix counts: "a.tar.ZIP" gives ".ZIP", lowered to ".zip" below. A name
    // without a suffix gives "", which is not in the table.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto found = types.find(extension);
    return found == types.end() ? "application/octet-stream" : found->second;
}

}  // namespace sa::mail
