#pragma once
// The tests' throwaway PostgreSQL server (tests/pg/server.sh, started by a
// CTest fixture) and fresh databases on it, one per test.
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace sa::test {

// The server's socket folder, from the file the server script wrote (the
// environment's SA_TEST_PG_INFO, else the build's); empty when no server
// runs for these tests. Its superuser is `sa`.
inline std::string pgSocketFolder() {
    const char* info = std::getenv("SA_TEST_PG_INFO");
#ifdef SA_TEST_PG_INFO
    if (info == nullptr)
        info = SA_TEST_PG_INFO;
#endif
    if (info == nullptr)
        return {};
    std::ifstream in(info);
    std::string line;
    std::getline(in, line);
    return line;
}

// Runs SQL on the server's maintenance database; throws with its message.
inline void pgAdmin(const std::string& sql) {
    std::string info = "host=" + pgSocketFolder() + " user=sa dbname=postgres";
    PGconn* conn = PQconnectdb(info.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::string error;
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
        error = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!error.empty())
        throw std::runtime_error(sql + ": " + error);
}

// An empty database of its own, dropped at the end (with any sessions left).
class PgDatabase {
  public:
    PgDatabase() {
        static std::atomic<int> counter{0};
        name_ = "sa_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        pgAdmin("CREATE DATABASE " + name_);
        url_ = "postgresql://sa@/" + name_ + "?host=" + pgSocketFolder();
    }
    ~PgDatabase() {
        try {
            pgAdmin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {  // the server is stopped at the end in any case
        }
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;
    // The URL that names it, as `--db` takes it.
    const std::string& url() const { return url_; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::string url_;
};

}  // namespace sa::test
