#pragma once
// A fresh, empty company in its own temporary folder, open on this thread,
// to which a test adds the few records it needs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/company.h"
#include "data/record.h"
#include "support/files.h"

namespace sa::test {

class FixtureCompany {
  public:
    explicit FixtureCompany(const std::string& prefix = "sa-company")
        : folder_(prefix), path_(folder_.file("company.db")) {
        data::openCompany(path_, {.createIfMissing = true});
    }
    ~FixtureCompany() { data::closeThreadConnection(); }
    FixtureCompany(const FixtureCompany&) = delete;
    FixtureCompany& operator=(const FixtureCompany&) = delete;

    const std::string& path() const { return path_; }
    const TempDir& folder() const { return folder_; }

    // Adds one record; `values` by field name in the import text form.
    static void add(const char* file, const std::map<std::string, std::string>& values) {
        data::Buffer& b = data::buffer(file);
        b.clear();
        for (const auto& [name, value] : values)
            b.fromText(b.decl().fieldIndex(name), value);
        ASSERT_EQ(b.insert(), data::Result::Ok) << file << ": " << b.lastError();
    }

  private:
    TempDir folder_;
    std::string path_;
};

}  // namespace sa::test
