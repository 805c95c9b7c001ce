/*
 * Runs modal windows, message boxes and timer-driven procedures over a Backend that does the
 * showing. Opening a Window puts it on a stack kept per thread; the innermost one becomes the
 * parent of the next window and gives message boxes their translation scope. Events come in
 * through nextEvent(), and control changes go out through apply(), which updates desc_ before the
 * face hears of them. Texts are kept as written beside their translations, so that they can be
 * translated again while the window is open. WindowProcedure::run() brackets the event loop with
 * init() and kill(), which set and restore the thread's scope.
 */
#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <utility>

#include "platform/core/ini.h"
#include "platform/window/batch.h"

namespace sa::window {
namespace {

std::atomic<Backend*> gBackend{nullptr};

// The settings name of the procedure running on this thread: the
// translation scope of a message box shown while none of its windows is open.
std::string& procedureScope() {
    thread_local std::string scope;
    return scope;
}

// Innermost window last. The pointers do not own: a Window adds itself once its face has opened
// it, and finish() takes it out.
std::vector<Window*>& openWindows() {
    thread_local std::vector<Window*> stack;
    return stack;
}

Chart translated(const Chart& chart, const AnyText& translator) {
    Chart shown = chart;
    for (auto& label : shown.labels)
        label = translator.translate(label);
    for (auto& series : shown.series)
        series.name = translator.translate(series.name);
    return shown;
}

WindowDesc translated(const WindowDesc& desc, const AnyText& translator) {
    WindowDesc shown = desc;
    shown.caption = translator.translate(desc.caption);
    for (auto& control : shown.controls) {
        control.text = translator.translate(control.text);
        for (auto& heading : control.headings)
            heading = translator.translate(heading);
        control.chart = translated(control.chart, translator);
    }
    return shown;
}

const std::vector<Row> kNoRows;

// Controls whose text is shown as a caption or label (an image's text is its file).
bool showsText(ControlKind kind) {
    // No default, so a compiler that checks enum switches points out a new kind. texts() and
    // retranslate() both ask this, so the editor offers the control texts that are later
    // refreshed.
    switch (kind) {
        case ControlKind::Text:
        case ControlKind::Prompt:
        case ControlKind::Check:
        case ControlKind::Button:
        case ControlKind::Group:
        case ControlKind::Radio:
            return true;
        case ControlKind::Entry:
        case ControlKind::List:
        case ControlKind::DropList:
        case ControlKind::Progress:
        case ControlKind::Image:
        case ControlKind::Chart:
        case ControlKind::Pages:
            break;
    }
    return false;
}

}  // namespace

Backend& backend() {
    if (Backend* face = gBackend.load())
        return *face;
    static BatchBackend fallback{BatchOptions{}};
    return fallback;
}

void setBackend(Backend* face) {
    gBackend.store(face);
    // The test holds the bare pointer, so it is replaced together with the face; passing null
    // drops both before a face goes away.
    if (face)
        setGuiThreadTest([face] { return face->isGuiThread(); });
    else
        setGuiThreadTest({});
}

// translator_ takes the name from desc_, because the parameter has been moved from by then; this
// relies on desc_ being declared before translator_. face_ is fixed here: a later setBackend()
// changes the face of new windows, not of this one.
Window::Window(WindowDesc desc)
    : desc_(std::move(desc)), translator_(desc_.settingsName), face_(&backend()) {
    timer_ = desc_.timer;
    // apply() later writes translated texts and charts into desc_, so the originals are set aside
    // here as the source for any new translation.
    for (const auto& control : desc_.controls) {
        sourceTexts_[control.id] = control.text;
        if (control.kind == ControlKind::Chart)
            sourceCharts_[control.id] = control.chart;
        if (!control.use.empty())
            state_.fields.emplace(control.use, std::string());
        // -1 means no row chosen. Without this entry the operator[] in setRows() would start at 0
        // and pick the first row.
        if (control.kind == ControlKind::List || control.kind == ControlKind::DropList) {
            state_.selected[control.id] = -1;
        }
    }
    std::optional<WindowGeometry> restored;
    if (IniClass* settings = currentSettings(); settings && !desc_.settingsName.empty()) {
        restored = settings->fetch(desc_.settingsName);
    }
    auto& stack = openWindows();
    // The parent is read before this window joins the stack, or it would become its own parent. It
    // joins only after open() has returned, so an exception from there leaves no pointer to a
    // half-built window behind.
    WindowHandle parent = stack.empty() ? 0 : stack.back()->handle_;
    handle_ = face_->open(translated(desc_, translator_), state_, parent, restored);
    opened_ = true;
    stack.push_back(this);
    face_->setAlertKeys(handle_, standardAlertKeys());
}

Window::~Window() {
    finish();
}

Window* Window::current() {
    auto& stack = openWindows();
    return stack.empty() ? nullptr : stack.back();
}

std::optional<Event> Window::nextEvent() {
    if (closed_)
        return std::nullopt;
    if (closing_) {
        // The CloseWindow event went out on an earlier call, with the window still open for the
        // caller to act on; only now does it close.
        finish();
        return std::nullopt;
    }
    for (;;) {
        // closeDownSeen_ makes each window answer a close-down once. With cantCloseNow set it
        // raises mustClose and goes on delivering events; otherwise it closes here, and the caller
        // gets no CloseWindow event, only closedDown().
        if (!closeDownSeen_ && closeDown().requested.load()) {
            closeDownSeen_ = true;
            if (closeDown().cantCloseNow.load()) {
                closeDown().mustClose.store(true);
            } else {
                closedDown_ = true;
                finish();
                return std::nullopt;
            }
        }
        Event event;
        if (!openEventSent_) {
            openEventSent_ = true;
            face_->keepOnDesktop(handle_);
            return event;  // OpenWindow
        }
        event = face_->waitEvent(handle_, state_);
        // A close-down that woke the wait is handled at the top, not passed on.
        if (event.kind == EventKind::CloseWindow && event.control == kCloseDownWake)
            continue;
        if (!closeDownSeen_ && closeDown().requested.load())
            continue;
        if (event.kind == EventKind::CloseWindow)
            closing_ = true;
        if (event.alert(kTranslateKey))
            editTranslations();
        return event;
    }
}

void Window::close() {
    finish();
}

void Window::finish() {
    if (closed_)
        return;
    // Set before the calls below, so that a second finish(), from the destructor for instance,
    // returns at once.
    closed_ = true;
    face_->setAlertKeys(handle_, {});
    if (IniClass* settings = currentSettings(); settings && !desc_.settingsName.empty()) {
        // The position has to be asked for while the handle is still open. A face that reports
        // none leaves the stored one alone.
        if (auto where = face_->geometry(handle_)) {
            try {
                settings->update(desc_.settingsName, *where);
            } catch (const SettingsError& error) {
                // Losing a window position is not worth stopping the procedure for.
                std::fprintf(stderr, "%s\n", error.what());
            }
        }
    }
    face_->close(handle_);
    auto& stack = openWindows();
    // Searched for rather than popped, as windows may close in another order than they opened.
    for (auto it = stack.begin(); it != stack.end(); ++it) {
        if (*it == this) {
            stack.erase(it);
            break;
        }
    }
}

std::string Window::value(const std::string& use) const {
    auto found = state_.fields.find(use);
    return found == state_.fields.end() ? std::string() : found->second;
}

// The value is stored even when no control has this use. Each control that has it gets its own
// change, so two entries over one use show the same value.
void Window::setValue(const std::string& use, const std::string& value) {
    state_.fields[use] = value;
    for (const auto& control : desc_.controls) {
        if (control.use == use) {
            ControlChange change;
            change.id = control.id;
            change.value = value;
            apply(std::move(change));
        }
    }
}

// The wording is stored before it is translated, so retranslate() and texts() work from what the
// procedure wrote.
void Window::setText(const std::string& id, const std::string& text) {
    sourceTexts_[id] = text;
    ControlChange change;
    change.id = id;
    change.text = translator_.translate(text);
    apply(std::move(change));
}

void Window::setProgress(const std::string& id, int percent) {
    ControlChange change;
    change.id = id;
    // Kept within 0 to 100: -5 becomes 0 and 130 becomes 100.
    change.progress = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    apply(std::move(change));
}

void Window::reportProgress(std::int64_t done, std::int64_t total, const std::string& unit) {
    if (opened_ && !closed_)
        face_->progress(handle_, {done, total, unit});
}

void Window::setRows(const std::string& id, std::vector<Row> rows) {
    ControlChange change;
    change.id = id;
    change.rows = rows;
    rows_[id] = std::move(rows);
    // A choice past the new end is dropped: row 5 of a list that now has 3 rows becomes -1. Row 2
    // stays chosen, by position, even if another record now stands there.
    int& chosen = state_.selected[id];
    if (chosen >= static_cast<int>(rows_[id].size()))
        chosen = -1;
    apply(std::move(change));
}

const std::vector<Row>& Window::rows(const std::string& id) const {
    auto found = rows_.find(id);
    return found == rows_.end() ? kNoRows : found->second;
}

int Window::selected(const std::string& id) const {
    auto found = state_.selected.find(id);
    return found == state_.selected.end() ? -1 : found->second;
}

void Window::select(const std::string& id, int row) {
    state_.selected[id] = row;
    ControlChange change;
    change.id = id;
    change.selected = row;
    apply(std::move(change));
}

void Window::setHidden(const std::string& id, bool hidden) {
    ControlChange change;
    change.id = id;
    change.hidden = hidden;
    apply(std::move(change));
}

void Window::setDisabled(const std::string& id, bool disabled) {
    ControlChange change;
    change.id = id;
    change.disabled = disabled;
    apply(std::move(change));
}

void Window::setColour(const std::string& id, std::uint32_t rgb) {
    ControlChange change;
    change.id = id;
    change.colour = rgb;
    apply(std::move(change));
}

void Window::setChart(const std::string& id, Chart chart) {
    ControlChange change;
    change.id = id;
    change.chart = translated(chart, translator_);
    sourceCharts_[id] = std::move(chart);
    apply(std::move(change));
}

void Window::setTimer(int hundredths) {
    // 0 stops the timer, which is how pauseProcessing() uses it; negative values count as 0.
    timer_ = hundredths < 0 ? 0 : hundredths;
    if (!closed_)
        face_->setTimer(handle_, timer_);
}

void Window::help() {
    if (!closed_)
        face_->help(handle_, desc_.helpTopic);
}

std::vector<TranslationEntry> Window::texts() const {
    std::vector<TranslationEntry> entries;
    std::set<std::string> seen;
    auto add = [&](const std::string& text) {
        if (text.empty() || !seen.insert(text).second)
            return;
        entries.push_back({text, translator_.translation(text).value_or(std::string())});
    };
    add(desc_.caption);
    for (const auto& control : desc_.controls) {
        if (showsText(control.kind)) {
            // The text in desc_ may be a translation by now, so the original in sourceTexts_ is
            // preferred.
            auto source = sourceTexts_.find(control.id);
            add(source == sourceTexts_.end() ? control.text : source->second);
        }
        for (const auto& heading : control.headings)
            add(heading);
        if (auto chart = sourceCharts_.find(control.id); chart != sourceCharts_.end()) {
            for (const auto& label : chart->second.labels)
                add(label);
            for (const auto& series : chart->second.series)
                add(series.name);
        }
    }
    for (const auto& text : messageTexts_)
        add(text);
    return entries;
}

void Window::noteMessage(const std::string& text, const std::string& caption) {
    // Kept once each: a run may show the same box thousands of times.
    for (const std::string* shown : {&text, &caption}) {
        if (std::find(messageTexts_.begin(), messageTexts_.end(), *shown) == messageTexts_.end())
            messageTexts_.push_back(*shown);
    }
}

void Window::editTranslations() {
    if (closed_)
        return;
    if (translationLanguage().empty()) {
        MessageBox::show("No language is set: start SA with --lang to translate.", "Translations",
                         Icon::Exclamation);
        return;
    }
    std::vector<TranslationEntry> before = texts();
    auto after = face_->editTranslations(handle_, translationLanguage(), before);
    if (!after)
        return;
    // Only the window's own texts, and only those the user changed.
    std::vector<TranslationEntry> changed;
    // "Close" with "" before and "Sluiten" after is saved; an entry left as it was is not, and a
    // text that was not in the list handed to the editor is ignored.
    for (const auto& entry : *after) {
        for (const auto& was : before) {
            if (was.text == entry.text && was.translated != entry.translated)
                changed.push_back(entry);
        }
    }
    if (changed.empty())
        return;
    try {
        translator_.save(changed);
    } catch (const TranslationError& error) {
        MessageBox::show(error.what(), "Translations", Icon::Stop);
        return;
    }
    retranslate();
}

void Window::retranslate() {
    if (closed_)
        return;
    // Sent straight to the face, as the caption is no control in desc_. desc_.caption stays as
    // written, ready for the next translation.
    ControlChange caption;
    caption.id = kCaptionId;
    caption.text = translator_.translate(desc_.caption);
    face_->change(handle_, caption);
    std::vector<ControlChange> changes;
    for (const auto& control : desc_.controls) {
        ControlChange change;
        change.id = control.id;
        if (showsText(control.kind)) {
            auto source = sourceTexts_.find(control.id);
            if (source != sourceTexts_.end() && !source->second.empty())
                change.text = translator_.translate(source->second);
        }
        // apply() does not copy headings into desc_, so these are still as written and need no
        // separate source.
        if (!control.headings.empty()) {
            std::vector<std::string> headings;
            for (const auto& heading : control.headings)
                headings.push_back(translator_.translate(heading));
            change.headings = std::move(headings);
        }
        if (auto chart = sourceCharts_.find(control.id); chart != sourceCharts_.end())
            change.chart = translated(chart->second, translator_);
        if (change.text || change.headings || change.chart)
            changes.push_back(std::move(change));
    }
    for (auto& change : changes)
        apply(std::move(change));
}

// Brings desc_ up to date, so that desc() matches what is shown, then passes the whole change on.
// Values, rows and the selection are not kept in desc_; their setters hold them in state_ and
// rows_. Once the window has closed only desc_ changes.
void Window::apply(ControlChange change) {
    for (auto& control : desc_.controls) {
        if (control.id != change.id)
            continue;
        if (change.text)
            control.text = *change.text;
        if (change.hidden)
            control.hidden = *change.hidden;
        if (change.disabled)
            control.disabled = *change.disabled;
        if (change.colour)
            control.colour = *change.colour;
        if (change.chart)
            control.chart = *change.chart;
    }
    if (!closed_)
        face_->change(handle_, change);
}

namespace {

Button showMessage(const std::string& text, const std::string& caption, Icon icon, Buttons buttons,
                   Button defaultButton, const std::string& detail = {}) {
    // The innermost window's translator is used, or one for the running procedure's scope when no
    // window is open. The detail goes through untranslated.
    Window* over = Window::current();
    AnyText fallback(procedureScope());
    const AnyText& translator = over ? over->translator() : fallback;
    MessageDesc message;
    message.text = translator.translate(text);
    message.caption = translator.translate(caption);
    message.icon = icon;
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    message.sourceText = text;
    message.detail = detail;
    // The translation editor of the window offers the box's texts too.
    if (over)
        over->noteMessage(text, caption);
    return backend().message(message, over ? over->handle() : 0);
}

}  // namespace

void MessageBox::show(const std::string& text, const std::string& caption, Icon icon,
                      const std::string& detail) {
    showMessage(text, caption, icon, static_cast<unsigned>(Button::Ok), Button::Ok, detail);
}

namespace {
thread_local std::size_t tUnanswered = 0;
}  // namespace

std::size_t unansweredQuestions() {
    return tUnanswered;
}

Button MessageBox::ask(const std::string& text, const std::string& caption, Icon icon,
                       Buttons buttons, Button defaultButton) {
    Button answer = showMessage(text, caption, icon, buttons, defaultButton);
    // A button that was not offered counts as no answer too, such as Ok returned to a Yes/No
    // question. The count goes up before the throw because run() swallows the exception, and the
    // count then tells this end from an ordinary cancel.
    if (answer == Button::None || !has(buttons, answer)) {
        ++tUnanswered;
        throw Unanswered("No answer to \"" + text + "\"");
    }
    return answer;
}

namespace {

class MessageBoxReporter : public ErrorClass::Reporter {
  public:
    void showError(const std::string& caption, const std::string& text) override {
        MessageBox::show(text, caption, Icon::Stop);
    }
};

}  // namespace

ErrorClass::Reporter& messageBoxReporter() {
    static MessageBoxReporter reporter;
    return reporter;
}

WindowProcedure::WindowProcedure(std::string settingsName)
    : settingsName_(std::move(settingsName)) {}

Response WindowProcedure::run() {
    checkNotGuiThread("A procedure");
    bool started = false;
    try {
        started = init();
        if (started)
            ask();
    } catch (const Unanswered&) {
        // Replaces whatever setResponse() had left, so a procedure cut short does not report
        // completion.
        response_ = Response::RequestCancelled;
    }
    kill();
    // Written after kill(), since a procedure called in the meantime leaves its own result in the
    // same place.
    globalResponse() = response_;
    return response_;
}

bool WindowProcedure::init() {
    if (ErrorClass* errors = currentErrors())
        errors->setProcedureName(settingsName_);
    // The caller's scope is kept and put back by kill(), so procedures can nest on one thread.
    previousScope_ = std::exchange(procedureScope(), settingsName_);
    scopeSet_ = true;
    // Taken over and cleared, so a procedure started from this one does not inherit the request.
    request_ = globalRequest();
    globalRequest() = Request::None;
    globalResponse() = Response::None;
    return true;
}

void WindowProcedure::ask() {
    if (!window_)
        return;
    while (auto event = window_->nextEvent()) {
        if (takeEvent(*event) == Flow::Close)
            window_->close();
    }
}

WindowProcedure::Flow WindowProcedure::takeEvent(const Event& event) {
    if (event.kind == EventKind::CloseWindow)
        return Flow::Close;
    if (event.kind == EventKind::Timer && processing_) {
        for (int i = 0; i < perTick_; ++i) {
            if (takeRecord() == Step::Done) {
                // Stopped before takeCloseEvent(), so that a new run started from there is not
                // undone. With perTick_ at 5 and Done from the third call, the last two calls are
                // skipped.
                pauseProcessing();
                return takeCloseEvent();
            }
            if (!processing_)
                break;  // takeRecord paused the run
        }
        return Flow::Continue;
    }
    if (event.kind == EventKind::Accepted && window_) {
        const Control* control = window_->desc().find(event.control);
        if (control && control->exitButton)
            return Flow::Close;
        if (event.control == "?Help")
            window_->help();
    }
    return Flow::Continue;
}

void WindowProcedure::startProcessing(int hundredths, int perTick) {
    processing_ = true;
    perTick_ = perTick < 1 ? 1 : perTick;
    // At least 1 hundredth, since 0 would stop the timer.
    if (window_)
        window_->setTimer(hundredths < 1 ? 1 : hundredths);
}

void WindowProcedure::pauseProcessing() {
    processing_ = false;
    if (window_)
        window_->setTimer(0);
}

void WindowProcedure::kill() {
    if (window_)
        window_->close();
    if (ErrorClass* errors = currentErrors())
        errors->clearProcedureName();
    // The base init() sets the flag, so a kill() without it, or a second one, leaves the caller's
    // scope alone.
    if (scopeSet_) {
        procedureScope() = previousScope_;
        scopeSet_ = false;
    }
}

Window& WindowProcedure::open(WindowDesc desc) {
    if (desc.settingsName.empty())
        desc.settingsName = settingsName_;
    // emplace first destroys a window that is already there, which closes it and saves its
    // position, and only then opens the new one.
    window_.emplace(std::move(desc));
    return *window_;
}

}  // namespace sa::window
