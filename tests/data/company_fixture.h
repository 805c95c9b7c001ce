#pragma once
// A fresh company file in a temporary folder for each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/company.h"

namespace sa::data::test {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sa-data-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

class CompanyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = folder_.file("company.db");
        openCompany(path_, {.createIfMissing = true});
    }
    void TearDown() override { closeThreadConnection(); }
    const std::string& path() const { return path_; }
    const TempFolder& folder() const { return folder_; }

  private:
    TempFolder folder_;
    std::string path_;
};

}  // namespace sa::data::test
