// The desktop face under the offscreen Qt platform: a procedure on its own
// thread opens a described window; the GUI thread fills a field, presses a
// button and answers the message box; the procedure reads the result.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "gui/qt_app.h"
#include "gui/qt_backend.h"
#include "platform/core/threads.h"
#include "platform/window/window.h"

// QtGui's own entry for simulated keys: through the window system, so they
// meet shortcuts and focus handling as a real key press does.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text,
                                    bool autorepeat, ushort count);

namespace {

using namespace sa::window;

using sa::gui::test::app;
using sa::gui::test::pump;

// Drives real dialogs and checks both what the user sees and what the program gets back. In most
// tests a procedure thread opens a Window and loops over its events, while the test's own thread
// acts as the GUI thread: it pumps Qt until the window is up, finds widgets by control name, uses
// them, and waits for a flag before joining. A few tests call the face directly, without a
// procedure. The backend, the close-down request and the translation source are shared by the
// whole process, so a test that sets one puts it back.
template <typename T>
T* findShown(const QString& name = {}) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // QMessageBox is a QDialog too, so asking for a QDialog without a name can also return a
        // message box that is up.
        if (auto* direct = qobject_cast<T*>(top);
            direct && (name.isEmpty() || top->objectName() == name)) {
            return direct;
        }
        // Children are searched by name alone; without a name just the top-level windows count.
        if (!name.isEmpty()) {
            if (auto* child = top->findChild<T*>(name); child && child->isVisible())
                return child;
        }
    }
    return nullptr;
}

// Sends the text straight to the field, one character at a time. Selecting everything first makes
// it replace the old value: a field limited to six characters and holding "000001" would otherwise
// have no room for "000042".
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
    // last() is the control added last, here the Cancel button; controls[0] below is the warning,
    // which was added first.
    desc.last().icon = "Cancel.ico";
    desc.controls[0].colour = kRed;
    return desc;
}

TEST(QtFace, ShowsADescriptionAndReportsWhatTheUserDid) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);

    // Just this flag is read while the thread runs. The plain variables below are written by the
    // procedure and read after join(), which makes that reading orderly.
    std::atomic<bool> finished{false};
    std::string start, period, pressed;
    int row = -2;
    Button emailed = Button::None;
    std::thread procedure([&] {
        Window w(criteria());
        // Replaces the "End of Year" entry of the description, so the list has two rows and not
        // three.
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
        // Asked after the window has closed. The call waits for the answer, so finished is set
        // once the box has been dealt with.
        emailed = MessageBox::ask("Email this Report?", "PDF File Attachment", Icon::Exclamation);
        finished = true;
    });

    QDialog* dialog = nullptr;
    // The procedure fills the window step by step from its own thread, so a visible dialog may
    // still be empty. The wait covers the values the test relies on.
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
    // The "s6" picture of the entry becomes its length limit.
    EXPECT_EQ(edit->maxLength(), 6);
    auto* years = dialog->findChild<QComboBox*>("?LOC:Period");
    ASSERT_EQ(years->count(), 2);

    type(edit, "000042");
    years->setCurrentIndex(1);
    // Qt sends activated() for a user's choice but not for setCurrentIndex(), so the test has to
    // send it itself.
    Q_EMIT years->activated(1);
    dialog->findChild<QTableWidget*>("?List")->setCurrentCell(1, 0);
    dialog->findChild<QPushButton*>("?Pause")->click();

    QMessageBox* box = nullptr;
    ASSERT_TRUE(pump([&] { return (box = findShown<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(box->windowTitle(), "PDF File Attachment");
    EXPECT_EQ(box->text(), "Email this Report?");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    // The caller named no default, and the box falls back to No; the Yes below is therefore a real
    // answer.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    box->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(pump([&] { return finished.load(); }));
    procedure.join();

    EXPECT_EQ(pressed, "?Pause");
    EXPECT_EQ(start, "000042");
    // The second entry was chosen; the selected list row, checked next, counts from 0, so 1 is
    // Baker.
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
            // Timer events come through the same loop; the first accepted control is noted and
            // ends it.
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
    // Stands for the close button of the title bar. The procedure must see it as its own exit
    // button, "?Cancel", and close the window itself.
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
    // Called on the GUI thread without a procedure, as the test looks at nothing but where the
    // dialog lands.
    auto handle = face.open(desc, {}, 0, sa::WindowGeometry{-5000, -5000, 300, 200, false});
    face.keepOnDesktop(handle);
    QDialog* dialog = face.dialog(handle);
    ASSERT_NE(dialog, nullptr);
    // Part of the frame on the screen is enough; the exact position is left open.
    EXPECT_TRUE(
        QGuiApplication::primaryScreen()->availableGeometry().intersects(dialog->frameGeometry()));
    face.close(handle);
}

TEST(QtFace, AQuestionAskedOnTheGuiThreadDoesNotBlockIt) {
    app();
    sa::gui::QtBackend face;
    // The click may come before the box is up: keep trying until it lands.
    QTimer retry;
    // The timer can fire during the question below just because message() keeps handling events
    // while it waits. If it blocked the thread, the box would stay unanswered and the test would
    // hang.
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
    // The default is Yes, so No can have come from the click alone.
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
        // The loop answers no event and closes nothing, so it ends just when the close-down does
        // it.
        while (w.nextEvent()) {
        }
        closedDown = w.closedDown();
        finished = true;
    });
    ASSERT_TRUE(pump([&] { return findShown<QDialog>() != nullptr; }));
    // The request is set before the waiting window is woken, so the flag already stands when the
    // wait ends.
    sa::closeDown().requested = true;
    face.closeDown();
    ASSERT_TRUE(pump([&] { return finished.load(); }));
    procedure.join();
    // The flag belongs to the whole process; left set, it would reach the windows of later tests.
    // It is cleared after the join, when the procedure has finished with it.
    sa::closeDown().requested = false;
    EXPECT_TRUE(closedDown);
    setBackend(nullptr);
}

void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = {}) {
    QWindow* handle = window->windowHandle();
    // A widget has no window handle until its native window exists, so show the dialog first. A
    // failure returns from press() and not from the test.
    ASSERT_NE(handle, nullptr);
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text, false, 1);
    // When Alt itself is released it is no longer held, so its release goes out without the
    // modifier; other keys keep theirs.
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key,
                      key == Qt::Key_Alt ? Qt::NoModifier : modifiers, text, false, 1);
}

// A shortcut on the window that must not fire while its key is an alert key.
QAction* shortcut(QWidget* window, const QKeySequence& keys, int& fired) {
    auto* action = new QAction(window);
    action->setShortcut(keys);
    // Fires wherever the focus is inside the window, as long as that window is the active one.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    // Keeps a reference to the caller's counter, which has to live as long as the action. The
    // action belongs to the window and goes with it.
    QObject::connect(action, &QAction::triggered, [&fired] { ++fired; });
    return action;
}

// What the procedure thread saw, read by the GUI thread.
struct Seen {
    // Guards alerts, which the procedure adds to while the GUI thread reads.
    std::mutex mutex;
    std::vector<std::string> alerts;
    std::atomic<bool> opened{false};  // the window is up with its alert keys armed
    std::atomic<bool> finished{false};
    void add(const std::string& key) {
        std::lock_guard lock(mutex);
        alerts.push_back(key);
    }
    // Returns a copy, so the caller can look through it after the lock is released.
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return alerts;
    }
};

TEST(QtFace, AlertKeysReachTheProcedureAsEvents) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);
    Seen seen;
    std::thread procedure([&] {
        Window w(
            WindowDesc("Sales Analysis", "SalesAnalysis").entry("LOC:Name").exitButton("Close"));
        while (auto event = w.nextEvent()) {
            if (event->kind == EventKind::OpenWindow)
                seen.opened = true;
            if (event->kind == EventKind::AlertKey)
                seen.add(event->control);
            if (event->accepted("?Close"))
                w.close();
        }
        seen.finished = true;
    });
    QDialog* dialog = nullptr;
    // A visible dialog is not enough: a key pressed before the procedure has had its OpenWindow
    // event could come too early to be an alert key.
    ASSERT_TRUE(pump([&] { return seen.opened && (dialog = findShown<QDialog>()) != nullptr; }));
    dialog->activateWindow();  // shortcuts only fire in the active window
    ASSERT_TRUE(pump([&] { return dialog->isActiveWindow(); }));
    int f10 = 0, shiftF10 = 0;
    // These two would fire on the same keys as the alert keys below, so a count above 0 shows that
    // a key went to both.
    shortcut(dialog, QKeySequence(Qt::Key_F10), f10);
    shortcut(dialog, QKeySequence(Qt::SHIFT | Qt::Key_F10), shiftF10);
    auto* edit = dialog->findChild<QLineEdit*>("?LOC:Name");
    edit->setFocus();

    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // The names are those the procedure is expected to receive, with the modifiers in the order
    // Ctrl, Shift. Alt counts as a key by itself, and Alt+Space carries the text a real press
    // would bring.
    const std::vector<Key> keys{
        {"Alt", Qt::Key_Alt, Qt::AltModifier, {}},
        {"F10", Qt::Key_F10, Qt::NoModifier, {}},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, {}},
        {"Ctrl+Shift+F10", Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, {}},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, QStringLiteral(" ")},
    };
    for (const auto& key : keys)
        press(dialog, key.key, key.modifiers, key.text);
    press(dialog, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));  // not an alert key
    ASSERT_TRUE(pump([&] { return seen.all().size() >= keys.size(); }));
    auto alerts = seen.all();
    // The wait stops at five or more; this rejects a surplus, such as the plain x arriving as an
    // alert.
    ASSERT_EQ(alerts.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].name);
        EXPECT_EQ(alerts[i], keys[i].name);
    }
    EXPECT_EQ(f10, 0);
    EXPECT_EQ(shiftF10, 0);
    // The x got through to the field, and the space of Alt+Space did not.
    EXPECT_EQ(edit->text(), "x");

    dialog->findChild<QPushButton*>("?Close")->click();
    ASSERT_TRUE(pump([&] { return seen.finished.load(); }));
    procedure.join();
    setBackend(nullptr);
}

TEST(QtFace, ReleasedAlertKeysGoBackToQt) {
    app();
    sa::gui::QtBackend face;
    WindowDesc desc("Sales Analysis");
    desc.exitButton("Close");
    // Opened without a procedure, so the test can change the alert keys and fetch the events
    // itself.
    auto handle = face.open(desc, {}, 0, std::nullopt);
    QDialog* dialog = face.dialog(handle);
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(pump([&] { return dialog->isActiveWindow(); }));
    int fired = 0;
    shortcut(dialog, QKeySequence(Qt::Key_F10), fired);

    face.setAlertKeys(handle, standardAlertKeys());
    // With F10 among the alert keys the press becomes an event and the shortcut stays silent.
    press(dialog, Qt::Key_F10);
    EXPECT_EQ(fired, 0);
    WindowState state;
    Event event = face.waitEvent(handle, state);  // queued already: does not wait
    EXPECT_TRUE(event.alert("F10"));

    // An empty list takes the alert keys back. The same press now triggers the shortcut, and fired
    // goes from 0 to 1.
    face.setAlertKeys(handle, {});
    press(dialog, Qt::Key_F10);
    EXPECT_EQ(fired, 1);
    face.close(handle);
}

// Translations in memory that count what they were asked to keep.
class RecordingSource : public sa::TranslationSource {
  public:
    // Owns its strings: the views passed to save() need not last beyond the call.
    struct Saved {
        std::string language, scope;
        std::vector<sa::TranslationEntry> entries;
    };
    std::optional<std::string> find(std::string_view language, std::string_view scope,
                                    std::string_view text) override {
        return kept.find(language, scope, text);
    }
    void save(std::string_view language, std::string_view scope,
              const std::vector<sa::TranslationEntry>& entries) override {
        {
            // The lock covers the record of calls, which the test's thread reads through all().
            std::lock_guard lock(mutex);
            saves.push_back({std::string(language), std::string(scope), entries});
        }
        kept.save(language, scope, entries);
    }
    std::vector<Saved> all() {
        std::lock_guard lock(mutex);
        return saves;
    }
    // Public, so that a test can put translations in before a window opens.
    sa::MapTranslationSource kept;

  private:
    std::mutex mutex;
    std::vector<Saved> saves;
};

// The language and source of one test, reset however it ends.
struct Translating {
    explicit Translating(std::shared_ptr<sa::TranslationSource> source) {
        // Both settings hold for the whole process, so create this before the window whose texts
        // it should translate.
        sa::setTranslationSource(std::move(source));
        sa::setTranslationLanguage("de");
    }
    ~Translating() {
        sa::setTranslationLanguage("");
        sa::setTranslationSource(nullptr);
    }
};

// Reads the editor table as pairs: the original text in column 0, its translation in column 1.
std::vector<std::pair<std::string, std::string>> editorRows(QTableWidget* table) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        rows.emplace_back(table->item(r, 0)->text().toStdString(),
                          table->item(r, 1)->text().toStdString());
    }
    return rows;
}

TEST(QtFace, CtrlF10EditsTheWindowsTranslations) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);
    auto source = std::make_shared<RecordingSource>();
    // Kept without a scope; the window "Win_Processing" must still find it for its Close button.
    source->kept.add("de", "", "Close", "Schliessen");
    Translating translating(source);
    Seen seen;
    std::thread procedure([&] {
        Window w(WindowDesc("Processing", "Win_Processing")
                     .text("Processing Files", "?Status")
                     .list("?List", {"Number", "Name"})
                     .exitButton("Close"));
        while (auto event = w.nextEvent()) {
            if (event->kind == EventKind::OpenWindow)
                seen.opened = true;
            if (event->kind == EventKind::AlertKey)
                seen.add(event->control);
            if (event->accepted("?Close"))
                w.close();
        }
        seen.finished = true;
    });
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pump([&] { return seen.opened && (dialog = findShown<QDialog>()) != nullptr; }));
    auto* status = dialog->findChild<QLabel*>("?Status");
    auto* close = dialog->findChild<QPushButton*>("?Close");
    // Translated as the window opened, from the entry without a scope.
    EXPECT_EQ(close->text(), "Schliessen");

    press(dialog, Qt::Key_F10, Qt::ControlModifier);
    QDialog* editor = nullptr;
    ASSERT_TRUE(
        pump([&] { return (editor = findShown<QDialog>("TranslationEditor")) != nullptr; }));
    auto* table = editor->findChild<QTableWidget*>("TranslationTable");
    ASSERT_NE(table, nullptr);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The title comes first, then the texts of the controls in the order they were described. Each
    // list heading has a row of its own, and a text without a translation has an empty one.
    EXPECT_EQ(editorRows(table), (Rows{{"Processing", ""},
                                       {"Processing Files", ""},
                                       {"Number", ""},
                                       {"Name", ""},
                                       {"Close", "Schliessen"}}));
    // The original is the key under which a translation is found, so it is read-only; just the
    // second column can be edited.
    EXPECT_FALSE(table->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(table->item(1, 1)->flags() & Qt::ItemIsEditable);
    table->item(0, 1)->setText("Verarbeitung");
    table->item(1, 1)->setText("Dateien werden verarbeitet");
    table->item(2, 1)->setText("Nummer");
    editor->findChild<QPushButton*>("Save")->click();

    auto* list = dialog->findChild<QTableWidget*>("?List");
    // The open window takes the new texts without being opened again: label, title and list
    // heading.
    ASSERT_TRUE(pump([&] {
        return status->text() == "Dateien werden verarbeitet" &&
               dialog->windowTitle() == "Verarbeitung" &&
               list->horizontalHeaderItem(0)->text() == "Nummer";
    }));
    EXPECT_EQ(close->text(), "Schliessen");
    auto saves = source->all();
    // One save for the whole editor, under the window's own scope. It holds the three rows that
    // were filled in: "Close" was not changed and "Name" was left empty, so neither is there.
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].language, "de");
    EXPECT_EQ(saves[0].scope, "Win_Processing");
    EXPECT_EQ(saves[0].entries,
              (std::vector<sa::TranslationEntry>{{"Processing", "Verarbeitung"},
                                                 {"Processing Files", "Dateien werden verarbeitet"},
                                                 {"Number", "Nummer"}}));
    // The key is handed to the procedure once the editor is done, so that a procedure watching for
    // it still gets it.
    ASSERT_TRUE(pump([&] { return seen.all().size() == 1; }));
    EXPECT_EQ(seen.all()[0], "Ctrl+F10");  // passed on after the editor

    // Opened again it shows what was saved; cancelled, nothing is kept.
    press(dialog, Qt::Key_F10, Qt::ControlModifier);
    ASSERT_TRUE(
        pump([&] { return (editor = findShown<QDialog>("TranslationEditor")) != nullptr; }));
    table = editor->findChild<QTableWidget*>("TranslationTable");
    EXPECT_EQ(table->item(1, 1)->text(), "Dateien werden verarbeitet");
    table->item(1, 1)->setText("Nicht gespeichert");
    editor->findChild<QPushButton*>("Cancel")->click();
    // The second key event tells that the cancelled editor has finished, so a save it might have
    // made would be in the count below.
    ASSERT_TRUE(pump([&] { return seen.all().size() == 2; }));
    EXPECT_EQ(source->all().size(), 1u);
    EXPECT_EQ(status->text(), "Dateien werden verarbeitet");

    close->click();
    ASSERT_TRUE(pump([&] { return seen.finished.load(); }));
    procedure.join();
    setBackend(nullptr);
}

// A source that only reads: the editor's save is refused and the user told.
class ReadOnlySource : public sa::TranslationSource {
  public:
    // Finds nothing, so texts stay as written. save() is not overridden, which leaves the base
    // class to refuse it.
    std::optional<std::string> find(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

TEST(QtFace, ATranslationThatCannotBeKeptIsReported) {
    app();
    sa::gui::QtBackend face;
    setBackend(&face);
    Translating translating(std::make_shared<ReadOnlySource>());
    Seen seen;
    std::thread procedure([&] {
        Window w(WindowDesc("Processing", "Win_Processing").text("Processing Files", "?Status"));
        while (auto event = w.nextEvent()) {
            if (event->kind == EventKind::OpenWindow)
                seen.opened = true;
            // The window has no button; it closes on the key event, which comes after the editor
            // and its message are finished.
            if (event->kind == EventKind::AlertKey) {
                seen.add(event->control);
                w.close();
            }
        }
        seen.finished = true;
    });
    QDialog* dialog = nullptr;
    ASSERT_TRUE(pump([&] { return seen.opened && (dialog = findShown<QDialog>()) != nullptr; }));
    press(dialog, Qt::Key_F10, Qt::ControlModifier);
    QDialog* editor = nullptr;
    ASSERT_TRUE(
        pump([&] { return (editor = findShown<QDialog>("TranslationEditor")) != nullptr; }));
    // Row 0 is the window title, so row 1 is the "Processing Files" label checked below.
    editor->findChild<QTableWidget*>("TranslationTable")->item(1, 1)->setText("Dateien");
    editor->findChild<QPushButton*>("Save")->click();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pump([&] { return (box = findShown<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(box->text().contains("nothing was saved")) << box->text().toStdString();
    // A translation that was not kept must not be shown either.
    EXPECT_EQ(dialog->findChild<QLabel*>("?Status")->text(), "Processing Files");
    // The procedure waits behind this box: it gets the key event, and with it the end of its loop,
    // after the answer.
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(pump([&] { return seen.finished.load(); }));
    procedure.join();
    setBackend(nullptr);
}

// A PDF of `count` pages, each with its number.
void writePdf(const QString& path, int count) {
    QPdfWriter pdf(path);
    QPainter painter(&pdf);
    for (int page = 1; page <= count; ++page) {
        // The painter starts on the first page by itself, so a count of 2 needs one newPage(). A
        // call before the first page would leave a blank one in front.
        if (page > 1)
            pdf.newPage();
        painter.drawText(QPointF(200, 200), QString("Page %1").arg(page));
    }
}

// A preview's pages at their edges: none, one, two, and a PDF that is gone.
TEST(QtFace, PreviewPagesSayWhatTheyHold) {
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString one = dir.filePath("one.pdf"), two = dir.filePath("two.pdf");
    writePdf(one, 1);
    writePdf(two, 2);
    struct Case {
        const char* name;
        QString pdf;
        int count;
        QString number;
        bool nextUsable;
        bool drawn;
    };
    // gone.pdf is not written above. The count comes from the window's description and not from
    // the PDF, so the number still reads "Page 1 of 2" though nothing can be drawn.
    const std::vector<Case> cases = {
        {"none", "", 0, "No pages", false, false},
        {"one", one, 1, "Page 1 of 1", false, true},
        {"two", two, 2, "Page 1 of 2", true, true},
        {"a file gone", dir.filePath("gone.pdf"), 2, "Page 1 of 2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sa::gui::QtBackend face;
        WindowDesc desc("Print Preview", "PrintPreview");
        desc.pages(c.pdf.toStdString(), c.count).exitButton("&Cancel");
        auto handle = face.open(desc, {}, 0, std::nullopt);
        QDialog* dialog = face.dialog(handle);
        ASSERT_NE(dialog, nullptr);
        auto* number = dialog->findChild<QLabel*>("PreviewPageNumber");
        auto* shown = dialog->findChild<QLabel*>("PreviewPage");
        auto* next = dialog->findChild<QToolButton*>("PreviewNext");
        ASSERT_NE(number, nullptr);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(next, nullptr);
        // Visits the second page where there is one. That is the last page, so the next button
        // must then be disabled.
        for (int page = 1; page <= (c.nextUsable ? 2 : 1); ++page) {
            if (page == 2) {
                // Takes effect at once: the face runs on this thread, so no pumping is needed
                // before the check.
                next->click();
                EXPECT_EQ(number->text(), QString("Page 2 of %1").arg(c.count));
                EXPECT_FALSE(next->isEnabled());
            } else {
                EXPECT_EQ(number->text(), c.number);
                EXPECT_EQ(next->isEnabled(), c.nextUsable);
            }
            EXPECT_EQ(!shown->pixmap().isNull(), c.drawn);
            // Text stands in for the picture just when a page should be there but cannot be drawn.
            // With no pages at all the area stays empty.
            EXPECT_EQ(shown->text(), c.drawn || c.count == 0 ? "" : "This page cannot be shown.");
        }
        face.close(handle);
    }
}

}  // namespace
