/*
 * Turns a company path into a SOCI connect string, opens the SQLite file with it and lends out the
 * native handle. SOCI's exceptions leave here as DataError, so callers need not know the library.
 * The session sits behind Impl, which keeps SOCI's headers out of the class declaration.
 */
#include "data/soci_session.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <cctype>

#include "data/error.h"

namespace sa::data::detail {

struct SociSession::Impl {
    soci::session session;
};

namespace {

// An SQLite URI naming the file, every byte that could mean something in
// a URI escaped.
std::string readOnlyUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // Unsigned, because a negative char would break isalnum and index kHex out of range; a '?'
    // (0x3F) becomes %3F.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// SOCI's connect string quotes a value in double quotes.
std::string connectString(const std::string& path, bool readOnly) {
    std::string quotedPath = "\"";
    for (char c : readOnly ? readOnlyUri(path) : path) {
        // Can only happen on a writable open: in the read-only URI a quote is already %22.
        if (c == '"')
            throw DataError("Company path may not contain a double quote: " + path);
        quotedPath += c;
    }
    return "db=" + quotedPath + "\"" + (readOnly ? " readonly=1" : "");
}

}  // namespace

SociSession::SociSession(const std::string& path, bool readOnly) : impl_(std::make_unique<Impl>()) {
    try {
        impl_->session.open(soci::sqlite3, connectString(path, readOnly));
    } catch (const soci::soci_error& error) {
        throw DataError("Cannot open the company " + path + ": " + error.what());
    }
}

SociSession::~SociSession() = default;

// The session keeps ownership: the handle dies with it and must not be closed by the caller.
sqlite3* SociSession::handle() const {
    auto* backend = static_cast<soci::sqlite3_session_backend*>(impl_->session.get_backend());
    return reinterpret_cast<sqlite3*>(backend->conn_);
}

int SociSession::pragmaInt(const std::string& name) {
    int value = 0;
    try {
        impl_->session << "PRAGMA " + name, soci::into(value);
    } catch (const soci::soci_error& error) {
        throw DataError(error.what());
    }
    return value;
}

}  // namespace sa::data::detail
