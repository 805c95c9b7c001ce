#pragma once
// Private to src/data: a company connection opened through SOCI's sqlite3
// back-end, and its native handle for the hot paths. Kept apart because SOCI
// wraps <sqlite3.h> in a namespace of its own.
#include <memory>
#include <string>

struct sqlite3;

namespace sa::data::detail {

class SociSession {
  public:
    // Opens (and, when missing, creates) the SQLite file. Throws DataError
    // naming the path when SQLite cannot open it. `readOnly` opens it for
    // reading alone, as a file nobody changes: no lock, journal or WAL
    // side files are made beside it.
    explicit SociSession(const std::string& path, bool readOnly = false);
    ~SociSession();
    SociSession(const SociSession&) = delete;
    SociSession& operator=(const SociSession&) = delete;

    sqlite3* handle() const;
    // PRAGMA `name` as an integer (application_id, user_version). Throws
    // DataError when the file is not a database.
    int pragmaInt(const std::string& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sa::data::detail
