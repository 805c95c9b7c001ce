#pragma once
// The batch face with a person at a terminal: what the batch face does, but
// each question nobody preset is asked on the terminal, its default button
// taken on an empty reply ("[Y/n]" when Yes is the default, "[y/N]" when No
// is). An ended input answers nothing: the question is unanswered.
//
// With `confirmOk`, before a window's OK button is pressed the window's
// caption and texts are shown and the press is confirmed (default No).
// With `showProgress`, how far a run is (done of total, rate, time left)
// and the texts a window changes are shown on one line of the message
// stream, at most ten times a second.
#include <cstdio>
#include <map>

#include "platform/core/progress_line.h"
#include "platform/window/batch.h"

namespace sa::window {

struct TerminalOptions {
    bool ask = true;  // false: questions go as on the batch face
    bool confirmOk = false;
    bool showProgress = false;
    std::FILE* input = stdin;
};

class TerminalBackend : public BatchBackend {
  public:
    TerminalBackend(BatchOptions batch, TerminalOptions terminal);
    const char* name() const override { return "terminal"; }
    Capabilities capabilities() const override;

    WindowHandle open(const WindowDesc& shown, const WindowState& state, WindowHandle parent,
                      const std::optional<WindowGeometry>& restored) override;
    void change(WindowHandle window, const ControlChange& change) override;
    Event waitEvent(WindowHandle window, WindowState& state) override;
    void close(WindowHandle window) override;
    Button message(const MessageDesc& message, WindowHandle parent) override;
    void progress(WindowHandle window, const RunProgress& progress) override;

    // True once the input ended while the face waited for a reply.
    bool inputEnded() const;

  private:
    // The reply to a choice among `buttons`; None when the input ended.
    Button askLine(const std::string& prompt, Buttons buttons, Button defaultButton);
    void endProgressLine();

    TerminalOptions terminal_;
    std::FILE* messages_;
    mutable std::mutex mutex_;
    std::map<WindowHandle, WindowDesc> windows_;
    ProgressLine line_;
    bool inputEnded_ = false;
};

// "[Y/n]", "[y/N]", "[O/c]": the buttons' first letters, the default's capital.
std::string buttonPrompt(Buttons buttons, Button defaultButton);
// A reply to such a prompt: a first letter or a button's name (any case);
// blank is the default. std::nullopt when it names none of `buttons`.
std::optional<Button> parseReply(const std::string& reply, Buttons buttons, Button defaultButton);

}  // namespace sa::window
