#pragma once
// The one QApplication of the gui tests (offscreen unless the platform is
// set), and a pump of its events until a step is done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace sa::gui::test {

// The application lives from the first test to the end of the run and goes
// before main returns: Qt's own statics must outlive it.
class QtEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { application.reset(); }
    std::unique_ptr<QApplication> application;
};

inline QtEnvironment& qtEnvironment() {
    static QtEnvironment* const environment =
        static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));
    return *environment;
}

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    QtEnvironment& qt = qtEnvironment();
    if (!qt.application) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        qt.application = std::make_unique<QApplication>(argc, argv);
    }
    return *qt.application;
}

// Runs the GUI thread until `done` (a step function returning true when
// finished); fails instead of hanging when nothing happens for long.
inline bool pump(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 30000)
            return false;
        app().processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace sa::gui::test
