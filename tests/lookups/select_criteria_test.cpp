// The selection criteria window through the scripted face: what each way of
// leaving it stores, that it opens on "A" / "A" every time, and that the
// values are the calling thread's.
#include "lookups/select_criteria.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/core/threads.h"
#include "platform/window/scripted.h"

namespace sa::lookups {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using window::Script;
using window::ScriptedBackend;

struct Left {
    std::string columns, order;
    bool cancelled;
};

class SelectCriteriaTest : public ::testing::Test {
  protected:
    void TearDown() override {
        window::setBackend(nullptr);
        closeDown().requested.store(false);
    }
    // Runs the window once per script on this thread; what it left each time.
    std::vector<Left> runEach(std::vector<Script> scripts) {
        std::vector<Left> left;
        for (auto& script : scripts) {
            ScriptedBackend face(std::move(script));
            window::setBackend(&face);
            selectCriteria();
            window::setBackend(nullptr);
            EXPECT_THAT(face.problems(), IsEmpty());
            shown_ = face.shown();
            const SelectionValues& v = selectionValues();
            left.push_back({v.columns, v.order, v.cancelled});
        }
        return left;
    }
    std::vector<std::string> shown_;
};

Script pressing(const char* button) {
    Script s;
    s.press(button);
    return s;
}

Script choosing(const char* columns, const char* order, const char* button) {
    Script s;
    s.set("RPT:COLUMNS", columns).set("RPT:ORDER", order).press(button);
    return s;
}

TEST_F(SelectCriteriaTest, EachWayOfLeavingStoresItsValues) {
    struct Case {
        const char* name;
        std::vector<Script> scripts;
        Left expected;  // after the last script
    };
    Script closed;
    closed.set("RPT:COLUMNS", "M").closeWindow();
    std::vector<Case> cases;
    cases.push_back({"OK untouched", {pressing("&OK")}, {"A", "A", false}});
    cases.push_back({"OK with choices", {choosing("Y", "C", "&OK")}, {"Y", "C", false}});
    cases.push_back({"Cancel keeps the fields", {choosing("M", "C", "&Cancel")}, {"M", "C", true}});
    cases.push_back({"Cancel then OK", {pressing("&Cancel"), pressing("&OK")}, {"A", "A", false}});
    // The close box counts as cancel, with the fields as they stood.
    cases.push_back({"close box after OK", {pressing("&OK"), closed}, {"M", "A", true}});
    // Help changes nothing; the window stays open until OK.
    Script help;
    help.set("RPT:COLUMNS", "M").press("&Help").press("&OK");
    cases.push_back({"Help then OK", {choosing("Y", "C", "&OK"), help}, {"M", "A", false}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Left> left = runEach(std::move(c.scripts));
        EXPECT_EQ(left.back().columns, c.expected.columns);
        EXPECT_EQ(left.back().order, c.expected.order);
        EXPECT_EQ(left.back().cancelled, c.expected.cancelled);
    }
}

TEST_F(SelectCriteriaTest, OpensOnAllRecordsAndAlphaEveryTime) {
    std::vector<Left> left = runEach({choosing("Y", "C", "&OK"), pressing("&OK")});
    EXPECT_EQ(left[1].columns, "A");
    EXPECT_EQ(left[1].order, "A");
    for (const char* text : {"Select Report Parameters", "Print", "All records",
                             "Records With Sales this Month", "Records With Sales this Year",
                             "Order by", "Alpha", "Code or Number", "&Cancel", "&OK", "&Help"})
        EXPECT_THAT(shown_, Contains(std::string(text)));
}

TEST_F(SelectCriteriaTest, TheHostClosingDownNeverStartsAReport) {
    runEach({choosing("Y", "C", "&OK")});
    closeDown().requested.store(true);
    ScriptedBackend face;
    window::setBackend(&face);
    selectCriteria();
    EXPECT_TRUE(selectionValues().cancelled);
}

TEST_F(SelectCriteriaTest, EachThreadKeepsItsOwnChoices) {
    // A new thread starts with the blank values.
    auto fresh = std::async(std::launch::async, [] { return selectionValues(); }).get();
    EXPECT_EQ(fresh.columns, "   ");
    EXPECT_EQ(fresh.order, "   ");
    EXPECT_FALSE(fresh.cancelled);

    // The first report's window closes; before that report reads its values
    // a second report's window runs on another thread.
    Script script = choosing("M", "C", "&OK");
    script.press("&Cancel");
    ScriptedBackend face(std::move(script));
    window::setBackend(&face);
    std::promise<void> firstClosed, secondClosed;
    std::thread first([&] {
        selectCriteria();
        firstClosed.set_value();
        secondClosed.get_future().wait();
        const SelectionValues& v = selectionValues();
        EXPECT_EQ(v.columns, "M");
        EXPECT_EQ(v.order, "C");
        EXPECT_FALSE(v.cancelled);
    });
    std::thread second([&] {
        firstClosed.get_future().wait();
        selectCriteria();
        EXPECT_TRUE(selectionValues().cancelled);
        EXPECT_EQ(selectionValues().columns, "A");
        secondClosed.set_value();
    });
    first.join();
    second.join();
    EXPECT_THAT(face.problems(), IsEmpty());
}

}  // namespace
}  // namespace sa::lookups
