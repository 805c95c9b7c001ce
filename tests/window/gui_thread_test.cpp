// The face's GUI thread runs no procedure: one started there is refused
// before it opens anything, the same procedure on another thread runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/window/scripted.h"
#include "platform/window/window.h"

namespace sa::window {
namespace {

class GuiFace : public ScriptedBackend {
  public:
    using ScriptedBackend::ScriptedBackend;
    bool isGuiThread() const override { return std::this_thread::get_id() == gui; }
    std::thread::id gui = std::this_thread::get_id();
};

class OneWindow : public WindowProcedure {
  public:
    OneWindow() : WindowProcedure("OneWindow") {}

  protected:
    bool init() override {
        WindowProcedure::init();
        open(WindowDesc("One Window").exitButton("&Close"));
        return true;
    }
};

TEST(GuiThread, AProcedureIsRefusedThereAndRunsElsewhere) {
    GuiFace face(Script().press("&Close"));
    setBackend(&face);
    EXPECT_THROW(OneWindow().run(), std::logic_error);
    EXPECT_TRUE(face.transcript().empty()) << "nothing was shown";
    std::thread elsewhere([] { OneWindow().run(); });
    elsewhere.join();
    EXPECT_TRUE(face.finished());
    EXPECT_TRUE(face.problems().empty());
    setBackend(nullptr);
    EXPECT_NO_THROW(checkNotGuiThread("Anything")) << "no face, no GUI thread";
}

}  // namespace
}  // namespace sa::window
