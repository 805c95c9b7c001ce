#pragma once
// A fresh company for each test, on each store: a file in a temporary
// folder, or a database of its own on the tests' PostgreSQL server.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "data/company.h"
#include "pg/test_server.h"
#include "support/files.h"

namespace sa::data::test {

using TempFolder = ::sa::test::TempDir;

enum class Store { Sqlite, Postgres };

inline std::string storeName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}
// For test names and messages: "Sqlite", "Postgres".
inline void PrintTo(Store store, std::ostream* out) {
    *out << (store == Store::Sqlite ? "Sqlite" : "Postgres");
}

// Every store the tests can reach: PostgreSQL when its server runs.
inline auto allStores() {
    return ::testing::Values(Store::Sqlite, Store::Postgres);
}

class CompanyTest : public ::testing::TestWithParam<Store> {
  protected:
    void SetUp() override {
        if (GetParam() == Store::Postgres) {
            if (sa::test::pgSocketFolder().empty())
                GTEST_SKIP() << "no PostgreSQL server for the tests (SA_TEST_PG_INFO)";
            database_ = std::make_unique<sa::test::PgDatabase>();
            path_ = database_->url();
        } else {
            path_ = folder_.file("company.db");
        }
        openCompany(path_, {.createIfMissing = true});
    }
    void TearDown() override { closeThreadConnection(); }
    // The company's name as openCompany takes it: a path or a URL.
    const std::string& path() const { return path_; }
    const TempFolder& folder() const { return folder_; }
    bool onPostgres() const { return GetParam() == Store::Postgres; }

  private:
    TempFolder folder_;
    std::unique_ptr<sa::test::PgDatabase> database_;
    std::string path_;
};

}  // namespace sa::data::test
