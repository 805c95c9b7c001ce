/*
 * Plays the person's part at a program's windows, without a screen or a pause. open() copies from
 * a description what later calls need, waitEvent() works out the next event from the options and
 * that window's counters, and close() prints the charts as change() last left them. The click
 * position, the used names and the failure mark belong to the backend, so they carry over from
 * window to window; mutex_ guards them.
 */
#include "platform/window/batch.h"

#include <strings.h>

namespace sa::window {
namespace {

bool reportsError(const MessageDesc& message) {
    // A question never counts as an error by its icon or caption; message() marks the run failed
    // only when it finds no answer.
    if (message.question())
        return false;
    return message.icon == Icon::Stop || message.icon == Icon::Exclamation ||
           message.caption == "Error" || message.caption == "File Error" ||
           message.caption == "Warning";
}

bool sameText(const std::string& a, const std::string& b) {
    return strcasecmp(plain(a).c_str(), plain(b).c_str()) == 0;
}

}  // namespace

std::string taskListing(const WindowDesc& panel) {
    std::string out;
    for (const auto& control : panel.controls) {
        // A task group's header carries its own id as group and so passes here; a plain box made
        // by group() has none and is skipped.
        if (control.group.empty())
            continue;
        if (control.kind == ControlKind::Group) {
            if (!control.text.empty())
                out += plain(control.text) + "\n";
            continue;
        }
        // A disabled task "&Post" with the tip "Ledger" gives "  Post: not usable - Ledger".
        out += "  " + plain(control.text) + (control.disabled ? ": not usable" : ": usable");
        if (!control.tip.empty())
            out += " - " + control.tip;
        out += "\n";
    }
    return out;
}

std::optional<std::pair<std::string, Button>> parseAnswer(const std::string& line) {
    auto split = line.rfind('=');
    // "=Yes" is refused for want of a question. With "A=B?=No" the split falls at 4, giving "A=B?"
    // and No.
    if (split == std::string::npos || split == 0)
        return std::nullopt;
    auto button = parseButton(line.substr(split + 1));
    if (!button)
        return std::nullopt;
    return std::make_pair(line.substr(0, split), *button);
}

BatchBackend::BatchBackend(BatchOptions options) : options_(std::move(options)) {}

WindowHandle BatchBackend::open(const WindowDesc& shown, const WindowState& state, WindowHandle,
                                const std::optional<WindowGeometry>&) {
    (void)state;
    std::lock_guard lock(mutex_);
    Shown window;
    if (const Control* ok = shown.okControl())
        window.okId = ok->id;
    if (const Control* exit = shown.exitControl())
        window.exitId = exit->id;
    window.timer = shown.timer;
    for (const Control& control : shown.controls) {
        // Names stay in uses_ after their window closes, so the check at the first wait covers
        // each window opened before it.
        if (!control.use.empty())
            uses_.insert(control.use);
        if (control.kind == ControlKind::Chart)
            window.charts[control.id] = control.chart;
        if (control.group.empty())
            continue;
        window.panel = true;
        if (control.kind == ControlKind::Button)
            window.tasks.emplace_back(control.text, control.id);
    }
    if (window.panel && options_.clicks.empty()) {
        std::fprintf(options_.listing, "%s\n%s", plain(shown.caption).c_str(),
                     taskListing(shown).c_str());
        std::fflush(options_.listing);
    }
    WindowHandle handle = ++next_;
    windows_[handle] = window;
    return handle;
}

void BatchBackend::change(WindowHandle window, const ControlChange& change) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    // Any change, not just one to a chart, gives the window a full kIdleTicks again.
    found->second.idleTicks = 0;
    if (change.chart && found->second.charts.count(change.id))
        found->second.charts[change.id] = *change.chart;
}

void BatchBackend::setTimer(WindowHandle window, int hundredths) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    // waitEvent() looks only at whether this is above zero: the length sets no pace, and 0 ends
    // the ticks.
    if (found != windows_.end())
        found->second.timer = hundredths;
}

Event BatchBackend::waitEvent(WindowHandle window, WindowState& state) {
    std::lock_guard lock(mutex_);
    Event event;
    auto found = windows_.find(window);
    if (found == windows_.end()) {
        event.kind = EventKind::CloseWindow;
        return event;
    }
    Shown& shown = found->second;
    // Panels return from this block in every case: they get no presets, timer or OK press, and do
    // not use up the run's first wait.
    if (shown.panel) {
        while (nextClick_ < options_.clicks.size()) {
            // The click is spent whether or not a task matches, and a later panel goes on from the
            // next one. If two tasks share a text, the first added wins.
            const std::string& wanted = options_.clicks[nextClick_++];
            for (const auto& [text, id] : shown.tasks) {
                if (sameText(text, wanted)) {
                    event.kind = EventKind::Accepted;
                    event.control = id;
                    return event;
                }
            }
            // Passed on as it stands: the panel says that no task has this text.
            event.kind = EventKind::Accepted;
            event.control = wanted;
            return event;
        }
        event.kind = EventKind::CloseWindow;
        return event;
    }
    if (!waited_) {
        // The run's windows are open by now (a report's criteria and its
        // output choice): a preset none of them uses is a mistake, caught
        // before anything is done.
        waited_ = true;
        // Only the first unused name in sorted order is reported. It stays in unusedPreset_, so
        // from here on a window that is not a panel gets just the way out below.
        for (const auto& name : options_.named) {
            if (uses_.count(name) == 0) {
                unusedPreset_ = name;
                failed_ = true;
                std::fprintf(options_.messages, "--set: no window of this run uses %s\n",
                             name.c_str());
                std::fflush(options_.messages);
                break;
            }
        }
    }
    if (!unusedPreset_.empty())
        return leave(shown);
    // Timer events do not raise waits, so the presets are written again at each tick, up to and
    // including the first wait without one.
    if (shown.waits == 0) {
        // The options stand where a person would have typed.
        for (auto& [use, value] : state.fields) {
            auto preset = options_.presets.find(use);
            if (preset != options_.presets.end())
                value = preset->second;
        }
    }
    // Once the exit button was pressed no more ticks come, else an armed timer would hold back
    // CloseWindow. After 100000 ticks without a change() the next wait falls through to the
    // buttons.
    if (shown.timer > 0 && !shown.exited && shown.idleTicks < kIdleTicks) {
        ++shown.idleTicks;
        event.kind = EventKind::Timer;
        return event;
    }
    ++shown.waits;
    // With both buttons and no timer, successive waits give OK, exit, then CloseWindow; without an
    // OK button the exit comes first.
    if (shown.waits == 1 && !shown.okId.empty()) {
        event.kind = EventKind::Accepted;
        event.control = shown.okId;
        return event;
    }
    return leave(shown);
}

// The exit button once, then closed.
Event BatchBackend::leave(Shown& shown) {
    // Needs mutex_ held by the caller and must not lock it again, since std::mutex is not
    // recursive.
    Event event;
    if (!shown.exited && !shown.exitId.empty()) {
        shown.exited = true;
        event.kind = EventKind::Accepted;
        event.control = shown.exitId;
    } else {
        event.kind = EventKind::CloseWindow;
    }
    return event;
}

std::optional<WindowGeometry> BatchBackend::geometry(WindowHandle) {
    return std::nullopt;
}

void BatchBackend::close(WindowHandle window) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    for (const auto& [id, chart] : found->second.charts)
        std::fputs(chartTable(chart).c_str(), options_.listing);
    std::fflush(options_.listing);
    windows_.erase(found);
}

Button BatchBackend::message(const MessageDesc& message, WindowHandle) {
    std::lock_guard lock(mutex_);
    auto write = [&] {
        std::fprintf(options_.messages, "%s: %s%s\n", plain(message.caption).c_str(),
                     plain(message.text).c_str(),
                     message.detail.empty() ? "" : (" (" + message.detail + ")").c_str());
        std::fflush(options_.messages);
    };
    if (!message.question()) {
        write();
        if (reportsError(message))
            failed_ = true;
        return Button::Ok;
    }
    Button answer = Button::None;
    // The text as written is tried before the one shown. An answer the question has no button for
    // is passed over: Retry for a Yes/No question leaves the choice to yesToAll.
    for (const std::string* key : {&message.sourceText, &message.text}) {
        auto given = options_.answers.find(*key);
        if (answer == Button::None && given != options_.answers.end() &&
            has(message.buttons, given->second))
            answer = given->second;
    }
    // Yes goes before Ok. A question offering only Abort, Retry and Ignore stays unanswered even
    // with yesToAll.
    if (answer == Button::None && options_.yesToAll && has(message.buttons, Button::Yes))
        answer = Button::Yes;
    if (answer == Button::None && options_.yesToAll && has(message.buttons, Button::Ok))
        answer = Button::Ok;
    if (answer != Button::None) {
        if (options_.verbose) {
            write();
            std::fprintf(options_.messages, "%s: answered %s\n", plain(message.caption).c_str(),
                         buttonName(answer));
            std::fflush(options_.messages);
        }
        return answer;
    }
    write();
    failed_ = true;
    std::fprintf(options_.messages, "%s: no answer given (use --yes or --answer \"%s=Yes\")\n",
                 plain(message.caption).c_str(), message.sourceText.c_str());
    std::fflush(options_.messages);
    return Button::None;
}

std::string BatchBackend::unusedPreset() const {
    std::lock_guard lock(mutex_);
    return unusedPreset_;
}

std::optional<std::string> BatchBackend::preset(const std::string& variable) const {
    std::lock_guard lock(mutex_);
    // A preset read outside any window (a task panel's flags) is used too.
    uses_.insert(variable);
    auto found = options_.presets.find(variable);
    if (found == options_.presets.end())
        return std::nullopt;
    return found->second;
}

bool BatchBackend::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

}  // namespace sa::window
