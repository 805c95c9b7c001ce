#pragma once
// A fresh company per test, the scripted face, and a raw look at the file
// beside the data library (to damage it, hold it, or read it as stored).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/record.h"
#include "platform/core/threads.h"
#include "platform/window/scripted.h"
#include "platform/window/window.h"
#include "support/company.h"

namespace sa::utilities::test {

// Every window description the face was handed, beside what it records.
class RecordingFace : public window::ScriptedBackend {
  public:
    using ScriptedBackend::ScriptedBackend;
    window::WindowHandle open(const window::WindowDesc& shown, const window::WindowState& state,
                              window::WindowHandle parent,
                              const std::optional<WindowGeometry>& restored) override {
        descs.push_back(shown);
        return ScriptedBackend::open(shown, state, parent, restored);
    }
    window::Button message(const window::MessageDesc& message,
                           window::WindowHandle parent) override {
        messages.push_back(message);
        return ScriptedBackend::message(message, parent);
    }
    std::vector<window::WindowDesc> descs;
    std::vector<window::MessageDesc> messages;
};

// A plain SQLite connection to the company, for what the data library
// rightly does not offer.
class Raw {
  public:
    explicit Raw(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Raw() { sqlite3_close(db_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message ? message : "");
            sqlite3_free(message);
        }
    }
    // Every row of the query, its columns joined by '|'.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = sqlite3_column_text(stmt, c);
                row +=
                    (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string one(const std::string& sql) {
        auto all = rows(sql);
        return all.empty() ? std::string() : all.front();
    }

  private:
    sqlite3* db_ = nullptr;
};

class CompanyFixture : public ::testing::Test {
  protected:
    void SetUp() override { company_.emplace("sa-utilities"); }
    void TearDown() override {
        window::setBackend(nullptr);
        company_.reset();
    }
    const std::string& path() const { return company_->path(); }

    // Adds one record; `values` by field name in the import text form.
    static void add(const char* file, const std::map<std::string, std::string>& values) {
        ::sa::test::FixtureCompany::add(file, values);
    }

    // A table as stored, in row id order (no key is relied on).
    std::vector<std::string> stored(const std::string& table) {
        Raw raw(path());
        return raw.rows("SELECT * FROM \"" + table + "\" ORDER BY ROW_ID");
    }

  private:
    std::optional<::sa::test::FixtureCompany> company_;
};

// Texts of the messages shown, in order.
inline std::vector<std::string> messageTexts(const RecordingFace& face) {
    std::vector<std::string> out;
    for (const auto& m : face.messages)
        out.push_back(m.text);
    return out;
}

}  // namespace sa::utilities::test
