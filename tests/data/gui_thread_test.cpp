// No store access on the desktop's GUI thread: opening a company or reading
// a record there is refused before the database is touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "data/company.h"
#include "data/record.h"
#include "platform/core/threads.h"

namespace sa::data {
namespace {

TEST(GuiThreadStore, OpeningAndReadingAreRefusedThere) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sa-gui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string path = (folder / "company.db").string();
    openCompany(path, {.createIfMissing = true});
    closeThreadConnection();

    setGuiThreadTest([] { return true; });
    EXPECT_THROW(openCompany((folder / "other.db").string(), {.createIfMissing = true}),
                 std::logic_error);
    EXPECT_FALSE(std::filesystem::exists(folder / "other.db"));
    Buffer& customer = buffer("CUSTOMER");
    customer.clear();
    customer.position(key("CUS:CUSNO_KEY"));
    EXPECT_THROW(customer.next(), std::logic_error);
    setGuiThreadTest({});

    customer.clear();
    customer.position(key("CUS:CUSNO_KEY"));
    EXPECT_NE(customer.next(), Result::Ok);
    closeThreadConnection();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sa::data
