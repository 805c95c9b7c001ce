#pragma once
// The scripted face, for tests: a script plays the user. Steps are taken in
// order, one or more per wait: set a field, pick a list row, enter a field,
// press a button, press an alert key, fire the timer, close the window,
// answer a message box, move the window. A preview's pages are recorded as
// "pages ID: COUNT" in the transcript. Messages with only an OK button are acknowledged without
// a step. While the next step is an answer (or none is left) and the window
// has a timer armed, waits are Timer events, so a report runs to its end
// before its closing question.
//
// Everything shown is recorded in order: shown() has the texts (window
// captions, control texts, changed texts, message captions and texts),
// transcript() tagged lines for reading a failure.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/backend.h"

namespace sa::window {

class Script {
  public:
    struct Step {
        enum class Kind { Press, Set, Pick, Enter, Key, Timer, Close, Answer, Move };
        Kind kind = Kind::Press;
        std::string target;  // control id ("?OK") or button text ("E&xit", "Exit")
        std::string value;
        int row = -1;
        Button answer = Button::None;
        WindowGeometry where;
    };

    Script& press(std::string button);
    Script& set(std::string use, std::string value);
    Script& pick(std::string list, int row);
    Script& enter(std::string control);
    // An alert key ("Ctrl+F10"): the window's AlertKey event.
    Script& key(std::string name);
    Script& timer(int times = 1);
    Script& closeWindow();
    // `expectText`: when given, the question must read so (as shown).
    Script& answer(Button button, std::string expectText = {});
    Script& moveTo(WindowGeometry where);

    std::vector<Step> steps;
};

class ScriptedBackend : public Backend {
  public:
    explicit ScriptedBackend(Script script = {});
    const char* name() const override { return "scripted"; }
    // A desktop's unless set: tests play other faces with it.
    Capabilities capabilities() const override;
    void setCapabilities(Capabilities capabilities);
    // Values of variables outside any window (GLO:DW_SALES), as the batch
    // face's presets give them.
    void setPresets(std::map<std::string, std::string> presets);
    std::optional<std::string> preset(const std::string& variable) const override;
    // The file dialog answers with `path` (std::nullopt: cancelled); each
    // call is recorded as "choose file: SUGGESTED" in the transcript.
    void setChosenFile(std::optional<std::string> path);
    std::optional<std::string> chooseFile(WindowHandle window, const std::string& caption,
                                          const std::string& suggested, bool folder) override;
    // The print dialog answers with these, one a call, then with the
    // suggested queue (std::nullopt: cancelled); each call is recorded as
    // "choose printer: SUGGESTED" in the transcript.
    void setChosenPrinters(std::vector<std::optional<PrintChoice>> answers);
    std::optional<PrintChoice> choosePrinter(WindowHandle window,
                                             const std::string& suggested) override;
    // Recorded as "activate: CAPTION" in the transcript.
    void activate(WindowHandle window) override;

    WindowHandle open(const WindowDesc& shown, const WindowState& state, WindowHandle parent,
                      const std::optional<WindowGeometry>& restored) override;
    void change(WindowHandle window, const ControlChange& change) override;
    void setTimer(WindowHandle window, int hundredths) override;
    Event waitEvent(WindowHandle window, WindowState& state) override;
    std::optional<WindowGeometry> geometry(WindowHandle window) override;
    void close(WindowHandle window) override;
    Button message(const MessageDesc& message, WindowHandle parent) override;

    std::vector<std::string> shown() const;
    std::vector<std::string> transcript() const;
    // Where the script and the procedure disagreed (a step that did not fit,
    // a question without an answer, a wait after the last step).
    std::vector<std::string> problems() const;
    bool finished() const;  // every step taken
    // The parent each window was opened over (0: none), in open order.
    std::vector<WindowHandle> parents() const;
    // What the chart control of that id showed last, in any window, as
    // shown (translated); std::nullopt when none was shown. Every chart
    // shown is in the transcript too, as "chart ID: " and its chartTable lines.
    std::optional<Chart> chart(const std::string& id) const;

  private:
    struct Shown {
        WindowDesc desc;
        int timer = 0;
        WindowGeometry where;
        WindowHandle parent = 0;
    };
    void record(const std::string& tag, const std::string& text);
    void recordChart(const std::string& id, const Chart& chart);
    const Control* findControl(const Shown& window, const std::string& target) const;

    mutable std::mutex mutex_;
    Capabilities capabilities_;
    std::map<std::string, std::string> presets_;
    std::optional<std::string> chosenFile_;
    std::vector<std::optional<PrintChoice>> chosenPrinters_;
    std::size_t nextPrinter_ = 0;
    std::vector<Script::Step> steps_;
    std::size_t next_ = 0;
    std::map<WindowHandle, Shown> windows_;
    WindowHandle lastHandle_ = 0;
    std::vector<std::string> shown_, transcript_, problems_;
    std::vector<WindowHandle> parents_;
    std::map<std::string, Chart> charts_;
};

}  // namespace sa::window
