/*
 * Plays a prepared list of user actions against the program's windows and records what is shown
 * and done. The Script methods append steps and return the same script so calls chain; the backend
 * then takes over the finished list. waitEvent and message share one position in it, next_:
 * waitEvent consumes everything but answers and message consumes only answers, so steps must stand
 * in the order in which the program waits and asks. A mismatch is noted in problems_ and the run
 * goes on, so a test checks problems() and finished() afterwards. After construction, methods
 * using this state take mutex_, while record, recordChart and findControl rely on the caller
 * holding it.
 */
#include "platform/window/scripted.h"

#include <algorithm>

namespace sa::window {
namespace {

using Kind = Script::Step::Kind;

// Fields not passed here keep the Step defaults, such as row -1 and answer None; builders that
// need them fill them in before appending.
Script::Step makeStep(Kind kind, std::string target = {}, std::string value = {}) {
    Script::Step step;
    step.kind = kind;
    step.target = std::move(target);
    step.value = std::move(value);
    return step;
}

}  // namespace

Script& Script::press(std::string button) {
    steps.push_back(makeStep(Kind::Press, std::move(button)));
    return *this;
}

// The target is the control's use, not its id: waitEvent compares it with Control::use and takes
// it as the key into state.fields.
Script& Script::set(std::string use, std::string value) {
    steps.push_back(makeStep(Kind::Set, std::move(use), std::move(value)));
    return *this;
}

Script& Script::pick(std::string list, int row) {
    Step step = makeStep(Kind::Pick, std::move(list));
    step.row = row;
    steps.push_back(step);
    return *this;
}

Script& Script::enter(std::string control) {
    steps.push_back(makeStep(Kind::Enter, std::move(control)));
    return *this;
}

Script& Script::key(std::string name) {
    steps.push_back(makeStep(Kind::Key, std::move(name)));
    return *this;
}

// Each step ends one wait with a Timer event, even when the window has no timer armed. timer(3)
// covers three waits; zero or a negative count adds nothing.
Script& Script::timer(int times) {
    for (int i = 0; i < times; ++i)
        steps.push_back(makeStep(Kind::Timer));
    return *this;
}

Script& Script::closeWindow() {
    steps.push_back(makeStep(Kind::Close));
    return *this;
}

// The expected text travels in the step's value; left empty, the step answers whichever question
// comes next.
Script& Script::answer(Button button, std::string expectText) {
    Step step = makeStep(Kind::Answer, {}, std::move(expectText));
    step.answer = button;
    steps.push_back(step);
    return *this;
}

// A move produces no event: the next wait stores the new place and goes on to the following step,
// and geometry() then reports it.
Script& Script::moveTo(WindowGeometry where) {
    Step step = makeStep(Kind::Move);
    step.where = where;
    steps.push_back(step);
    return *this;
}

// steps_ is not changed after this, so the references to steps held in waitEvent and message stay
// valid while next_ advances.
ScriptedBackend::ScriptedBackend(Script script) : steps_(std::move(script.steps)) {}

// Empty text is left out of shown_ but still leaves its tag in the transcript, so an empty caption
// reads as "caption: ".
void ScriptedBackend::record(const std::string& tag, const std::string& text) {
    if (!text.empty())
        shown_.push_back(text);
    transcript_.push_back(tag + ": " + text);
}

// Keeps the chart for chart() and writes its table to the transcript line by line. A table
// "a\nb\n" for id "?C" gives "chart ?C: a" and "chart ?C: b"; the loop counts on a '\n' after the
// last line too.
void ScriptedBackend::recordChart(const std::string& id, const Chart& chart) {
    charts_[id] = chart;
    std::string table = chartTable(chart);
    for (std::size_t from = 0; from < table.size();) {
        std::size_t end = table.find('\n', from);
        transcript_.push_back("chart " + id + ": " + table.substr(from, end - from));
        from = end + 1;
    }
}

WindowHandle ScriptedBackend::open(const WindowDesc& shown, const WindowState&, WindowHandle parent,
                                   const std::optional<WindowGeometry>& restored) {
    std::lock_guard lock(mutex_);
    // Handles start at 1 and are not reused after close, which leaves 0 free to mean no parent.
    WindowHandle handle = ++lastHandle_;
    // The window keeps its own copy of the description, because change() later edits the disabled
    // flags in it. Without a restored place it gets a fixed default, so geometry() has an answer
    // for every open window.
    Shown window{shown, shown.timer, restored.value_or(WindowGeometry{10, 10, 400, 300}), parent};
    windows_[handle] = window;
    parents_.push_back(parent);
    record("window", shown.caption);
    for (const auto& control : shown.controls) {
        if (!control.text.empty())
            record("control " + control.id, control.text);
        for (const auto& heading : control.headings)
            record("heading " + control.id, heading);
        if (control.kind == ControlKind::Chart)
            recordChart(control.id, control.chart);
        if (control.kind == ControlKind::Pages)
            transcript_.push_back("pages " + control.id + ": " + std::to_string(control.pageCount));
    }
    return handle;
}

void ScriptedBackend::change(WindowHandle window, const ControlChange& change) {
    std::lock_guard lock(mutex_);
    // The disabled flag is the one part of a change stored in the window, since a later Set step
    // has to respect it. It needs an open window; the other parts are recorded whatever the
    // handle.
    if (change.disabled) {
        auto found = windows_.find(window);
        if (found != windows_.end()) {
            for (auto& control : found->second.desc.controls) {
                if (control.id == change.id)
                    control.disabled = *change.disabled;
            }
        }
    }
    if (change.text)
        record("text " + change.id, *change.text);
    if (change.value)
        transcript_.push_back("value " + change.id + ": " + *change.value);
    if (change.progress) {
        transcript_.push_back("progress " + change.id + ": " + std::to_string(*change.progress));
    }
    // Headings and cells are joined with " | " once the line has text: "A", "", "C" becomes "A |
    // | C".
    if (change.headings) {
        std::string line;
        for (const auto& heading : *change.headings)
            line += (line.empty() ? "" : " | ") + heading;
        transcript_.push_back("headings " + change.id + ": " + line);
    }
    if (change.chart)
        recordChart(change.id, *change.chart);
    if (change.rows) {
        for (const auto& row : *change.rows) {
            std::string line;
            for (const auto& cell : row)
                line += (line.empty() ? "" : " | ") + cell;
            transcript_.push_back("row " + change.id + ": " + line);
        }
    }
}

// Replaces the interval given at open. Any value above 0 counts as armed in waitEvent and 0
// disarms; the length itself is not waited out. An unknown handle is ignored.
void ScriptedBackend::setTimer(WindowHandle window, int hundredths) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    if (found != windows_.end())
        found->second.timer = hundredths;
}

// An id match wins over a button text. Texts are compared as written and again after plain() on
// both sides, so a step may say "Exit" for a button "E&xit". Among buttons with equal text the
// first in the description is taken. The pointer leads into the stored window and holds only while
// that window stays open.
const Control* ScriptedBackend::findControl(const Shown& window, const std::string& target) const {
    if (const Control* byId = window.desc.find(target))
        return byId;
    for (const auto& control : window.desc.controls) {
        if (control.kind == ControlKind::Button &&
            (control.text == target || plain(control.text) == plain(target))) {
            return &control;
        }
    }
    return nullptr;
}

// Runs through the steps until one yields an event. Set and Move steps, and steps that fit no
// control, are used up on the way, so one call can consume several. An unknown handle gets
// CloseWindow without touching the script.
Event ScriptedBackend::waitEvent(WindowHandle handle, WindowState& state) {
    std::lock_guard lock(mutex_);
    Event event;
    auto found = windows_.find(handle);
    if (found == windows_.end()) {
        event.kind = EventKind::CloseWindow;
        return event;
    }
    Shown& window = found->second;
    for (;;) {
        bool noStep = next_ >= steps_.size();
        // This test comes before the two problem cases below, and next_ stays put. With a press
        // and an answer scripted and a timer armed, the first wait gives the press and later ones
        // give Timer until message() takes the answer; after that Timer goes on until the timer is
        // set to 0 or the window is closed.
        if ((noStep || steps_[next_].kind == Kind::Answer) && window.timer > 0) {
            event.kind = EventKind::Timer;
            return event;
        }
        // Nothing is left that could produce an event, so the wait ends in CloseWindow instead of
        // looping forever.
        if (noStep) {
            problems_.push_back("\"" + window.desc.caption + "\" waited after the last step");
            event.kind = EventKind::CloseWindow;
            return event;
        }
        const Script::Step& step = steps_[next_];
        // The answer is not consumed here, so a question asked after the window closes can still
        // take it.
        if (step.kind == Kind::Answer) {
            problems_.push_back("\"" + window.desc.caption +
                                "\" waited where the script answers a question");
            event.kind = EventKind::CloseWindow;
            return event;
        }
        // Advancing before the switch means a step that fails is used up as well; the loop then
        // tries the next one rather than the same one again.
        ++next_;
        switch (step.kind) {
            case Kind::Set:
                // Nobody types into a disabled field.
                if (std::any_of(
                        window.desc.controls.begin(), window.desc.controls.end(),
                        [&](const Control& c) { return c.use == step.target && c.disabled; })) {
                    problems_.push_back("set " + step.target + ": the field is disabled");
                    continue;
                }
                // A use that belongs to no control is not reported: the value still goes into the
                // fields.
                state.fields[step.target] = step.value;
                transcript_.push_back("set " + step.target + ": " + step.value);
                continue;
            case Kind::Move:
                window.where = step.where;
                continue;
            case Kind::Timer:
                event.kind = EventKind::Timer;
                return event;
            case Kind::Key:
                transcript_.push_back("key " + step.target);
                event.kind = EventKind::AlertKey;
                event.control = step.target;
                return event;
            case Kind::Close:
                transcript_.push_back("close: " + window.desc.caption);
                event.kind = EventKind::CloseWindow;
                return event;
            case Kind::Pick:
            case Kind::Enter:
            case Kind::Press: {
                // These three kinds differ only in the event they give and, for Pick, in the row
                // stored as the selection. The event carries the control's id even when the step
                // named the button by its text.
                const Control* control = findControl(window, step.target);
                if (!control) {
                    problems_.push_back("no control \"" + step.target + "\" on \"" +
                                        window.desc.caption + "\"");
                    continue;
                }
                event.control = control->id;
                if (step.kind == Kind::Pick) {
                    state.selected[control->id] = step.row;
                    event.kind = EventKind::NewSelection;
                    transcript_.push_back("pick " + control->id + ": " + std::to_string(step.row));
                } else if (step.kind == Kind::Enter) {
                    event.kind = EventKind::Selected;
                    transcript_.push_back("enter " + control->id);
                } else {
                    event.kind = EventKind::Accepted;
                    transcript_.push_back("press " + control->id);
                }
                return event;
            }
            // Handled before the switch; listed so that each kind has a case.
            case Kind::Answer:
                break;
        }
    }
}

// Gives the opening place or that of the last Move step taken. It has to be asked before close(),
// which drops the window.
std::optional<WindowGeometry> ScriptedBackend::geometry(WindowHandle window) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    if (found == windows_.end())
        return std::nullopt;
    return found->second.where;
}

void ScriptedBackend::close(WindowHandle window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

// Caption and text are recorded before anything else, so even an unanswered question shows up in
// the transcript.
Button ScriptedBackend::message(const MessageDesc& message, WindowHandle) {
    std::lock_guard lock(mutex_);
    record("caption", message.caption);
    record("message", message.text);
    if (!message.question())
        return Button::Ok;
    // The step at next_ is left for the next wait, and None tells the caller that no button was
    // chosen.
    if (next_ >= steps_.size() || steps_[next_].kind != Kind::Answer) {
        problems_.push_back("no answer for \"" + message.text + "\"");
        return Button::None;
    }
    const Script::Step& step = steps_[next_++];
    // A wrong expected text is only reported. The answer is still used up and returned, which
    // keeps the later steps in line.
    if (!step.value.empty() && step.value != message.text) {
        problems_.push_back("answer meant for \"" + step.value + "\" given to \"" + message.text +
                            "\"");
    }
    transcript_.push_back(std::string("answer: ") + buttonName(step.answer));
    return step.answer;
}

// Returns a copy made under the lock, so the caller can go through it while another thread keeps
// recording; the getters below do the same.
std::vector<std::string> ScriptedBackend::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<std::string> ScriptedBackend::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

std::vector<std::string> ScriptedBackend::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// Says only that no step is left, not that each one fitted; problems() tells that.
bool ScriptedBackend::finished() const {
    std::lock_guard lock(mutex_);
    return next_ >= steps_.size();
}

std::vector<WindowHandle> ScriptedBackend::parents() const {
    std::lock_guard lock(mutex_);
    return parents_;
}

std::optional<Chart> ScriptedBackend::chart(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto found = charts_.find(id);
    if (found == charts_.end())
        return std::nullopt;
    return found->second;
}

Capabilities ScriptedBackend::capabilities() const {
    std::lock_guard lock(mutex_);
    return capabilities_;
}

void ScriptedBackend::setPresets(std::map<std::string, std::string> presets) {
    std::lock_guard lock(mutex_);
    presets_ = std::move(presets);
}

std::optional<std::string> ScriptedBackend::preset(const std::string& variable) const {
    std::lock_guard lock(mutex_);
    auto found = presets_.find(variable);
    if (found == presets_.end())
        return std::nullopt;
    return found->second;
}

void ScriptedBackend::setChosenFile(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    chosenFile_ = std::move(path);
}

// The same answer serves every call until setChosenFile changes it, and without one the dialog
// counts as cancelled.
std::optional<std::string> ScriptedBackend::chooseFile(WindowHandle, const std::string&,
                                                       const std::string& suggested, bool) {
    std::lock_guard lock(mutex_);
    transcript_.push_back("choose file: " + suggested);
    return chosenFile_;
}

// Starts again at the first answer, however many of the previous list were used.
void ScriptedBackend::setChosenPrinters(std::vector<std::optional<PrintChoice>> answers) {
    std::lock_guard lock(mutex_);
    chosenPrinters_ = std::move(answers);
    nextPrinter_ = 0;
}

std::optional<PrintChoice> ScriptedBackend::choosePrinter(WindowHandle,
                                                          const std::string& suggested) {
    std::lock_guard lock(mutex_);
    transcript_.push_back("choose printer: " + suggested);
    // A cancelled entry uses up its turn like any other. With the answers {cancelled, X}, the
    // first call returns nullopt, the second X, and the third falls through to the suggested
    // queue.
    if (nextPrinter_ < chosenPrinters_.size())
        return chosenPrinters_[nextPrinter_++];
    return PrintChoice{suggested, 1};
}

// An unknown or closed window is still recorded, with an empty caption.
void ScriptedBackend::activate(WindowHandle window) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    transcript_.push_back("activate: " +
                          (found == windows_.end() ? std::string() : found->second.desc.caption));
}

void ScriptedBackend::setCapabilities(Capabilities capabilities) {
    std::lock_guard lock(mutex_);
    capabilities_ = capabilities;
}

}  // namespace sa::window
