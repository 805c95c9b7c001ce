#include "data/soci_session.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "data/error.h"

namespace sa::data::detail {

struct SociSession::Impl {
    soci::session session;
};

namespace {

// SOCI's connect string quotes a value in double quotes.
std::string connectString(const std::string& path) {
    std::string quotedPath = "\"";
    for (char c : path) {
        if (c == '"')
            throw DataError("Company path may not contain a double quote: " + path);
        quotedPath += c;
    }
    return "db=" + quotedPath + "\"";
}

}  // namespace

SociSession::SociSession(const std::string& path) : impl_(std::make_unique<Impl>()) {
    try {
        impl_->session.open(soci::sqlite3, connectString(path));
    } catch (const soci::soci_error& error) {
        throw DataError("Cannot open the company " + path + ": " + error.what());
    }
}

SociSession::~SociSession() = default;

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
