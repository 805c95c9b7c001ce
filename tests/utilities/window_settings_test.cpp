// Both utilities keep their window's place under their own settings name,
// also when the run went through (the progress window keeps none).
#include <functional>

#include "platform/core/ini.h"
#include "utilities/fixture.h"
#include "utilities/reindex.h"
#include "utilities/reset_totals.h"

namespace {

using sa::utilities::test::CompanyFixture;
using sa::window::Button;
using sa::window::Script;

// Each run gets its own settings file and scripted face, moves the window, leaves it, and then
// expects that place under the utility's section. The teardown drops the settings pointer and the
// program end before the base fixture's own teardown.
class WindowSettings : public CompanyFixture {
  protected:
    void TearDown() override {
        sa::setCurrentSettings(nullptr);
        sa::utilities::setProgramEnd(nullptr);
        CompanyFixture::TearDown();
    }
};

TEST_F(WindowSettings, EachWindowIsKeptUnderItsName) {
    // An empty callable stands in as the program end, so calling it has no effect on the test
    // process.
    sa::utilities::setProgramEnd([] {});
    const sa::WindowGeometry where{5, 6, 700, 500, false};
    struct Case {
        const char* name;
        const char* section;
        Script script;
        std::function<void()> run;
    };
    std::vector<Case> cases{
        {"reset, Exit", "Win_ResetTotals", Script().moveTo(where).press("E&xit"),
         [] { sa::utilities::ResetTotals().run(); }},
        {"reset, OK", "Win_ResetTotals", Script().moveTo(where).press("OK"),
         [] { sa::utilities::ResetTotals().run(); }},
        {"reindex, Cancel", "Win_Reindex", Script().moveTo(where).press("&Cancel"),
         [] { sa::utilities::Reindex().run(); }},
        {"reindex, run", "Win_Reindex",
         Script().moveTo(where).press("OK").answer(Button::Yes).answer(Button::Yes),
         [] { sa::utilities::Reindex().run(); }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The index gives each case a new file. Two cases share each section, so with one file a
        // place saved by the first would satisfy the second.
        sa::IniClass ini(path() + "." + std::to_string(i) + ".ini");
        sa::setCurrentSettings(&ini);
        sa::window::ScriptedBackend face(c.script);
        sa::window::setBackend(&face);
        c.run();
        EXPECT_EQ(ini.fetch(c.section), where);
        EXPECT_TRUE(face.problems().empty());
        // The settings are detached while `ini` still exists, as it is destroyed at the end of
        // this pass.
        sa::setCurrentSettings(nullptr);
    }
}

}  // namespace
