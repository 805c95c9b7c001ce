#pragma once
// A fresh company file in a temporary folder for each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "data/company.h"
#include "support/company.h"

namespace sa::data::test {

using TempFolder = ::sa::test::TempDir;

class CompanyTest : public ::testing::Test {
  protected:
    void SetUp() override { company_.emplace("sa-data"); }
    // Closes only: a test may open another company in the same folder.
    void TearDown() override { closeThreadConnection(); }
    const std::string& path() const { return company_->path(); }
    const TempFolder& folder() const { return company_->folder(); }

  private:
    std::optional<::sa::test::FixtureCompany> company_;
};

}  // namespace sa::data::test
