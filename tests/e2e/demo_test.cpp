// `sa demo` makes, imports and works a whole company in one folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/run_sa.h"

namespace {

TEST(Demo, MakesAndImportsASampleCompany) {
    sa::test::TempDir dir;
    auto result = sa::test::runSa(
        {"--today", "2026-06-30", "demo", "--dir", dir.path(), "--size", "small"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("sa.db")));
    EXPECT_NE(result.err.find("records into INLINE"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Demo: done"), std::string::npos);
}

TEST(Demo, RefusesAnUnknownSize) {
    sa::test::TempDir dir;
    auto result = sa::test::runSa({"demo", "--dir", dir.path(), "--size", "huge"});
    EXPECT_EQ(result.status, 2);
}

}  // namespace
