// The inventory module's product browse stand-in (BRW_PRODUCTS).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "data/company.h"
#include "data/record.h"
#include "platform/window/scripted.h"
#include "windows/in_standins.h"

namespace sa::windows {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each test its own company database in a fresh temporary folder, so no product stored by
// one test can appear in the list of another.
class ProductBrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string;
        // afterwards pattern holds the real folder name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sa-browse-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        data::openCompany(folder_ + "/company.db", {.createIfMissing = true});
    }
    void TearDown() override {
        // The scripted face is a local of the test body and is already gone here, so the global
        // pointer to it is dropped.
        window::setBackend(nullptr);
        // The connection is closed before the folder that holds its database file is removed.
        data::closeThreadConnection();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A failed insert fails the test, but ASSERT_EQ returns from this helper only, so the test
    // body carries on.
    static void add(const char* code, const char* description, const char* group) {
        data::Buffer& b = data::buffer("PRODUCT");
        b.clear();
        b.setText(data::field("PRO:PROCODE"), code);
        b.setText(data::field("PRO:DESC"), description);
        b.setText(data::field("PRO:PGRCODE"), group);
        ASSERT_EQ(b.insert(), data::Result::Ok) << b.lastError();
    }
    // Keeps the transcript lines that start with "row ?List: " and cuts off those 11 characters,
    // leaving the row's columns joined by " | ", in the order drawn.
    std::vector<std::string> rowsShown(const window::ScriptedBackend& face) {
        std::vector<std::string> rows;
        for (const auto& line : face.transcript()) {
            if (line.rfind("row ?List: ", 0) == 0)
                rows.push_back(line.substr(11));
        }
        return rows;
    }
    std::string folder_;
};

TEST_F(ProductBrowseTest, ListsEveryProductInCodeOrder) {
    // Stored out of order; a lower-case code sorts above upper case.
    add("WIDGET", "Blue widget", "HW");
    add("bolt", "Small bolt", "HW");
    add("ANVIL", "Anvil 50 kg", "TOOLS");
    window::ScriptedBackend face(window::Script().press("&Close"));
    window::setBackend(&face);
    EXPECT_EQ(browseProducts(), Response::RequestCancelled);
    EXPECT_THAT(face.problems(), IsEmpty());
    EXPECT_THAT(rowsShown(face),
                ElementsAre("ANVIL | Anvil 50 kg | TOOLS", "WIDGET | Blue widget | HW",
                            "bolt | Small bolt | HW"));
    EXPECT_THAT(face.shown(), ::testing::Contains("Products"));
}

// Ends through the window's own close instead of the button, so that way out is run too.
TEST_F(ProductBrowseTest, AnEmptyFileIsAnEmptyList) {
    window::ScriptedBackend face(window::Script().closeWindow());
    window::setBackend(&face);
    browseProducts();
    EXPECT_THAT(rowsShown(face), IsEmpty());
    EXPECT_THAT(face.problems(), IsEmpty());
}

}  // namespace
}  // namespace sa::windows
