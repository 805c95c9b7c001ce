/*
 * Puts a person at a terminal in front of the batch face: questions are printed to the message
 * stream and replies read as lines from the input. Window calls pass through to BatchBackend,
 * while a copy of each open window's description is kept here for captions and for confirming the
 * OK button. buttonPrompt and parseReply are the two halves of a question, and askLine repeats
 * them until a reply fits or the input ends. mutex_ guards the copies, the progress line and the
 * terminal dialogue; it is not recursive, so it is released before askLine is called.
 */
#include "platform/window/terminal.h"

#include <cctype>
#include <string>

namespace sa::window {
namespace {

// Sets the order of letters in a prompt, and the order in which a reply is matched.
constexpr Button kOrder[] = {Button::Yes,   Button::No,    Button::Ok,    Button::Cancel,
                             Button::Abort, Button::Retry, Button::Ignore};

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One line of `in` without its end; std::nullopt at the end of the input.
std::optional<std::string> readLine(std::FILE* in) {
    std::string line;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line += static_cast<char>(c);
    // A last line without '\n' still counts: "y" and then the end returns "y", and the next call
    // returns nullopt. An empty line returns "", which parseReply takes as the default.
    if (c == EOF && line.empty())
        return std::nullopt;
    return line;
}

}  // namespace

// Yes, No and Cancel with No as the default give "[y/N/c]". The size test puts a slash before
// every letter but the first.
std::string buttonPrompt(Buttons buttons, Button defaultButton) {
    std::string prompt = "[";
    for (Button b : kOrder) {
        if (!has(buttons, b))
            continue;
        if (prompt.size() > 1)
            prompt += '/';
        char letter = buttonName(b)[0];
        prompt += b == defaultButton
                      ? letter
                      : static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    return prompt + "]";
}

// " YES " and "y" both match Yes, but "ye" matches nothing. A blank reply counts only if the
// default is among the buttons; otherwise it is refused like any unknown word.
std::optional<Button> parseReply(const std::string& reply, Buttons buttons, Button defaultButton) {
    const std::string wanted = lower(trimmed(reply));
    if (wanted.empty())
        return has(buttons, defaultButton) ? std::optional(defaultButton) : std::nullopt;
    for (Button b : kOrder) {
        const std::string name = lower(buttonName(b));
        if (has(buttons, b) && (wanted == name || wanted == name.substr(0, 1)))
            return b;
    }
    return std::nullopt;
}

TerminalBackend::TerminalBackend(const BatchOptions& batch, TerminalOptions terminal)
    : BatchBackend(batch),
      terminal_(terminal),
      messages_(batch.messages),
      line_(terminal.showProgress ? batch.messages : nullptr) {}

Capabilities TerminalBackend::capabilities() const {
    Capabilities capabilities = BatchBackend::capabilities();
    capabilities.canAsk = terminal_.ask;
    capabilities.showsProgress = terminal_.showProgress;
    return capabilities;
}

WindowHandle TerminalBackend::open(const WindowDesc& shown, const WindowState& state,
                                   WindowHandle parent,
                                   const std::optional<WindowGeometry>& restored) {
    // The base class issues the handle, so it has to run before the copy can be stored.
    WindowHandle handle = BatchBackend::open(shown, state, parent, restored);
    std::lock_guard lock(mutex_);
    windows_[handle] = shown;
    return handle;
}

void TerminalBackend::close(WindowHandle handle) {
    {
        std::lock_guard lock(mutex_);
        windows_.erase(handle);
    }
    BatchBackend::close(handle);
}

void TerminalBackend::change(WindowHandle window, const ControlChange& change) {
    // Only a non-empty text reaches the progress line; the base class gets every change in full.
    if (change.text && !change.text->empty()) {
        std::lock_guard lock(mutex_);
        line_.text(plain(*change.text));
    }
    BatchBackend::change(window, change);
}

void TerminalBackend::progress(WindowHandle window, const RunProgress& progress) {
    std::lock_guard lock(mutex_);
    auto found = windows_.find(window);
    line_.update(found == windows_.end() ? std::string() : plain(found->second.caption),
                 progress.done, progress.total, progress.unit);
}

// Lets the batch face choose the event and steps in only when that is a press of the window's OK
// button. A refusal turns it into a press of the exit control, or into CloseWindow when there is
// none.
Event TerminalBackend::waitEvent(WindowHandle handle, WindowState& state) {
    Event event = BatchBackend::waitEvent(handle, state);
    if (!terminal_.ask || !terminal_.confirmOk || event.kind != EventKind::Accepted)
        return event;
    // Copied out because ok points into it and must stay valid through askLine, which runs without
    // the lock held here.
    WindowDesc shown;
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end())
            return event;
        shown = found->second;
    }
    const Control* ok = shown.okControl();
    if (!ok || event.control != ok->id)
        return event;
    {
        std::lock_guard lock(mutex_);
        endProgressLine();
        std::fprintf(messages_, "%s\n", plain(shown.caption).c_str());
        for (const auto& control : shown.controls) {
            if (control.kind == ControlKind::Text && !control.text.empty())
                std::fprintf(messages_, "  %s\n", plain(control.text).c_str());
        }
    }
    // Anything but Yes refuses, including the None that an ended input gives.
    if (askLine("Press " + plain(ok->text) + "?", Button::Yes | Button::No, Button::No) ==
        Button::Yes)
        return event;
    if (const Control* exit = shown.exitControl())
        event.control = exit->id;
    else
        event.kind = EventKind::CloseWindow;
    return event;
}

Button TerminalBackend::message(const MessageDesc& message, WindowHandle parent) {
    {
        std::lock_guard lock(mutex_);
        endProgressLine();
    }
    // Plain notices, and questions when asking is off, are left to the batch face.
    if (!terminal_.ask || !message.question())
        return BatchBackend::message(message, parent);
    return askLine(plain(message.caption) + ": " + plain(message.text), message.buttons,
                   message.defaultButton);
}

// Holds mutex_ while waiting for the reply, so progress from another thread cannot write into the
// prompt.
Button TerminalBackend::askLine(const std::string& prompt, Buttons buttons, Button defaultButton) {
    std::lock_guard lock(mutex_);
    for (;;) {
        std::fprintf(messages_, "%s %s ", prompt.c_str(),
                     buttonPrompt(buttons, defaultButton).c_str());
        // The prompt has no line end, so without a flush it could stay in the buffer while the
        // read already waits.
        std::fflush(messages_);
        auto reply = readLine(terminal_.input);
        if (!reply) {
            std::fprintf(messages_, "\nno answer (give --yes to answer without a terminal)\n");
            std::fflush(messages_);
            inputEnded_ = true;
            return Button::None;
        }
        if (auto button = parseReply(*reply, buttons, defaultButton))
            return *button;
    }
}

// Expects the caller to hold mutex_ and to call it before printing other text.
void TerminalBackend::endProgressLine() {
    line_.finish();
}

bool TerminalBackend::inputEnded() const {
    std::lock_guard lock(mutex_);
    return inputEnded_;
}

}  // namespace sa::window
