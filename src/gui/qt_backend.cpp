/*
 * Shows described windows as Qt dialogs and hands what the user does back to a procedure that may
 * run on another thread. open builds the dialog and returns the handle that the other window calls
 * look up. Work on widgets goes through onGuiThread, and widget signals push events onto the
 * window's queue, together with the edits and selections gathered since the last event. waitEvent
 * takes one event at a time and merges its values into the caller's state. The window table has
 * its own lock and each window's queue another, and the two are not held together. Message boxes
 * and the translation editor block their caller until answered.
 */
#include "gui/qt_backend.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <set>

#include "gui/chart_view.h"
#include "gui/icons.h"
#include "gui/page_preview.h"
#include "gui/task_panel_controls.h"

namespace sa::gui {

using window::Button;
using window::ControlKind;
using window::Event;
using window::EventKind;
using window::WindowHandle;

namespace {

// Reads the bytes as UTF-8, which is also what toStdString writes when typed text goes back to the
// procedure.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Title-bar close and Esc are the procedure's to decide, not Qt's.
class Dialog : public QDialog {
  public:
    using QDialog::QDialog;
    // Set by buildWindow. It only reports the wish to close: the dialog stays up until
    // QtBackend::close or the destructor removes it.
    std::function<void()> onClose;

  protected:
    // Ignoring the event keeps the dialog on the screen, and the base class is left out because it
    // would hide it.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (onClose)
            onClose();
    }
    // Esc ends up here in a QDialog. Without a call to the base class the dialog is neither hidden
    // nor finished.
    void reject() override {
        if (onClose)
            onClose();
    }
};

// A field that the user moves into (Tab, mouse, shortcut) is "selected".
class FocusWatch : public QObject {
  public:
    // The parent owns the filter, so a watch whose parent is the watched field lives exactly as
    // long as that field.
    FocusWatch(QObject* parent, std::function<void()> entered)
        : QObject(parent), entered_(std::move(entered)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus that comes back because the window was activated, a popup closed or the
            // program called setFocus has another reason. It is left out, so switching between
            // windows does not report the field again.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason) {
                entered_();
            }
        }
        // The event goes on to the field in either case; the watch only listens.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> entered_;
};

// Pads to six hex digits: 0x00FF00 gives "color: #00ff00;". Without the padding it would be
// "#ff00", which is not the same colour.
QString colourSheet(std::uint32_t rgb) {
    return QStringLiteral("color: #%1;").arg(rgb, 6, 16, QLatin1Char('0'));
}

// A drop list shows one text per entry, so the cells are joined with two spaces: {"DE", "German"}
// becomes "DE  German". The value stored for the choice is still the first cell alone.
QString rowText(const window::Row& row) {
    QStringList cells;
    for (const auto& cell : row)
        cells << qs(cell);
    return cells.join(QStringLiteral("  "));
}

// The one table for both directions, since fromQt searches it. A button added here must also be
// added to the list in fromQt and to the one in QtBackend::message, or it is neither shown nor
// recognised.
QMessageBox::StandardButton toQt(Button b) {
    switch (b) {
        case Button::Ok:
            return QMessageBox::Ok;
        case Button::Yes:
            return QMessageBox::Yes;
        case Button::No:
            return QMessageBox::No;
        case Button::Cancel:
            return QMessageBox::Cancel;
        case Button::Abort:
            return QMessageBox::Abort;
        case Button::Retry:
            return QMessageBox::Retry;
        case Button::Ignore:
            return QMessageBox::Ignore;
        case Button::None:
            break;
    }
    return QMessageBox::NoButton;
}

// The key as the window model names it ("Ctrl+Shift+F10", "Alt", "Alt+Space");
// empty for a modifier pressed on its own other than Alt.
QString keyName(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    const int k = key.key();
    // Alt counts as a key of its own, but only without Ctrl, Shift or Meta. Its own Alt modifier
    // is not tested, as it may or may not be set at this moment.
    if (k == Qt::Key_Alt) {
        if (mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier))
            return {};
        return QStringLiteral("Alt");
    }
    // An empty name tells eventFilter that this is no alert key.
    if (k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Meta || k == Qt::Key_AltGr ||
        k == 0 || k == Qt::Key_unknown) {
        return {};
    }
    QString base;
    // The function keys have consecutive codes, so F10 is Key_F10 - Key_F1 + 1 = 10.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35) {
        base = QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1);
    } else if (k == Qt::Key_Space) {
        base = QStringLiteral("Space");
    } else {
        // Portable text does not change with the user's language, so the name can be compared with
        // the procedure's.
        base = QKeySequence(k).toString(QKeySequence::PortableText);
    }
    // The order is fixed as Meta, Ctrl, Shift, Alt, and the result is compared as plain text.
    // Ctrl, Shift and F10 give "Ctrl+Shift+F10"; an alert key written as "Shift+Ctrl+F10" would
    // not match.
    QString name;
    if (mods & Qt::MetaModifier)
        name += QStringLiteral("Meta+");
    if (mods & Qt::ControlModifier)
        name += QStringLiteral("Ctrl+");
    if (mods & Qt::ShiftModifier)
        name += QStringLiteral("Shift+");
    if (mods & Qt::AltModifier)
        name += QStringLiteral("Alt+");
    return name + base;
}

// Runs toQt backwards by trying the buttons in turn. A Qt button outside the list comes back as
// None.
Button fromQt(QMessageBox::StandardButton b) {
    for (Button candidate : {Button::Ok, Button::Yes, Button::No, Button::Cancel, Button::Abort,
                             Button::Retry, Button::Ignore}) {
        if (toQt(candidate) == b)
            return candidate;
    }
    return Button::None;
}

}  // namespace

// One open window. The backend's table and the work queued for the GUI thread share it through
// shared_ptr, so a change posted before close still has valid data when it runs. The signal
// handlers hold a plain pointer to it.
struct QtBackend::Shown {
    window::WindowDesc desc;
    // GUI thread only.
    QPointer<Dialog> dialog;
    // By control id. The dialog owns the widgets, so these pointers may be used only while the
    // dialog pointer is not null; applyChange checks that first.
    std::map<std::string, QWidget*> widgets;
    // The rows last given to a control, by its id. The widget itself shows joined text, so a drop
    // list needs these to find the value behind a chosen index.
    std::map<std::string, std::vector<window::Row>> rows;
    QTimer* timer = nullptr;
    bool applying = false;  // a change from the procedure, not the user
    // Spelled as keyName spells them. While the set is empty, eventFilter passes this window over.
    std::set<QString> alertKeys;

    // Shared with the procedure's thread.
    struct Pending {
        // An event travels with the edits and selections made before it, so the procedure sees the
        // fields as they were at that event and not as later typing left them.
        Event event;
        std::map<std::string, std::string> edits;
        std::map<std::string, int> selections;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Pending> queue;
    // Keyed by use variable, unlike the selections, which are keyed by control id.
    std::map<std::string, std::string> edits;  // since the last event
    std::map<std::string, int> selections;
    // True while a timer event waits in the queue, so that there is at most one.
    bool timerQueued = false;
    // Set by closeDown and cleared by the waitEvent that reports it.
    bool woken = false;

    // Gathers a value without waking the procedure; the next push carries it along. Typing "ab"
    // calls this with "a" and then "ab", and only "ab" is kept. A control without a use variable
    // has nowhere to store a value.
    void edit(const std::string& use, const std::string& value) {
        if (applying || use.empty())
            return;
        std::lock_guard lock(mutex);
        edits[use] = value;
    }
    // Like edit, keeps the last row chosen for a control until the next push.
    void choose(const std::string& id, int row) {
        if (applying)
            return;
        std::lock_guard lock(mutex);
        selections[id] = row;
    }
    // Queues an event and hands it everything gathered so far. Callers must record their edit or
    // choice before they push, or it would arrive only with the following event.
    void push(EventKind kind, const std::string& control = {}) {
        std::lock_guard lock(mutex);
        if (kind == EventKind::Timer) {
            // A slow procedure gets one tick and not a backlog. Returning here leaves the gathered
            // edits in place for the next event that is queued.
            if (timerQueued)
                return;
            timerQueued = true;
        }
        Event event;
        event.kind = kind;
        event.control = control;
        queue.push_back({event, std::move(edits), std::move(selections)});
        // A moved-from map may hold anything, so both are emptied explicitly before new edits are
        // gathered.
        edits.clear();
        selections.clear();
        ready.notify_all();
    }
};

// The application object must exist by now: without one no filter is installed and alert keys are
// not seen.
QtBackend::QtBackend(QObject* parent) : QObject(parent) {
    // Keys reach the focused control first: only the application sees them
    // before any control, shortcut or menu does.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// Deletes the dialogs directly, so it belongs on the GUI thread. The table is emptied under the
// lock, but the dialogs go after it is released, so code that runs during their destruction does
// not meet a locked table.
QtBackend::~QtBackend() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    std::map<WindowHandle, std::shared_ptr<Shown>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(windows_);
    }
    // A dialog opened over another is its Qt child and is deleted with it. Its QPointer is then
    // null, and deleting null does nothing.
    for (auto& [handle, shown] : left)
        delete shown->dialog.data();
}

// Runs work on the thread this object lives in. With wait the caller blocks until it is done, so
// work may refer to the caller's locals; without wait it must own all it uses. Work posted by one
// thread runs in the order posted, so a change is applied before a later waiting call returns.
template <typename F>
void QtBackend::onGuiThread(F&& work, bool wait) {
    // A blocking call queued to the own thread would wait for itself for ever, so here the work
    // runs at once, whatever wait says.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::forward<F>(work),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

// Returns a shared pointer and not a reference into the table, so the window's data stays valid
// after the lock is released, even if another thread closes the window meanwhile.
std::shared_ptr<QtBackend::Shown> QtBackend::find(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second;
}

QDialog* QtBackend::dialog(WindowHandle window) const {
    auto shown = find(window);
    return shown ? shown->dialog.data() : nullptr;
}

namespace {

using Shown = QtBackend::Shown;

// One widget per control kind; its signals feed the window's event queue.

QWidget* makeEntry(const window::Control& control, const QString& value, Shown* s,
                   QDialog* dialog) {
    auto* edit = new QLineEdit(value, dialog);
    // A picture such as "s8" or "S8" limits the entry to 8 characters. "s" alone, "s0" or "s8x"
    // sets no limit.
    if (control.picture.size() > 1 && (control.picture[0] == 's' || control.picture[0] == 'S')) {
        bool ok = false;
        int width = qs(control.picture.substr(1)).toInt(&ok);
        if (ok && width > 0)
            edit->setMaxLength(width);
    }
    // Copied into the handlers, which run long after this function has returned.
    const std::string id = control.id, use = control.use;
    // textEdited is sent for the user's typing and not for setText, so values set by the procedure
    // are not recorded as edits.
    QObject::connect(edit, &QLineEdit::textEdited, dialog,
                     [s, use](const QString& text) { s->edit(use, text.toStdString()); });
    // Qt sends editingFinished on Enter and again on leaving the field, changed or not. The
    // modified flag lets through only a field the user has typed in, and clearing it keeps Enter
    // followed by Tab from giving two Accepted events.
    QObject::connect(edit, &QLineEdit::editingFinished, dialog, [s, id, edit] {
        if (!edit->isModified())
            return;
        edit->setModified(false);
        s->push(EventKind::Accepted, id);
    });
    edit->installEventFilter(new FocusWatch(edit, [s, id] { s->push(EventKind::Selected, id); }));
    return edit;
}

QWidget* makeCheck(const window::Control& control, const QString& value, Shown* s,
                   QDialog* dialog) {
    auto* box = new QCheckBox(qs(control.text), dialog);
    // Any value other than "1", a missing one included, leaves the box unchecked.
    box->setChecked(value == QLatin1String("1"));
    const std::string id = control.id, use = control.use;
    // clicked comes from the user and not from setChecked, so a value set by the procedure sends
    // no event back. The edit comes first so that the Accepted event carries the new value.
    QObject::connect(box, &QCheckBox::clicked, dialog, [s, use, id](bool on) {
        s->edit(use, on ? "1" : "0");
        s->push(EventKind::Accepted, id);
    });
    return box;
}

// The radios of one use variable exclude each other, and only them.
QWidget* makeRadio(const window::Control& control, const QString& value, Shown* s, QDialog* dialog,
                   std::map<std::string, QButtonGroup*>& groups) {
    auto* radio = new QRadioButton(qs(control.text), dialog);
    // Kept on the widget so that applyValue can later tell which radio a value means.
    radio->setProperty("saValue", qs(control.value));
    radio->setChecked(value == qs(control.value));
    // A reference into the map: for a use variable not met before it is a new null entry, which
    // the first radio fills with a group. Later radios with the same variable find that group and
    // join it.
    QButtonGroup*& group = groups[control.use];
    if (!group)
        group = new QButtonGroup(dialog);
    group->addButton(radio);
    const std::string id = control.id, use = control.use, stored = control.value;
    QObject::connect(radio, &QRadioButton::clicked, dialog, [s, use, id, stored] {
        s->edit(use, stored);
        s->push(EventKind::Accepted, id);
    });
    return radio;
}

QWidget* makeButton(const window::Control& control, Shown* s, QDialog* dialog) {
    const std::string id = control.id;
    if (!control.group.empty())
        return taskButton(control, dialog, [s, id] { s->push(EventKind::Accepted, id); });
    auto* button = new QPushButton(qs(control.text), dialog);
    if (!control.icon.empty())
        button->setIcon(suiteIcon(control.icon));
    // Push buttons in a QDialog react to Enter by themselves unless this is switched off. That
    // leaves Enter to the control marked as the OK button.
    button->setAutoDefault(false);
    if (control.okButton)
        button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [s, id] { s->push(EventKind::Accepted, id); });
    return button;
}

QWidget* makeList(const window::Control& control, Shown* s, QDialog* dialog) {
    // Starts without rows, which arrive through applyRows. The number of columns is fixed here by
    // the headings.
    auto* table = new QTableWidget(0, static_cast<int>(control.headings.size()), dialog);
    QStringList headings;
    for (const auto& h : control.headings)
        headings << qs(h);
    table->setHorizontalHeaderLabels(headings);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumWidth(420);
    const std::string id = control.id;
    QObject::connect(table, &QTableWidget::currentCellChanged, dialog,
                     [s, id](int row, int, int, int) {
                         // This signal also comes when applySelected or applyRows moves the
                         // current cell. Without the test the procedure would get a NewSelection
                         // for its own change.
                         if (s->applying)
                             return;
                         s->choose(id, row);
                         s->push(EventKind::NewSelection, id);
                     });
    QObject::connect(table, &QTableWidget::cellDoubleClicked, dialog,
                     [s, id](int, int) { s->push(EventKind::Accepted, id); });
    return table;
}

QWidget* makeDropList(const window::Control& control, Shown* s, QDialog* dialog) {
    auto* combo = new QComboBox(dialog);
    const std::string id = control.id, use = control.use;
    // activated is sent only when the user picks an entry, so filling or setting the list from the
    // procedure stays silent.
    QObject::connect(combo, &QComboBox::activated, dialog, [s, id, use](int row) {
        s->choose(id, row);
        // Looked up at the moment of the choice, so it matches the rows now shown. With rows
        // {"DE", "German"} and {"FR", "French"}, index 1 stores "FR". An empty row has no value to
        // store, and then only the index is reported.
        const auto& rows = s->rows[id];
        if (row >= 0 && row < static_cast<int>(rows.size()) &&
            !rows[static_cast<std::size_t>(row)].empty()) {
            s->edit(use, rows[static_cast<std::size_t>(row)][0]);
        }
        s->push(EventKind::NewSelection, id);
    });
    return combo;
}

QWidget* makeProgress(QDialog* dialog) {
    auto* bar = new QProgressBar(dialog);
    // Progress arrives as a percentage and is set unscaled; QProgressBar ignores a value outside
    // this range.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

QWidget* makeWidget(const window::Control& control, const QString& value, Shown* s, QDialog* dialog,
                    std::map<std::string, QButtonGroup*>& groups) {
    // Text-like controls that belong to a group become task panel headers, which can be clicked;
    // the others are plain labels.
    switch (control.kind) {
        case ControlKind::Text:
        case ControlKind::Prompt:
        case ControlKind::Group:
        case ControlKind::Image:
            if (!control.group.empty()) {
                const std::string id = control.id;
                return taskHeader(control, dialog, [s, id] { s->push(EventKind::Accepted, id); });
            }
            return new QLabel(qs(control.text), dialog);
        case ControlKind::Entry:
            return makeEntry(control, value, s, dialog);
        case ControlKind::Check:
            return makeCheck(control, value, s, dialog);
        case ControlKind::Radio:
            return makeRadio(control, value, s, dialog, groups);
        case ControlKind::Button:
            return makeButton(control, s, dialog);
        case ControlKind::List:
            return makeList(control, s, dialog);
        case ControlKind::DropList:
            return makeDropList(control, s, dialog);
        case ControlKind::Progress:
            return makeProgress(dialog);
        case ControlKind::Chart:
            return makeChartView(control.chart, dialog);
        case ControlKind::Pages:
            return pagePreview(control, dialog);
    }
    // Reached only for a kind the switch does not name. Its text is shown all the same.
    return new QLabel(qs(control.text), dialog);
}

// One column of controls in their order; consecutive buttons side by side.
void addControls(Shown* s, const window::WindowState& state, Dialog* dialog) {
    auto* layout = new QVBoxLayout(dialog);
    // The button row being filled, or null when the next button has to start a new one. Entry, OK,
    // Cancel, Text gives the entry, one row with both buttons, then the text.
    QHBoxLayout* buttons = nullptr;
    // Needed only while the controls are made: the groups themselves belong to the dialog.
    std::map<std::string, QButtonGroup*> groups;
    for (const auto& control : s->desc.controls) {
        auto field = state.fields.find(control.use);
        QString value = field == state.fields.end() ? QString() : qs(field->second);
        QWidget* widget = makeWidget(control, value, s, dialog, groups);
        widget->setObjectName(qs(control.id));
        if (!control.tip.empty())
            widget->setToolTip(qs(control.tip));
        if (control.colour)
            widget->setStyleSheet(colourSheet(*control.colour));
        if (control.disabled)
            widget->setEnabled(false);
        // A task panel's tasks stand in their group's column.
        if (control.kind == ControlKind::Button && control.group.empty()) {
            if (!buttons) {
                buttons = new QHBoxLayout;
                layout->addLayout(buttons);
            }
            buttons->addWidget(widget);
        } else {
            buttons = nullptr;
            layout->addWidget(widget);
        }
        // A widget hidden explicitly before its dialog is shown stays hidden when the dialog
        // appears.
        if (control.hidden)
            widget->hide();
        s->widgets[control.id] = widget;
    }
}

// Runs on the GUI thread while open waits, so the state passed by reference stays valid. The
// signal handlers may push events as soon as the dialog is shown; the queue keeps them until the
// procedure asks.
void buildWindow(Shown* s, Shown* over, const window::WindowState& state,
                 const std::optional<WindowGeometry>& restored) {
    auto* dialog = new Dialog(over ? over->dialog.data() : nullptr);
    s->dialog = dialog;
    dialog->setWindowTitle(qs(s->desc.caption));
    if (!s->desc.icon.empty())
        dialog->setWindowIcon(suiteIcon(s->desc.icon));
    setBackground(dialog, s->desc.background);
    // Blocks input to the window underneath and its parents, while unrelated windows stay usable.
    if (over)
        dialog->setWindowModality(Qt::WindowModal);
    // Closing the window counts as pressing its exit control, so the procedure handles both in one
    // place. Without such a control it gets CloseWindow.
    const window::Control* exit = s->desc.exitControl();
    std::string exitId = exit ? exit->id : std::string();
    dialog->onClose = [s, exitId] {
        if (exitId.empty()) {
            s->push(EventKind::CloseWindow);
        } else {
            s->push(EventKind::Accepted, exitId);
        }
    };
    addControls(s, state, dialog);
    // Wide enough that the title bar shows the whole caption.
    dialog->setMinimumWidth(
        std::max({dialog->minimumWidth(), 320,
                  dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 160}));
    // Made even when the window asks for no timer, so that setTimer can start it later.
    s->timer = new QTimer(dialog);
    QObject::connect(s->timer, &QTimer::timeout, dialog, [s] { s->push(EventKind::Timer); });
    // The description counts in hundredths of a second and Qt in milliseconds: 50 becomes 500 ms.
    if (s->desc.timer > 0)
        s->timer->start(s->desc.timer * 10);
    if (restored) {
        // Takes the area without the frame, which is what QtBackend::geometry reports, so a window
        // saved and restored does not creep by the height of its title bar.
        dialog->setGeometry(restored->x, restored->y, restored->width, restored->height);
    }
    if (restored && restored->maximized) {
        dialog->showMaximized();
    } else {
        dialog->show();
    }
}

// A change applies to the widgets it means; the others ignore it.

void applyHeadings(QWidget* widget, const std::vector<std::string>& headings) {
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        QStringList labels;
        for (const auto& h : headings)
            labels << qs(h);
        // Changes the labels only. The column count stays as makeList set it, and labels beyond it
        // are dropped.
        table->setHorizontalHeaderLabels(labels);
    }
}

void applyText(QWidget* widget, const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(qs(text));
    // QAbstractButton covers push buttons, check boxes and radios alike. The content of an entry
    // is a value and goes through applyValue.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(qs(text));
    }
}

void applyValue(QWidget* widget, const std::vector<window::Row>& rows, const std::string& value) {
    // setText also clears the modified flag, so leaving the field afterwards does not count as the
    // user's entry.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(qs(value));
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        box->setChecked(value == "1");
    }
    // In an exclusive group the chosen radio cannot be unchecked directly; the choice moves when
    // another radio is checked.
    if (auto* radio = qobject_cast<QRadioButton*>(widget))
        radio->setChecked(radio->property("saValue").toString() == qs(value));
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // The value is matched against the first cell of each row. Without a match the choice
        // stays as it is, and among equal values the last row wins.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].empty() && rows[i][0] == value) {
                combo->setCurrentIndex(static_cast<int>(i));
            }
        }
    }
}

void applyRows(QWidget* widget, const std::vector<window::Row>& rows) {
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        // Set before the cells, because an item can be placed only in a row that exists. Rows
        // beyond the new count are dropped with their items.
        table->setRowCount(static_cast<int>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            // Cells beyond the table's columns are left out: a row of three under two headings
            // shows two.
            for (std::size_t c = 0; c < row.size() && static_cast<int>(c) < table->columnCount();
                 ++c) {
                table->setItem(static_cast<int>(r), static_cast<int>(c),
                               new QTableWidgetItem(qs(row[c])));
            }
        }
        // Names are read whole, not cut at a column's first width.
        table->resizeColumnsToContents();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Entries are appended below, so the old ones must go first.
        combo->clear();
        for (const auto& row : rows)
            combo->addItem(rowText(row));
    }
}

void applySelected(QWidget* widget, int selected) {
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        // A negative row means no selection; for a drop list -1 likewise shows no choice.
        if (selected < 0) {
            table->clearSelection();
        } else {
            table->selectRow(selected);
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentIndex(selected);
    }
}

// Applies the parts of a change that are set and leaves the rest of the control as it was. Rows go
// in before the selected row, since its index counts in the new rows.
void applyChange(Shown& shown, const window::ControlChange& change) {
    if (change.id == window::kCaptionId) {
        if (shown.dialog && change.text)
            shown.dialog->setWindowTitle(qs(*change.text));
        return;
    }
    auto found = shown.widgets.find(change.id);
    if (found == shown.widgets.end() || !shown.dialog)
        return;
    QWidget* widget = found->second;
    // Held during the whole change so that edit, choose and the list's handler ignore signals the
    // widgets send in answer. A return before it is cleared would leave the window deaf to the
    // user.
    shown.applying = true;
    if (change.headings)
        applyHeadings(widget, *change.headings);
    if (change.text)
        applyText(widget, *change.text);
    if (change.value)
        applyValue(widget, shown.rows[change.id], *change.value);
    if (change.progress) {
        if (auto* bar = qobject_cast<QProgressBar*>(widget))
            bar->setValue(*change.progress);
    }
    if (change.rows) {
        // Kept in step with the widget, as the drop list's handler looks up its value here by
        // index.
        shown.rows[change.id] = *change.rows;
        applyRows(widget, *change.rows);
    }
    if (change.selected)
        applySelected(widget, *change.selected);
    if (change.hidden)
        widget->setVisible(!*change.hidden);
    if (change.disabled)
        widget->setEnabled(!*change.disabled);
    // Replaces the sheet set when the control was made, so the old colour does not linger.
    if (change.colour)
        widget->setStyleSheet(colourSheet(*change.colour));
    if (change.chart)
        showChart(widget, *change.chart);
    shown.applying = false;
}

}  // namespace

// Returns once the window is on the screen. It enters the table only after it is built, so no
// other call can find it half made. An unknown parent gives a window that stands alone.
WindowHandle QtBackend::open(const window::WindowDesc& desc, const window::WindowState& state,
                             WindowHandle parent, const std::optional<WindowGeometry>& restored) {
    auto shown = std::make_shared<Shown>();
    shown->desc = desc;
    auto over = find(parent);
    onGuiThread(
        [shown, over, state, restored] { buildWindow(shown.get(), over.get(), state, restored); },
        true);
    std::lock_guard lock(mutex_);
    // Counted up under the lock, so two threads opening windows at once get different handles.
    WindowHandle handle = ++last_;
    windows_[handle] = shown;
    return handle;
}

void QtBackend::change(WindowHandle window, const window::ControlChange& change) {
    auto shown = find(window);
    if (!shown)
        return;
    // Carries its own copy of the change, because the caller goes on without waiting.
    onGuiThread([shown, change] { applyChange(*shown, change); }, false);
}

void QtBackend::setTimer(WindowHandle window, int hundredths) {
    auto shown = find(window);
    if (!shown)
        return;
    onGuiThread(
        [shown, hundredths] {
            if (!shown->timer)
                return;
            // Starting a running timer restarts it with the new interval: 25 becomes 250 ms. Zero
            // or less stops it, though a tick already queued is still delivered.
            if (hundredths > 0) {
                shown->timer->start(hundredths * 10);
            } else {
                shown->timer->stop();
            }
        },
        false);
}

// Blocks until the window has an event, so it must not be called on the GUI thread, which fills
// the queue. For an unknown handle it returns CloseWindow at once, so a procedure's loop can end.
Event QtBackend::waitEvent(WindowHandle window, window::WindowState& state) {
    Event event;
    event.kind = EventKind::CloseWindow;
    auto shown = find(window);
    if (!shown)
        return event;
    std::unique_lock lock(shown->mutex);
    // The condition is tested before sleeping and after each wakeup, so an event pushed earlier is
    // not missed and a wakeup without cause is ignored.
    shown->ready.wait(lock, [&] { return !shown->queue.empty() || shown->woken; });
    // Closing down goes ahead of waiting events, which stay in the queue. It is reported once, as
    // CloseWindow with a control id that sets it apart from the user's own closing.
    if (shown->woken) {
        shown->woken = false;
        event.control = window::kCloseDownWake;
        return event;
    }
    Shown::Pending next = std::move(shown->queue.front());
    shown->queue.pop_front();
    // From here the next tick may be queued again, even while the procedure is still handling this
    // one.
    if (next.event.kind == EventKind::Timer)
        shown->timerQueued = false;
    // Only what the user changed is written; the caller's other fields and selections keep their
    // values.
    for (auto& [use, value] : next.edits)
        state.fields[use] = value;
    for (auto& [id, row] : next.selections)
        state.selected[id] = row;
    return next.event;
}

std::optional<WindowGeometry> QtBackend::geometry(WindowHandle window) {
    auto shown = find(window);
    if (!shown)
        return std::nullopt;
    std::optional<WindowGeometry> where;
    // The result is written straight into the caller's local, which works only because this call
    // waits.
    onGuiThread(
        [shown, &where] {
            if (!shown->dialog)
                return;
            QRect r = shown->dialog->geometry();
            where =
                WindowGeometry{r.x(), r.y(), r.width(), r.height(), shown->dialog->isMaximized()};
        },
        true);
    return where;
}

void QtBackend::close(WindowHandle window) {
    std::shared_ptr<Shown> shown;
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(window);
        if (found == windows_.end())
            return;
        shown = found->second;
        // Taken out of the table first, so from here on other calls with this handle find nothing
        // and a second close returns at once.
        windows_.erase(found);
    }
    onGuiThread(
        [shown] {
            if (!shown->dialog)
                return;
            // The window disappears now, but its deletion is left to the event loop, so a handler
            // of this same dialog that is still running can finish.
            shown->dialog->hide();
            shown->dialog->deleteLater();
        },
        true);
}

Button QtBackend::message(const window::MessageDesc& message, WindowHandle parent) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Button> button;
    };
    // Shared with the handlers of the box, which may still call settle after this function has
    // returned with the answer.
    auto answer = std::make_shared<Answer>();
    auto over = find(parent);
    onGuiThread(
        [message, over, answer] {
            auto* box = new QMessageBox(over ? over->dialog.data() : nullptr);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowTitle(qs(message.caption));
            box->setText(qs(message.text));
            if (!message.detail.empty())
                box->setInformativeText(qs(message.detail));
            switch (message.icon) {
                case window::Icon::None:
                    box->setIcon(QMessageBox::NoIcon);
                    break;
                case window::Icon::Information:
                    box->setIcon(QMessageBox::Information);
                    break;
                case window::Icon::Exclamation:
                    box->setIcon(QMessageBox::Warning);
                    break;
                case window::Icon::Question:
                    box->setIcon(QMessageBox::Question);
                    break;
                case window::Icon::Stop:
                    box->setIcon(QMessageBox::Critical);
                    break;
            }
            QMessageBox::StandardButtons buttons;
            for (Button b : {Button::Ok, Button::Yes, Button::No, Button::Cancel, Button::Abort,
                             Button::Retry, Button::Ignore}) {
                if (window::has(message.buttons, b))
                    buttons |= toQt(b);
            }
            box->setStandardButtons(buttons);
            if (message.defaultButton != Button::None) {
                box->setDefaultButton(toQt(message.defaultButton));
            }
            // The first answer counts. A click reports its button before the box finishes, so the
            // None sent by finished matters only when the box ends without a click.
            auto settle = [answer](Button chosen) {
                std::lock_guard lock(answer->mutex);
                if (!answer->button)
                    answer->button = chosen;
                answer->done.notify_all();
            };
            QObject::connect(box, &QMessageBox::buttonClicked, box,
                             [box, settle](QAbstractButton* clicked) {
                                 settle(fromQt(box->standardButton(clicked)));
                             });
            QObject::connect(box, &QDialog::finished, box, [settle](int) { settle(Button::None); });
            // open returns at once and does not wait for the user; the waiting happens below,
            // outside the GUI thread's work.
            box->open();
        },
        true);
    if (QThread::currentThread() == thread()) {
        // Asked on the GUI thread itself (a host's own question): keep the
        // events flowing until the box is answered.
        for (;;) {
            {
                std::lock_guard lock(answer->mutex);
                if (answer->button)
                    return *answer->button;
            }
            // Called with the lock released, because settle takes the same lock from within the
            // events handled here. Waiting on the condition instead would block the thread that
            // has to deliver the click.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    std::unique_lock lock(answer->mutex);
    answer->done.wait(lock, [&] { return answer->button.has_value(); });
    return *answer->button;
}

// Moves a window that lies wholly outside every screen, as after a monitor was removed; a partial
// overlap is enough to leave it alone. On a single 1920 wide screen, a frame 400 wide at x = 2000
// moves to x = 760.
void QtBackend::keepOnDesktop(WindowHandle window) {
    auto shown = find(window);
    if (!shown)
        return;
    onGuiThread(
        [shown] {
            if (!shown->dialog)
                return;
            // Measured with the frame, since move places the frame's corner and not that of the
            // content.
            QRect frame = shown->dialog->frameGeometry();
            for (QScreen* screen : QGuiApplication::screens()) {
                if (screen->availableGeometry().intersects(frame))
                    return;
            }
            if (QScreen* primary = QGuiApplication::primaryScreen()) {
                QRect area = primary->availableGeometry();
                frame.moveCenter(area.center());
                shown->dialog->move(frame.topLeft());
            }
        },
        false);
}

// Replaces the whole set, so an empty list turns alert keys off for the window. The names must be
// spelled as keyName spells them.
void QtBackend::setAlertKeys(WindowHandle window, const std::vector<std::string>& keys) {
    auto shown = find(window);
    if (!shown)
        return;
    std::set<QString> names;
    for (const auto& key : keys)
        names.insert(qs(key));
    // Waits, so that a key pressed once the window is up is already taken.
    onGuiThread([shown, names] { shown->alertKeys = names; }, true);
}

// Sees the events of the whole application, so everything but keys is passed on first. Returning
// true ends a key here: no control, shortcut or menu gets it.
bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return QObject::eventFilter(watched, event);
    }
    // Qt delivers a key to the native window object before the widget. Taking only the widget's
    // turn keeps one press from being reported twice.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    // The focused control may be nested at any depth, so the search goes by its top-level window.
    // A message box over the dialog is a window of its own, and its keys are not taken.
    QWidget* top = widget->window();
    std::shared_ptr<Shown> shown;
    {
        std::lock_guard lock(mutex_);
        for (auto& [handle, candidate] : windows_) {
            if (candidate->dialog.data() == top && !candidate->alertKeys.empty()) {
                shown = candidate;
                break;
            }
        }
    }
    if (!shown)
        return QObject::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const QString name = keyName(key);
    // Alt released while Ctrl or Shift is still down has an empty name, so its release is tested
    // separately here.
    if (name.isEmpty() || !shown->alertKeys.count(name)) {
        // Alt let go after it was taken: no menu or mnemonic follows either.
        return type == QEvent::KeyRelease && key.key() == Qt::Key_Alt &&
               shown->alertKeys.count(QStringLiteral("Alt"));
    }
    if (type == QEvent::ShortcutOverride) {
        // Accepted here, it is no shortcut: the key press itself follows.
        event->accept();
        return true;
    }
    // Holding a key down gives one event. The repeats and the release are swallowed as well, so
    // that no control sees half a key press.
    if (type == QEvent::KeyPress && !key.isAutoRepeat())
        shown->push(EventKind::AlertKey, name.toStdString());
    return true;
}

// Returns the entries in their given order with new translations, or nothing when the editor is
// cancelled or closed. Row r of the table stands for entry r, so the table must not be sorted.
std::optional<std::vector<TranslationEntry>> QtBackend::editTranslations(
    WindowHandle window, const std::string& language,
    const std::vector<TranslationEntry>& entries) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        // Kept apart from the result, because an empty result is also an answer: it means nothing
        // was saved.
        bool finished = false;
        std::optional<std::vector<TranslationEntry>> saved;
    };
    auto answer = std::make_shared<Answer>();
    auto over = find(window);
    onGuiThread(
        [over, language, entries, answer] {
            QWidget* parent = over ? over->dialog.data() : nullptr;
            auto* editor = new QDialog(parent);
            editor->setObjectName(QStringLiteral("TranslationEditor"));
            editor->setAttribute(Qt::WA_DeleteOnClose);
            QString caption = parent ? parent->windowTitle() : QString();
            editor->setWindowTitle(QStringLiteral("Translations (%1)%2")
                                       .arg(qs(language), caption.isEmpty()
                                                              ? QString()
                                                              : QStringLiteral(": ") + caption));
            if (parent)
                editor->setWindowModality(Qt::WindowModal);
            auto* layout = new QVBoxLayout(editor);
            auto* table = new QTableWidget(static_cast<int>(entries.size()), 2, editor);
            table->setObjectName(QStringLiteral("TranslationTable"));
            table->setHorizontalHeaderLabels(
                {QStringLiteral("Text"), QStringLiteral("Translation (%1)").arg(qs(language))});
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            table->verticalHeader()->hide();
            table->setEditTriggers(QAbstractItemView::AllEditTriggers);
            for (std::size_t r = 0; r < entries.size(); ++r) {
                auto* original = new QTableWidgetItem(qs(entries[r].text));
                // The table opens an editor on any trigger, so the original text has to be locked
                // cell by cell.
                original->setFlags(original->flags() & ~Qt::ItemIsEditable);
                table->setItem(static_cast<int>(r), 0, original);
                table->setItem(static_cast<int>(r), 1,
                               new QTableWidgetItem(qs(entries[r].translated)));
            }
            if (!entries.empty())
                table->setCurrentCell(0, 1);  // ready to type the first translation
            layout->addWidget(table);
            auto* buttons = new QHBoxLayout;
            buttons->addStretch();
            auto* save = new QPushButton(QStringLiteral("Save"), editor);
            save->setObjectName(QStringLiteral("Save"));
            save->setAutoDefault(false);
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), editor);
            cancel->setObjectName(QStringLiteral("Cancel"));
            cancel->setAutoDefault(false);
            buttons->addWidget(save);
            buttons->addWidget(cancel);
            layout->addLayout(buttons);
            editor->resize(640, 420);
            // The first answer counts. Save stores the list and then accepts the dialog, whose
            // finished signal calls this again with nothing; that second call must not wipe the
            // list.
            auto settle = [answer](std::optional<std::vector<TranslationEntry>> saved) {
                std::lock_guard lock(answer->mutex);
                if (answer->finished)
                    return;
                answer->finished = true;
                answer->saved = std::move(saved);
                answer->done.notify_all();
            };
            QObject::connect(save, &QPushButton::clicked, editor, [editor, table, entries, settle] {
                // Leaving the cell commits an edit still open in it.
                table->setCurrentItem(nullptr);
                std::vector<TranslationEntry> saved = entries;
                for (std::size_t r = 0; r < saved.size(); ++r) {
                    // A row without an item keeps the translation it came with.
                    if (QTableWidgetItem* item = table->item(static_cast<int>(r), 1))
                        saved[r].translated = item->text().toStdString();
                }
                settle(std::move(saved));
                editor->accept();
            });
            QObject::connect(cancel, &QPushButton::clicked, editor, [editor] { editor->reject(); });
            QObject::connect(editor, &QDialog::finished, editor,
                             [settle](int) { settle(std::nullopt); });
            editor->open();
        },
        true);
    auto finished = [&] {
        std::lock_guard lock(answer->mutex);
        return answer->finished;
    };
    // As in message: on the GUI thread the events must keep flowing or the editor could never be
    // answered, and the lock is held only for each look at the flag.
    if (QThread::currentThread() == thread()) {
        while (!finished())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return answer->saved;
    }
    std::unique_lock lock(answer->mutex);
    answer->done.wait(lock, [&] { return answer->finished; });
    return answer->saved;
}

// Wakes each window's waiting procedure. The windows are collected under the table's lock and
// woken after it is released, so the two locks are never nested.
void QtBackend::closeDown() {
    std::vector<std::shared_ptr<Shown>> all;
    {
        std::lock_guard lock(mutex_);
        closingDown_ = true;
        for (auto& [handle, shown] : windows_)
            all.push_back(shown);
    }
    for (auto& shown : all) {
        std::lock_guard lock(shown->mutex);
        // Set under the window's lock, so a procedure just about to sleep cannot miss it. If none
        // is waiting, the flag stays set for the next waitEvent.
        shown->woken = true;
        shown->ready.notify_all();
    }
}

}  // namespace sa::gui
