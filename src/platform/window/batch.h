#pragma once
// The batch face, for the command line and cron: nothing waits for a person.
//
// - Fields are preset at open by their use-variable names (--year sets
//   LOC:Period, and so on).
// - A window's first wait presses its OK button (the one that goes on);
//   while a timer is armed every wait is a Timer event, at once; a window
//   that waits again after that (a No that leaves it open) ends as its exit
//   button does, then as closed. A timer that ticks kIdleTicks times while
//   the window shows no change (a clock, not a run) no longer counts.
// - Every message is written to the error stream as "caption: text". A
//   question is answered from `answers` (by the text as written or as
//   shown), else Yes when `yesToAll`, and is then written only when
//   `verbose`: nobody was asked it. Else it is unanswered, written with how
//   to answer it: the run has failed and the procedure ends, never waiting.
// - A task panel (a window with task groups) takes `clicks` instead: each
//   wait clicks the next task named by its text (any case; a text that
//   names no task arrives as the event's control); once none is left the
//   panel closes. Without any clicks, the panel's groups and tasks, each
//   with its usable state, are written to `listing` and the panel closes.
// - A window's charts are written to `listing` when it closes, as they
//   stand then (chartTable): the figures the run ended with.
// - Message boxes with the Stop or Exclamation icon, or captioned "Error",
//   "File Error" or "Warning", set failed(), which tests read; how a run
//   ended is the module's to say.
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/backend.h"

namespace sa::window {

struct BatchOptions {
    std::map<std::string, std::string> presets;  // use variable -> value
    // Presets a person named (--set): each must be a use variable of a window
    // open at the run's first wait, else the run ends there, doing nothing.
    std::set<std::string> named = {};
    std::map<std::string, Button> answers;  // question text -> answer
    bool yesToAll = false;
    bool verbose = false;  // also the questions the options answered
    std::FILE* messages = stderr;
    std::vector<std::string> clicks{};  // task texts, in order
    std::FILE* listing = stdout;
};

// A task panel's groups and tasks, one line each: the header, then each task
// indented as "  TEXT: usable" or "  TEXT: not usable", its tip after " - ".
std::string taskListing(const WindowDesc& panel);

// "Email this Report?=No" -> {"Email this Report?", No}; the last '=' splits.
std::optional<std::pair<std::string, Button>> parseAnswer(const std::string& line);

class BatchBackend : public Backend {
  public:
    static constexpr long kIdleTicks = 100000;

    explicit BatchBackend(BatchOptions options);
    const char* name() const override { return "batch"; }
    // Nobody asked, files replaced and named on the message stream, no
    // progress shown.
    Capabilities capabilities() const override {
        return {.canAsk = false,
                .replacesFiles = true,
                .files = FileDelivery::Stream,
                .showsProgress = false};
    }

    WindowHandle open(const WindowDesc& shown, const WindowState& state, WindowHandle parent,
                      const std::optional<WindowGeometry>& restored) override;
    void change(WindowHandle window, const ControlChange& change) override;
    void setTimer(WindowHandle window, int hundredths) override;
    Event waitEvent(WindowHandle window, WindowState& state) override;
    std::optional<WindowGeometry> geometry(WindowHandle window) override;
    void close(WindowHandle window) override;
    Button message(const MessageDesc& message, WindowHandle parent) override;
    std::optional<std::string> preset(const std::string& variable) const override;

    // True once a question went unanswered or an error was shown.
    bool failed() const;
    // A named preset that no window uses, said on the error stream; empty
    // when there is none.
    std::string unusedPreset() const;

  private:
    struct Shown {
        std::string okId, exitId;
        int timer = 0;
        int waits = 0;  // waits without a timer
        bool exited = false;
        long idleTicks = 0;  // Timer events since the window last changed
        bool panel = false;
        std::vector<std::pair<std::string, std::string>> tasks;  // text, id
        std::map<std::string, Chart> charts;                     // by control id
    };
    static Event leave(Shown& shown);

    BatchOptions options_;
    mutable std::mutex mutex_;
    std::map<WindowHandle, Shown> windows_;
    WindowHandle next_ = 0;
    std::size_t nextClick_ = 0;
    bool failed_ = false;
    bool waited_ = false;                 // the run's first wait has come
    mutable std::set<std::string> uses_;  // of every window opened so far, and presets read
    std::string unusedPreset_;
};

}  // namespace sa::window
