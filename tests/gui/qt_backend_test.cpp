// The desktop face under the offscreen Qt platform: a procedure on its own
// thread opens a described window; the GUI thread fills a field, presses a
// button and answers the message box; the procedure reads the result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "gui/qt_backend.h"
#include "platform/core/threads.h"
#include "platform/window/window.h"

namespace {

using namespace sa::window;

// The application lives from the first test to the end of the run and goes
// before main returns: Qt's own statics must outlive it.
class QtEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { application.reset(); }
    std::unique_ptr<QApplication> application;
};

QtEnvironment* const gQt =
    static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

QApplication& app() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    if (!gQt->application) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        gQt->application = std::make_unique<QApplication>(argc, argv);
    }
    return *gQt->application;
}

template <typename T>
T* findShown(const QString& name = {}) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* direct = qobject_cast<T*>(top);
            direct && (name.isEmpty() || top->objectName() == name)) {
            return direct;
        }
        if (!name.isEmpty()) {
            if (auto* child = top->findChild<T*>(name); child && child->isVisible())
                return child;
        }
    }
    return nullptr;
}

// Runs the GUI thread until `done` (a step function returning true when
// finished); fails instead of hanging when nothing happens for long.
bool pump(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 30000)
            return false;
        app().processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

WindowDesc criteria() {
    WindowDesc desc("Customer Analysis Report", "Rpt_CustomerAnalysis");
    desc.text("DO NOT RUN.... Only for testing purposes", "?Warning")
        .prompt("From:")
        .entry("STARTCUSTOMER", "s6")
        .dropList("LOC:Period", {"End of Year"})
        .list("?List", {"Number", "Name"})
        .check("LOC:Detail", "Detail")
        .progress()
        .okButton("Proceed", "?Pause")
        .exitButton("Cancel");
    desc.last().icon = "Cancel.ico";
    desc.controls[0].colour = kRed;
    return desc;
}

TEST(QtFace, ShowsADescriptionAndReportsWhatTheUserDid) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);

    std::atomic<bool> finished{false};
    std::string start, period, pressed;
    int row = -2;
    Button emailed = Button::None;
    std::thread procedure([&] {
        Window w(criteria());
        w.setRows("?LOC:Period", {{"202406"}, {"202506"}});
        w.setRows("?List", {{"1", "Adams"}, {"2", "Baker"}});
        w.setValue("STARTCUSTOMER", "000001");
        w.setProgress("?Progress", 40);
        while (auto event = w.nextEvent()) {
            if (event->accepted("?Pause") || event->accepted("?Cancel")) {
                pressed = event->control;
                start = w.value("STARTCUSTOMER");
                period = w.value("LOC:Period");
                row = w.selected("?List");
                w.close();
            }
        }
        emailed = MessageBox::ask("Email this Report?", "PDF File Attachment", Icon::Exclamation);
        finished = true;
    });

    QDialog* dialog = nullptr;
    ASSERT_TRUE(pump([&] {
        dialog = findShown<QDialog>();
        return dialog && dialog->findChild<QProgressBar*>("?Progress") &&
               dialog->findChild<QProgressBar*>("?Progress")->value() == 40 &&
               dialog->findChild<QLineEdit*>("?STARTCUSTOMER")->text() == "000001" &&
               dialog->findChild<QTableWidget*>("?List")->rowCount() == 2;
    }));
    EXPECT_EQ(dialog->windowTitle(), "Customer Analysis Report");
    auto* warning = dialog->findChild<QLabel*>("?Warning");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), "DO NOT RUN.... Only for testing purposes");
    EXPECT_TRUE(warning->styleSheet().contains("#ff0000"));
    auto* edit = dialog->findChild<QLineEdit*>("?STARTCUSTOMER");
    EXPECT_EQ(edit->maxLength(), 6);
    auto* years = dialog->findChild<QComboBox*>("?LOC:Period");
    ASSERT_EQ(years->count(), 2);

    type(edit, "000042");
    years->setCurrentIndex(1);
    Q_EMIT years->activated(1);
    dialog->findChild<QTableWidget*>("?List")->setCurrentCell(1, 0);
    dialog->findChild<QPushButton*>("?Pause")->click();

    QMessageBox* box = nullptr;
    ASSERT_TRUE(pump([&] { return (box = findShown<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(box->windowTitle(), "PDF File Attachment");
    EXPECT_EQ(box->text(), "Email this Report?");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    box->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(pump([&] { return finished.load(); }));
    procedure.join();

    EXPECT_EQ(pressed, "?Pause");
    EXPECT_EQ(start, "000042");
    EXPECT_EQ(period, "202506");
    EXPECT_EQ(row, 1);
    EXPECT_EQ(emailed, Button::Yes);
    setBackend(nullptr);
}

TEST(QtFace, TitleBarCloseIsTheExitButtonAndTimersTick) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);
    std::atomic<bool> finished{false};
    int ticks = 0;
    std::string ended;
    std::thread procedure([&] {
        Window w(
            WindowDesc("Processing").text("Processing Files").exitButton("Cancel").withTimer(1));
        while (auto event = w.nextEvent()) {
            if (event->kind == EventKind::Timer)
                ++ticks;
            if (event->kind == EventKind::Accepted) {
                ended = event->control;
                w.close();
            }
        }
        finished = true;
    });
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pump([&] { return (dialog = findShown<QDialog>()) != nullptr; }));
    ASSERT_TRUE(pump([&] { return ticks >= 3; }));
    dialog->close();
    ASSERT_TRUE(pump([&] { return finished.load(); }));
    procedure.join();
    EXPECT_EQ(ended, "?Cancel");
    setBackend(nullptr);
}

TEST(QtFace, AWindowSavedOffTheScreenOpensOnIt) {
    app();
    sa::gui::QtBackend face;
    WindowDesc desc("Sales Analysis");
    desc.exitButton("Close");
    auto handle = face.open(desc, {}, 0, sa::WindowGeometry{-5000, -5000, 300, 200, false});
    face.keepOnDesktop(handle);
    QDialog* dialog = face.dialog(handle);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().intersects(dialog->frameGeometry()));
    face.close(handle);
}

TEST(QtFace, AQuestionAskedOnTheGuiThreadDoesNotBlockIt) {
    app();
    sa::gui::QtBackend face;
    // The click may come before the box is up: keep trying until it lands.
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, [] {
        if (auto* box = findShown<QMessageBox>())
            box->button(QMessageBox::No)->click();
    });
    retry.start(5);
    MessageDesc question;
    question.text = "Quit SA?";
    question.caption = "SA";
    question.buttons = Button::Yes | Button::No;
    question.defaultButton = Button::Yes;
    EXPECT_EQ(face.message(question, 0), Button::No);
}

TEST(QtFace, CloseDownWakesAWaitingWindow) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);
    std::atomic<bool> finished{false};
    bool closedDown = false;
    std::thread procedure([&] {
        Window w(WindowDesc("Sales Analysis").exitButton("Close"));
        while (w.nextEvent()) {
        }
        closedDown = w.closedDown();
        finished = true;
    });
    ASSERT_TRUE(pump([&] { return findShown<QDialog>() != nullptr; }));
    sa::closeDown().requested = true;
    face.closeDown();
    ASSERT_TRUE(pump([&] { return finished.load(); }));
    procedure.join();
    sa::closeDown().requested = false;
    EXPECT_TRUE(closedDown);
    setBackend(nullptr);
}

}  // namespace
